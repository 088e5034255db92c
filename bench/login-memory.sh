#!/usr/bin/env bash
# The memory a login window costs (bench/login_memory.mjs), measured inside the tests' private
# network so that the sign-in page comes from a local HTTPS site. Needs root, as those tests do.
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
with_bus flock /tmp/tessel-3017.lock bash tests/e2e/private-net.sh node bench/login_memory.mjs "${args[@]}"
