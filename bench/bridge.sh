#!/usr/bin/env bash
# The page bridge against fetch() to the local server (bench/bridge_calls.mjs).
# Arguments: --runs N (default 5), --bundle PATH to measure another build of the app.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/harness_env.sh "$@"
with_bus flock /tmp/tessel-3017.lock node bench/bridge_calls.mjs "${args[@]}"
