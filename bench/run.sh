#!/usr/bin/env bash
# One command for every benchmark figure: installs what is missing (Chromium included), builds,
# gives the runs a display and a session bus when there are none, and prints the table.
# Extra arguments go to the driver: --runs N (default 5), --first-start-runs N (default twice
# --runs), --idle-seconds S (default 30), --only session|first-start, --bundle PATH to measure
# another build of the app.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh chromium
scripts/build.sh >/dev/null
source scripts/display.sh
with_bus node bench/bench.mjs "$@"
