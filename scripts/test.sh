#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
# The Debian package, built from this build folder and checked unpacked (not
# for a sanitizer build, whose executable is no release).
case "${CMAKE_ARGS:-}" in
*ORV_SANITIZE=ON*) ;;
*) BUILD_DIR="$BUILD_DIR" bash scripts/package-check.sh ;;
esac
