#!/usr/bin/env bash
# How soon the main window follows its server (bench/server_watch.mjs).
# Arguments: --runs N (default 3), --bundle PATH to measure another build of the app.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/harness_env.sh "$@"
with_bus flock /tmp/tessel-3017.lock node bench/server_watch.mjs "${args[@]}"
