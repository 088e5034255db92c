#!/usr/bin/env bash
# Configures and builds everything (the app bundle and the tests) into build/: a development
# build, with the web inspector on (scripts/package.sh makes release builds without it).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DTESSEL_DEVTOOLS=${DEVTOOLS:-ON} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
