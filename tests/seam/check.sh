#!/usr/bin/env bash
# check.sh <c++ compiler> <HACKING.md> <include folder>...: the half-written backend must not
# compile, and every method the compiler says it lacks must be in HACKING.md's Cocoa table.
set -uo pipefail
cxx=$1 hacking=$2; shift 2
includes=()
for dir in "$@"; do includes+=(-I "$dir"); done
out=$("$cxx" -std=c++23 -fsyntax-only "${includes[@]}" "$(dirname "$0")/half_written_backend.cpp" 2>&1)
if [ $? -eq 0 ]; then echo "the half-written backend compiled: Backend or Desktop lost its pure methods"; exit 1; fi
methods=$(grep -oE "tessel::(Backend|host::Desktop)::[a-z_]+\(" <<<"$out" | sed -E 's/.*:://; s/\($//' | sort -u)
if [ -z "$methods" ]; then echo "no pure methods in the compiler's answer:"; echo "$out"; exit 1; fi
table=$(sed -n '/^| part | macOS |/,/^$/p' "$hacking")
missing=0
for m in $methods; do
  grep -q "\`$m\`" <<<"$table" || { echo "HACKING.md's Cocoa table does not name \`$m\`"; missing=1; }
done
echo "$methods" | tr '\n' ' '; echo
exit $missing
