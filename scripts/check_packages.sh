#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh built: names, versions, declared
# dependencies and file lists, then unpacks them into a temporary folder and runs the
# unpacked demo against the unpacked simulator, with no environment to help it.
#
#   bash scripts/check_packages.sh [BUILD_DIR]     default build-pkg
set -euo pipefail
RELAY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$RELAY_ROOT"

BUILD=${1:-build-pkg}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
failures=0
checks=0

check() { # check TEXT COMMAND...
  local text=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok: $text"
  else
    echo "FAILED: $text"
    failures=$((failures + 1))
  fi
}

deb_of() { echo "$BUILD/packages/${1}_${version}_$arch.deb"; }
field_has() { dpkg-deb -f "$(deb_of "$1")" "$2" | grep -Eq "$3"; }

# Every file and link of a package, one per line: "path" or "path -> target".
contents() {
  dpkg-deb -c "$(deb_of "$1")" | awk '$1 !~ /^d/ { line = $6; if ($7 == "->") line = line " -> " $8; print line }' |
    sed 's|^\./||' | sort
}

same_list() { # same_list PACKAGE EXPECTED...
  local package=$1
  shift
  local expected
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$(contents "$package")" != "$expected" ]; then
    diff <(echo "$expected") <(contents "$package") | sed 's/^/    /'
    return 1
  fi
}

runtime=()
for library in socketrelay pcierelay serialrelay; do
  runtime+=("$libdir/lib$library.so -> lib$library.so.1" "$libdir/lib$library.so.1 -> lib$library.so.$version"
            "$libdir/lib$library.so.$version")
done
# The public headers by name: one dropped from include/ or from the install is caught, and a new
# one is added here on purpose.
headers=(relay_export.h relay_visa.h relay_varargs.h socketrelay.h pcierelay.h serialrelay.h)
dev=()
for header in "${headers[@]}"; do dev+=("usr/include/rfrelay/$header"); done
for library in socketrelay pcierelay serialrelay; do dev+=("$libdir/pkgconfig/$library.pc"); done
dev+=("$libdir/cmake/RfRelay/RfRelayConfig.cmake" "$libdir/cmake/RfRelay/RfRelayConfigVersion.cmake")
tools=(usr/bin/NelDriverDemo usr/bin/sim_lan_instrument "$libdir/libsimpciedriver.so"
       usr/share/doc/rfrelay-tools/sim/README.md usr/share/doc/rfrelay-tools/sim/pcie/README.md
       usr/share/rfrelay/wireshark/rfrelay_frames.lua)

for package in librfrelay1 librfrelay-dev rfrelay-tools; do
  check "$package: $(basename "$(deb_of "$package")") exists" test -f "$(deb_of "$package")"
done
check "librfrelay1: the libraries with their versioned names and plain links" same_list librfrelay1 "${runtime[@]}"
check "librfrelay1: depends on the C and C++ runtimes" field_has librfrelay1 Depends 'libc6 .*libstdc\+\+6'
check "librfrelay-dev: every public header, the .pc files, the CMake package" same_list librfrelay-dev "${dev[@]}"
headers_are_public() { [ "$(printf '%s\n' "${headers[@]}" | sort)" = "$(cd include && ls -1 -- *.h | sort)" ]; }
check "the six public headers are all of include/" headers_are_public
check "librfrelay-dev: depends on exactly this librfrelay1" field_has librfrelay-dev Depends "librfrelay1 \(= $version\)"
check "rfrelay-tools: demo, simulators, their READMEs, the dissector" same_list rfrelay-tools "${tools[@]}"
check "rfrelay-tools: depends on exactly this librfrelay1 (the demo loads it at run time)" \
  field_has rfrelay-tools Depends "librfrelay1 \(= $version\)"
check "rfrelay-tools: depends on the C++ runtime" field_has rfrelay-tools Depends 'libstdc\+\+6'

# Unpacked into one folder, the files work together as installed.
root=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT
for package in librfrelay1 librfrelay-dev rfrelay-tools; do dpkg-deb -x "$(deb_of "$package")" "$root"; done

soname_is() { readelf -d "$root/$libdir/lib$1.so.$version" | grep -q "SONAME.*\[lib$1.so.1\]"; }
for library in socketrelay pcierelay serialrelay; do
  check "lib$library.so.$version carries the SONAME lib$library.so.1" soname_is "$library"
done

# The libraries keep their third-party dependencies (Boost in the PCIe library) private: an
# installed header includes only the others and the C library's.
headers_self_contained() {
  local stray
  stray=$(grep -h '^[[:space:]]*#[[:space:]]*include' "$root"/usr/include/rfrelay/*.h |
    grep -Ev '"(relay_export|relay_visa|relay_varargs|socketrelay|pcierelay|serialrelay)\.h"|<(stdarg|stdint|stddef)\.h>' || true)
  [ -z "$stray" ] || { echo "    $stray"; return 1; }
}
check "librfrelay-dev: the headers include only each other and the C library's" headers_self_contained

pc_resolves() {
  local libs
  libs=$(PKG_CONFIG_PATH=$root/$libdir/pkgconfig pkg-config --variable=libdir socketrelay)
  [ -e "$libs/libsocketrelay.so" ]
}
check "socketrelay.pc, unpacked elsewhere, points at the unpacked library" pc_resolves

demo_runs() {
  local n log=$root/sim.log step resource output
  for ((n = 253; n >= 2; --n)); do
    : >"$log"
    "$root/usr/bin/sim_lan_instrument" --type NEL --address "127.0.0.$n" --port 5025 >"$log" 2>&1 &
    sim_pid=$!
    for ((step = 0; step < 200; ++step)); do
      grep -q '^listening' "$log" && break
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.05
    done
    grep -q '^listening' "$log" && break
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  done
  [ -n "$sim_pid" ] || return 1
  resource="TCPIP::127.0.0.$n::5025::SOCKET"
  output=$(printf 'f 1.25GHz\nf?\nq\n' | env -u LD_LIBRARY_PATH "$root/usr/bin/NelDriverDemo" "$resource" batch)
  grep -q 'Freq = 1.250000 GHz$' <<<"$output"
}
check "the unpacked demo finds the unpacked libraries and drives the unpacked simulator" demo_runs

echo "package check: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
