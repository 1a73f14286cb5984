#!/usr/bin/env bash
# Test hosts for the network tests: two network namespaces joined by one veth
# pair. The instrument side gives each simulated instrument a macvlan of its
# own (own MAC, own address), so that raw frames reach exactly one of them;
# the tests run on the other side at 192.0.2.1. Nothing leaves the two
# namespaces.
#
#   testhosts.sh up STATE TABLE NAME=PROGRAM...   create everything, start the programs
#   testhosts.sh down STATE                       stop them, remove the namespaces
#   testhosts.sh run STATE -- COMMAND...          COMMAND in the test namespace
#   testhosts.sh pids STATE                       the started programs' process ids
#
# "up" also leaves a watcher behind that runs "down" once the process that
# called "up" (ctest, or a benchmark script) has ended, so that an interrupted
# run leaves nothing behind either.
#
# TABLE lines: HOST ADDRESS PROGRAM [OPTIONS...]; "#" starts a comment. Each
# program is started as PROGRAM OPTIONS --address ADDRESS --raw-interface IF;
# "@STATE@" in an option becomes the state directory. ADDRESS is taken from
# 192.0.2.2 .. 192.0.2.254.
#
# A line "adapters N" (N = 2 or 3) gives the test side N adapters instead of
# one: veth pairs thK/tiK with the test side at 192.0.2.1, .65 and .129, each
# on a /26 of its own; an instrument sits behind the adapter whose /26 holds
# its address. An adapter may have no instrument at all.
#
# Without root or without "ip netns", "up" records why and "run" exits with
# 77 (tests skipped). As root every failure is an error.
set -euo pipefail

readonly kTestAddress=192.0.2.1
readonly kPrefix=24
readonly kAdapterAddresses=("$kTestAddress" 192.0.2.65 192.0.2.129)
readonly kAdapterPrefix=26
readonly kAdapterSpan=64
readonly kSkipCode=77
readonly kStartWaitSteps=200 # of 50 ms
readonly kStopWaitSteps=100  # of 50 ms

usage() {
  sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

namespaces_of() {
  local hash
  hash=$(printf '%s' "$(realpath -m "$1")" | cksum | cut -d' ' -f1)
  host_ns="rly${hash}h"
  inst_ns="rly${hash}i"
}

process_alive() {
  local pid=$1
  [ -r "/proc/$pid/stat" ] || return 1
  local state
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo Z)
  [ "$state" != Z ]
}

# Stops one started program, by its recorded id and only while that id still
# names the program that was started.
stop_process() {
  local pid=$1 comm=$2
  process_alive "$pid" || return 0
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$comm" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  local step
  for ((step = 0; step < kStopWaitSteps; ++step)); do
    process_alive "$pid" || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# Serialises up, down and the watcher on one state directory.
lock_state() {
  mkdir -p "$1"
  exec 9>"$1/lock"
  flock 9
}

cmd_down() {
  local state=$1
  namespaces_of "$state"
  if [ -f "$state/pids" ]; then
    while read -r pid comm; do
      [ -n "$pid" ] && stop_process "$pid" "$comm"
    done <"$state/pids"
  fi
  local ns
  for ns in "$host_ns" "$inst_ns"; do
    if ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$ns"; then
      ip netns del "$ns"
    fi
  done
  rm -f "$state/status" "$state/hosts" "$state/pids" "$state/generation"
}

# Waits for the owner to end, then removes the set-up it made, unless a later
# "up" has replaced it.
cmd_watch() {
  local state=$1 owner=$2 generation=$3
  tail --pid="$owner" -f /dev/null 2>/dev/null || true
  lock_state "$state"
  if [ "$(cat "$state/generation" 2>/dev/null)" = "$generation" ]; then
    cmd_down "$state"
  fi
}

unavailable() {
  echo "unavailable: $1" >"$2/status"
  echo "testhosts: $1; the network tests will be skipped"
  exit 0
}

valid_address() {
  local address=$1
  [[ $address =~ ^192\.0\.2\.([0-9]{1,3})$ ]] || return 1
  local last=${BASH_REMATCH[1]}
  [ "$last" -ge 2 ] && [ "$last" -le 254 ]
}

wait_listening() {
  local log=$1 pid=$2 step
  for ((step = 0; step < kStartWaitSteps; ++step)); do
    grep -q '^listening ' "$log" 2>/dev/null && return 0
    process_alive "$pid" || break
    sleep 0.05
  done
  echo "testhosts: program did not start; its output:" >&2
  cat "$log" >&2 || true
  return 1
}

cmd_up() {
  local state=$1 table=$2
  shift 2
  declare -A programs=()
  local pair
  for pair in "$@"; do
    [[ $pair == *=* ]] || usage
    programs[${pair%%=*}]=${pair#*=}
  done
  mkdir -p "$state"
  state=$(realpath "$state")
  lock_state "$state"
  cmd_down "$state"

  [ "$(id -u)" -eq 0 ] || unavailable "needs root to create network namespaces" "$state"
  command -v ip >/dev/null && ip netns list >/dev/null 2>&1 || unavailable "no 'ip netns' on this machine" "$state"
  [ -r "$table" ] || { echo "testhosts: cannot read $table" >&2; exit 1; }

  namespaces_of "$state"
  # Whatever happens from here on, a failed or interrupted set-up leaves nothing behind.
  g_state=$state
  g_up_complete=0
  trap 'if [ "$g_up_complete" != 1 ]; then cmd_down "$g_state"; fi' EXIT
  trap 'exit 1' INT TERM
  : >"$state/pids"

  ip netns add "$host_ns"
  ip netns add "$inst_ns"
  local ns
  for ns in "$host_ns" "$inst_ns"; do
    ip -n "$ns" link set lo up
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 || true
  done
  # Several addresses of one subnet on one side: each answers ARP only on its
  # own macvlan, and replies leaving by another one are not dropped.
  ip netns exec "$inst_ns" sysctl -qw net.ipv4.conf.all.arp_ignore=1 net.ipv4.conf.default.arp_ignore=1 \
    net.ipv4.conf.all.arp_announce=2 net.ipv4.conf.default.arp_announce=2 \
    net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0
  local adapters prefix=$kPrefix
  adapters=$(awk '$1 == "adapters" {print $2; exit}' "$table")
  adapters=${adapters:-1}
  [[ $adapters =~ ^[1-3]$ ]] || { echo "testhosts: adapters must be 1 to 3, not '$adapters'" >&2; false; }
  [ "$adapters" -gt 1 ] && prefix=$kAdapterPrefix
  local k
  for ((k = 0; k < adapters; ++k)); do
    ip -n "$host_ns" link add "th$k" type veth peer name "ti$k" netns "$inst_ns"
    ip -n "$host_ns" addr add "${kAdapterAddresses[k]}/$prefix" dev "th$k"
    ip -n "$host_ns" link set "th$k" up
    ip -n "$inst_ns" link set "ti$k" up
  done

  : >"$state/hosts"
  local index=0 line host address program options
  while read -r line; do
    line=${line%%#*}
    read -r host address program options <<<"$line" || true
    [ -n "$host" ] && [ "$host" != adapters ] || continue
    valid_address "$address" || { echo "testhosts: $host: address $address outside 192.0.2.2-254" >&2; false; }
    local last=${address##*.} parent=ti0
    if [ "$adapters" -gt 1 ]; then
      local offset=$((last % kAdapterSpan))
      parent="ti$((last / kAdapterSpan))"
      if [ $((last / kAdapterSpan)) -ge "$adapters" ] || [ "$offset" -lt 2 ] || [ "$offset" -gt $((kAdapterSpan - 2)) ]; then
        echo "testhosts: $host: address $address is on no adapter's /$kAdapterPrefix" >&2
        false
      fi
    fi
    [ -n "${programs[$program]:-}" ] || { echo "testhosts: $host: no path given for program '$program'" >&2; false; }
    local iface="mv$index"
    index=$((index + 1))
    ip -n "$inst_ns" link add "$iface" link "$parent" type macvlan mode bridge
    ip -n "$inst_ns" addr add "$address/$prefix" dev "$iface"
    ip -n "$inst_ns" link set "$iface" up
    local mac
    mac=$(ip -n "$inst_ns" -o link show "$iface" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
    local path=${programs[$program]}
    local -a args=()
    read -r -a args <<<"${options//@STATE@/$state}"
    local log="$state/$host.log"
    ip netns exec "$inst_ns" "$path" "${args[@]}" --address "$address" --raw-interface "$iface" \
      </dev/null >"$log" 2>&1 9>&- &
    local pid=$!
    echo "$pid $(basename "$path" | cut -c1-15)" >>"$state/pids"
    wait_listening "$log" "$pid"
    # A launcher may have replaced itself: remember the name the process has now.
    sed -i "\$s/.*/$pid $(cat "/proc/$pid/comm")/" "$state/pids"
    echo "$host $address $iface $mac" >>"$state/hosts"
  done <"$table"

  echo "$host_ns" >"$state/netns"
  local generation="$$-$(date +%s%N)"
  echo "$generation" >"$state/generation"
  setsid bash "$0" watch "$state" "$PPID" "$generation" </dev/null >/dev/null 2>&1 9>&- &
  echo up >"$state/status"
  g_up_complete=1
  echo "testhosts: $index program(s) up in $inst_ns, tests run in $host_ns"
}

cmd_run() {
  local state=$1
  shift
  [ "${1:-}" = "--" ] && shift
  [ $# -gt 0 ] || usage
  if [ ! -f "$state/status" ]; then
    echo "testhosts: $state is not set up (run 'testhosts.sh up' first)" >&2
    exit 1
  fi
  local status
  status=$(cat "$state/status")
  case $status in
    up)
      namespaces_of "$state"
      exec ip netns exec "$host_ns" env RELAY_TESTHOSTS="$(realpath "$state")" "$@"
      ;;
    unavailable:*)
      echo "SKIPPED: ${status#unavailable: }"
      exit "$kSkipCode"
      ;;
    *)
      echo "testhosts: unexpected state '$status'" >&2
      exit 1
      ;;
  esac
}

[ $# -ge 2 ] || usage
command=$1
shift
case $command in
  up) [ $# -ge 2 ] || usage; cmd_up "$@" ;;
  down) lock_state "$1"; cmd_down "$1" ;;
  watch) [ $# -eq 3 ] || usage; cmd_watch "$@" ;;
  run) cmd_run "$@" ;;
  pids) awk '{print $1}' "$1/pids" 2>/dev/null ;;
  *) usage ;;
esac
