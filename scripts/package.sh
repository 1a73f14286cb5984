#!/usr/bin/env bash
# Builds the Debian packages: librfrelay1 (the libraries), librfrelay-dev (headers,
# pkg-config files, CMake package) and rfrelay-tools (demo, simulators, dissector).
#
#   bash scripts/package.sh [BUILD_DIR]     default build-pkg; the .deb files land in
#                                           BUILD_DIR/packages
#
# Install them with: apt-get install ./build-pkg/packages/*.deb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" package
cd "$RELAY_ROOT"

BUILD=${1:-build-pkg}
# Without the tests, and without GoogleTest even where it is installed: a plain build needs none.
relay_build "$BUILD" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
rm -rf "$BUILD/packages"
(cd "$BUILD" && cpack -G DEB >/dev/null)
ls -l "$BUILD"/packages/*.deb
