#!/usr/bin/env bash
# Builds the fuzz targets of the parsers (clang, libFuzzer, address and
# undefined-behaviour sanitizers) in their own folder and runs each for the
# given number of seconds (default 60) on its seed corpus (fuzz/corpus/<target>).
# What a run adds to the corpus is kept in <build>/corpus/<target>; a crash, a
# hang over 5 s, more than 2 GB of memory or a sanitizer report stops that
# target and leaves the input in <build>/artifacts/. Exits non-zero if any
# target found something.
#
#   bash scripts/fuzz.sh [SECONDS]
#   FUZZ_TARGETS="jet_sql html" bash scripts/fuzz.sh 600   only those targets
#   FUZZ_BUILD_DIR=... reuses another sanitizer build folder made with ORV_FUZZ=ON
#   FUZZ_PROPERTY_FINDINGS=report
#                      a target's broken property (a translation that SQLite reads
#                      otherwise than the text it came from, say) is printed with
#                      its input but does not fail the script; crashes, hangs,
#                      memory and sanitizer reports still do. Continuous
#                      integration uses it: a fresh build explores inputs no run
#                      met before, and such a finding is work for the next change,
#                      not a reason to refuse this one
#   FUZZ_SEED=N        a fixed random seed, as continuous integration uses: from
#                      the repository's corpus only, a run on the same build takes
#                      the same inputs in the same order; without it each run
#                      explores anew
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}

if [ -z "${FUZZ_SKIP_SETUP:-}" ]; then bash scripts/setup.sh; fi
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DORV_SANITIZE=ON -DORV_FUZZ=ON -DORV_BENCH=OFF -DBUILD_TESTING=OFF ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD" --target fuzzers

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen
# Qt's hashes in a fixed order, so that a seeded run takes the same paths.
export QT_HASH_SEED=0

TARGETS=${FUZZ_TARGETS:-$(ls fuzz/corpus)}
mkdir -p "$BUILD/artifacts" "$BUILD/logs"
failed=()
reported=()
printf '%-12s %10s %12s  %s\n' target exec/s executions result
for t in $TARGETS; do
  work="$BUILD/corpus/$t"
  mkdir -p "$work"
  seeds=("fuzz/corpus/$t")
  extra=()
  case "$t" in
    jet_file)
      # The real Jet files of the shared fixtures, when they are there, are
      # better seeds than the headers kept in the repository.
      if [ -d ../shared/fixtures/jet ]; then seeds+=(../shared/fixtures/jet); fi
      extra=(-max_len=400000) ;;
    picture|skin|lang) extra=(-max_len=65536) ;;
  esac
  runner=()
  if [ -n "${FUZZ_SEED:-}" ]; then
    # A run that can be made again on the same build: a fixed seed, the
    # repository's corpus alone into an empty work folder, no rereading of
    # that folder on a timer, and fixed addresses (the fuzzer learns the
    # values its target compares, addresses among them).
    extra+=(-seed="$FUZZ_SEED" -reload=0)
    seeds=("fuzz/corpus/$t")
    work="$BUILD/corpus-seeded/$t"
    rm -rf "$work"
    mkdir -p "$work"
    if setarch "$(uname -m)" -R true 2>/dev/null; then runner=(setarch "$(uname -m)" -R); fi
  fi
  log="$BUILD/logs/$t.log"
  set +e
  "${runner[@]}" "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t-" "${extra[@]}" \
    "$work" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  set -e
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result=ok
  elif [ "${FUZZ_PROPERTY_FINDINGS:-fail}" = report ] && grep -q '^property broken:' "$log" &&
    ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|ERROR: libFuzzer: (timeout|out-of-memory)' "$log"; then
    result="PROPERTY BROKEN (reported, see $log)"
    reported+=("$t")
  else
    result="FOUND (exit $rc, see $log)"
    failed+=("$t")
  fi
  printf '%-12s %10s %12s  %s\n' "$t" "${speed:-?}" "${units:-?}" "$result"
done
for t in "${reported[@]}"; do
  echo "fuzz: $t broke a property (reported, not failing the run):"
  grep -A4 '^property broken:' "$BUILD/logs/$t.log"
  grep -E '^(artifact_prefix|Base64)' "$BUILD/logs/$t.log"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  for t in "${failed[@]}"; do tail -40 "$BUILD/logs/$t.log"; done
  exit 1
fi
