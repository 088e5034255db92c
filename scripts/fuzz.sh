#!/usr/bin/env bash
# The longer fuzz run: each target in turn, one job, starting from its seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 600 s, every target)
# Builds first (into $BUILD_DIR, default build/). Each target's full output goes to
# $BUILD_DIR/tests/fuzz-work/<target>.log; a finding stops the script, with the crashing
# input in $BUILD_DIR/tests/fuzz-work/<target>/crash-*. FUZZ_OPTIONS adds libFuzzer options,
# e.g. FUZZ_OPTIONS=-seed=1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzzer.cpp; do f=${f##*/}; targets+=("${f%_fuzzer.cpp}"); done
fi
export BUILD_DIR=${BUILD_DIR:-build}

scripts/setup.sh
scripts/build.sh
for t in "${targets[@]}"; do
  work="$BUILD_DIR/tests/fuzz-work/$t"
  log="$work.log"
  mkdir -p "$work"
  echo "fuzz: $t for $seconds s (log: $log)"
  status=0
  # shellcheck disable=SC2086
  sh tests/fuzz/run.sh "$BUILD_DIR/tests/fuzz/fuzz_$t" "tests/fuzz/corpus/$t" "$work" \
    -max_total_time="$seconds" ${FUZZ_OPTIONS:-} >"$log" 2>&1 || status=$?
  grep -E '^(INFO: Seed:|Done |stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $t found a fault (status $status); the input is in $work/"
    exit 1
  fi
done
echo "fuzz: no finding"
