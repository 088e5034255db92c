#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, then the end-to-end
# tests that drive the real bundle under a display (Xvfb when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
source scripts/display.sh
with_bus ctest --test-dir build --output-on-failure --timeout 900 "$@"
