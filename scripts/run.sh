#!/usr/bin/env bash
# Installs what is missing, builds, and launches Carrowby Tessel with the example server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
source scripts/display.sh
with_bus "build/Carrowby Tessel.app/Contents/MacOS/lumora"
