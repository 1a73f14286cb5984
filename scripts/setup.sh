#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages only.
# Sourced by the other scripts; does nothing when everything is present.
set -euo pipefail

RELAY_PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
                libboost-thread-dev iproute2 procps)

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

# Configures and builds one tree: relay_build DIR [cmake options...]
relay_build() {
  local dir=$1
  shift
  cmake -S "$RELAY_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

RELAY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
relay_install_missing "${RELAY_PACKAGES[@]}"
