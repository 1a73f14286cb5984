#!/usr/bin/env bash
# Checks the layout of the C/C++ sources (scripts/format.sh --check), then builds and
# runs the whole suite: a normal build, one with AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first error), and one with
# ThreadSanitizer for the tests where threads meet; then the Debian packages are built
# and checked, and the fuzz targets run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" test
cd "$RELAY_ROOT"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== format check"
bash scripts/format.sh --check

echo "== normal build"
relay_build build -DBUILD_TESTING=ON
(cd build && ctest --output-on-failure -j 2 --timeout 300)

echo "== address and undefined-behaviour sanitizer build"
relay_build build-asan -DBUILD_TESTING=ON -DRELAY_SANITIZE=asan
(cd build-asan && ctest --output-on-failure -j 2 --timeout 600)

echo "== thread sanitizer build (tests labelled threads)"
relay_build build-tsan -DBUILD_TESTING=ON -DRELAY_SANITIZE=tsan
(cd build-tsan && ctest --output-on-failure -j 2 --timeout 600 -L threads --no-tests=error)

echo "== Debian packages: build, file lists, dependencies, the unpacked demo"
bash scripts/package.sh build-pkg
bash scripts/check_packages.sh build-pkg

if [ -d fuzz ] && ls fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  echo "== fuzz targets (clang, libFuzzer, about 30 s each)"
  relay_install_fuzzing
  CC=clang CXX=clang++ cmake -S "$RELAY_ROOT" -B build-fuzz -G Ninja -DBUILD_TESTING=ON -DRELAY_FUZZ=ON -DRELAY_SANITIZE=asan >/dev/null
  cmake --build build-fuzz -j "$(nproc)" --target relay_fuzzers
  (cd build-fuzz && ctest --output-on-failure -L fuzz --timeout 120 --no-tests=error)
fi

echo "== Windows build: MinGW-w64 cross build, tests under wine"
bash scripts/test-windows.sh
