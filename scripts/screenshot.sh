#!/usr/bin/env bash
# Takes docs/main-window.png (or the file named) from the running app: see scripts/screenshot.mjs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
scripts/build.sh >/dev/null
source scripts/display.sh
export TESSEL_BUNDLE="$PWD/build/Carrowby Tessel.app" TESSEL_SOURCE_DIR="$PWD"
with_bus flock /tmp/tessel-3017.lock node scripts/screenshot.mjs "$@"
