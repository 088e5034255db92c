#!/bin/sh
# Runs one fuzz target over its committed seed corpus:
#   run.sh FUZZER SEED_DIR WORK_DIR [libFuzzer options...]
# New inputs go to WORK_DIR/corpus (emptied first, so every run starts from the seeds alone and
# the committed corpus is never written to); a crashing input goes to WORK_DIR/ as crash-*.
set -eu
fuzzer=$1 seeds=$2 work=$3
shift 3
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
# Reports with source lines, and every UBSan report fatal (the targets are built that way too).
: "${ASAN_SYMBOLIZER_PATH:=$(command -v llvm-symbolizer-19 || command -v /usr/lib/llvm-19/bin/llvm-symbolizer || true)}"
export ASAN_SYMBOLIZER_PATH
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$fuzzer" -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds"
