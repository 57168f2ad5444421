#!/usr/bin/env bash
# Builds the Debian package of the runtime (orvalis-runtime_<version>_<arch>.deb)
# into $BUILD_DIR/package and prints its path.
#
#   bash scripts/package.sh
#
# Reuses the build folder ($BUILD_DIR, default build/) and builds there only
# what the package holds; configures it first when it is not configured yet.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CPackConfig.cmake" ]; then
    bash scripts/setup.sh
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --target OrvalisRuntime orv_skins demo_dist orv_package_docs
rm -rf "$BUILD_DIR/package"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/package" -G DEB >&2
ls "$BUILD_DIR"/package/*.deb
