#!/usr/bin/env bash
# Fails when a production file includes a file of a folder above its own. The folders are
# the layers, listed bottom to top; a layer may include its own folder and those below it.
# Tests (*_test.cc), the programs' main files (*_main.cc, which are no part of their folder's
# library) and the test support in tests/ may include anything.
# Usage: scripts/check_layers.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
layers=(platform instrument sim console files reduce output plot magic link journal state dialogue measure
  calib shell cli tests)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

cd "$root"
status=0
while IFS= read -r file; do
  own=${file%%/*}
  [[ -n "${rank[$own]:-}" ]] || continue
  [[ "$own" == tests || "$file" == *_test.cc || "$file" == *_main.cc ]] && continue
  while IFS=: read -r line inc; do
    folder=${inc%%/*}
    if [[ -z "${rank[$folder]:-}" ]]; then
      echo "$file:$line: includes \"$inc\" from a folder that is no layer" >&2
      status=1
    elif ((rank[$folder] > rank[$own])); then
      echo "$file:$line: $own includes \"$inc\" from the layer above it ($folder)" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)
done < <(git ls-files '*.h' '*.cc')

if ((status == 0)); then echo "layers: every include goes downward"; fi
exit $status
