#!/usr/bin/env bash
# The page authors' types (examples/tessel.d.ts) checked against the example page and against
# tests/types/calls.js, with TypeScript from the npm registry (package.json's dev dependency).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x node_modules/.bin/tsc ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
node_modules/.bin/tsc -p examples/tsconfig.json
node_modules/.bin/tsc -p tests/types/tsconfig.json
echo "types: the example page and tests/types/calls.js check against examples/tessel.d.ts"
