#!/usr/bin/env bash
# The page bridge against fetch() to the local server (bench/bridge_calls.mjs).
# Arguments: --runs N (default 5), --bundle PATH to measure another build of the app.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
source scripts/display.sh
bundle="$PWD/build/Carrowby Tessel.app"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bundle) bundle=$(realpath "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
export TESSEL_BUNDLE="$bundle" TESSEL_SOURCE_DIR="$PWD"
with_bus flock /tmp/tessel-3017.lock node bench/bridge_calls.mjs "${args[@]}"
