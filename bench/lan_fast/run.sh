#!/usr/bin/env bash
# The fast-setting benchmark, one command:  bench/lan_fast/run.sh [BUILD_DIR]
# Sets up the test hosts (needs root), pins the peers and the benchmark to
# CPUs, runs once with both on one CPU and once on two, and removes
# everything afterwards.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build}")
iterations=${ITERATIONS:-2000}
testhosts=$root/scripts/testhosts.sh
state=$build/testhosts/lan_fast_bench

trap '"$testhosts" down "$state"' EXIT
"$testhosts" up "$state" "$here/bench.hosts" sim="$build/bin/sim_lan_instrument" \
  floor="$build/bin/lan_fast_floor_responder"
if [ "$(cat "$state/status")" != up ]; then
  echo "benchmark needs the test hosts: $(cat "$state/status")" >&2
  exit 1
fi

field() { awk -v h="$1" -v c="$2" '$1 == h {print $c}' "$state/hosts"; }
args=(--sim-new "$(field simnew 2)" --sim-old "$(field simold 2)"
      --resp-new "$(field respnew 2),$(field respnew 4)" --resp-old "$(field respold 2),$(field respold 4)"
      --iterations "$iterations")

cpus=$(nproc)
placements=("same CPU: benchmark and peers on CPU 0|0|0")
if [ "$cpus" -ge 2 ]; then
  placements+=("cross CPU: benchmark on CPU 1, peers on CPU 0|1|0")
fi
for placement in "${placements[@]}"; do
  IFS="|" read -r label bench_cpu peer_cpu <<<"$placement"
  for pid in $("$testhosts" pids "$state"); do
    taskset -apc "$peer_cpu" "$pid" >/dev/null
  done
  "$testhosts" run "$state" -- taskset -c "$bench_cpu" "$build/bin/lan_fast_bench" "${args[@]}" --label "$label"
  echo
done
