#!/usr/bin/env bash
# The sanitizer stage of continuous integration, after the normal tests: one
# clang build with the address and undefined-behaviour sanitizers holding the
# test suite and the fuzz targets (no benchmarks, -O1, line tables only), the
# whole test suite in it (each fuzz target replaying its corpus), stopping at
# the first sanitizer report, then each fuzz target for FUZZ_SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${SANITIZE_BUILD_DIR:-build-san}
start=$(date +%s)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
  -DORV_SANITIZE=ON -DORV_FUZZ=ON -DORV_BENCH=OFF "${launcher[@]}"
cmake --build "$BUILD"
echo "ci-sanitize: built in $(( $(date +%s) - start )) s"

# The test programs keep their own defaults (full allocation stacks, so that
# the leaks of Qt itself are known by their frames); any report stops a test.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
echo "ci-sanitize: tests done at $(( $(date +%s) - start )) s"

# Then each fuzz target for FUZZ_SECONDS (30 by default, 0 to skip) on its
# corpus, from a fixed seed: on the same build a run takes the same inputs in
# the same order, so a finding can be made again. Another build (other
# sources, another folder) takes other inputs, and may meet one that no run
# met before. A crash, a hang, too much memory or a sanitizer report fails the
# run; a broken property (a dialect corner where the translation and SQLite
# read a text differently) is printed with its input, to be mended with its
# test and kept in the corpus, where the test suite above replays it.
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
if [ "$FUZZ_SECONDS" -gt 0 ]; then
  FUZZ_SEED=${FUZZ_SEED:-1} FUZZ_BUILD_DIR="$BUILD" FUZZ_SKIP_SETUP=1 \
    FUZZ_PROPERTY_FINDINGS=${FUZZ_PROPERTY_FINDINGS:-report} bash scripts/fuzz.sh "$FUZZ_SECONDS"
fi
echo "ci-sanitize: done in $(( $(date +%s) - start )) s"
