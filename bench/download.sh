#!/usr/bin/env bash
# A large download through the app's window against curl from the same server in the same run
# (bench/download.mjs): throughputs, their ratio, and what the UI process's memory grows by.
# Runs in the tests' private network, as port 3017 is shared. Needs root, as those tests do.
# Arguments: --mib N (default 1024), --screenshot FILE (the window 1.5 s into its download),
# --bundle PATH to measure another build of the app.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/harness_env.sh "$@"
with_bus flock /tmp/tessel-3017.lock bash tests/e2e/private-net.sh node bench/download.mjs "${args[@]}"
