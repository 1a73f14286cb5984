#!/usr/bin/env bash
# Installs what a command needs, from Debian's packages only. Sourced by the other
# scripts as "source setup.sh [COMMAND]"; does nothing when everything is present.
#
#   build    the libraries, the demo and the simulators (-DBUILD_TESTING=OFF)
#   demo     build, and the tools for the demo's network namespaces
#   test     build, GoogleTest, the namespace tools, pkg-config and dpkg-dev for the
#            install and package checks, tshark for the capture dissector's test,
#            clang-format for the format check
#   fuzz     clang and the fuzzing runtime of the clang that is installed
#   package  build, and what CPack needs for Debian packages
#   windows  build, the MinGW-w64 cross compiler, wine and GoogleTest's sources
#   all      all of them (also for no or any other argument)
set -euo pipefail

RELAY_BUILD_PACKAGES=(cmake ninja-build g++ libboost-thread-dev)
RELAY_DEMO_PACKAGES=("${RELAY_BUILD_PACKAGES[@]}" iproute2 procps)
RELAY_PACKAGE_PACKAGES=("${RELAY_BUILD_PACKAGES[@]}" dpkg-dev file)
RELAY_TEST_PACKAGES=("${RELAY_DEMO_PACKAGES[@]}" googletest libgtest-dev libgmock-dev pkg-config
                     dpkg-dev file tshark clang-format)
# Only for scripts/test-windows.sh: the cross compiler, wine and the sources that get cross-built.
RELAY_WINDOWS_PACKAGES=("${RELAY_BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64-posix wine wine64 googletest)
RELAY_FUZZ_PACKAGES=(clang) # and libclang-rt-N-dev for the installed clang N: relay_install_fuzzing
RELAY_PACKAGES=("${RELAY_TEST_PACKAGES[@]}" "${RELAY_FUZZ_PACKAGES[@]}")

relay_install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# clang, then the libFuzzer runtime that belongs to its major version.
relay_install_fuzzing() {
  relay_install_missing "${RELAY_FUZZ_PACKAGES[@]}"
  local major
  major=$(clang -dumpversion | cut -d. -f1)
  relay_install_missing "libclang-rt-$major-dev"
}

# Configures and builds one tree: relay_build DIR [cmake options...]
relay_build() {
  local dir=$1
  shift
  cmake -S "$RELAY_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

RELAY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case ${1:-all} in
  build) relay_install_missing "${RELAY_BUILD_PACKAGES[@]}" ;;
  demo) relay_install_missing "${RELAY_DEMO_PACKAGES[@]}" ;;
  test) relay_install_missing "${RELAY_TEST_PACKAGES[@]}" ;;
  fuzz) relay_install_fuzzing ;;
  package) relay_install_missing "${RELAY_PACKAGE_PACKAGES[@]}" ;;
  windows) relay_install_missing "${RELAY_WINDOWS_PACKAGES[@]}" ;;
  *)
    relay_install_missing "${RELAY_TEST_PACKAGES[@]}"
    relay_install_fuzzing
    ;;
esac
