#!/usr/bin/env bash
# The memory a login window costs (bench/login_memory.mjs), measured inside the tests' private
# network so that the sign-in page comes from a local HTTPS site. Needs root, as those tests do.
# Arguments: --runs N (default 5), --bundle PATH to measure another build of the app.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/harness_env.sh "$@"
with_bus flock /tmp/tessel-3017.lock bash tests/e2e/private-net.sh node bench/login_memory.mjs "${args[@]}"
