#!/usr/bin/env bash
# Holds the includes to the layer graph in layers.txt, the same list CMake links by. Fails on
# - a production file that includes a folder its layer's line does not name ("..." or <...>);
# - an include of a folder of the tree that is no layer;
# - a folder named on a line that no production file of that layer includes (an unused edge);
# - a name that does not stand on an earlier line (so the graph has no loop).
# Tests (*_test.cc) and the test support in tests/ may include anything; bench/ and fuzz/ are
# programs beside the layers.
# Usage: scripts/check_layers.sh [--graph] [ROOT]
#   --graph  prints each layer's line as the includes make it, and checks nothing.
set -euo pipefail
graph=0
if [[ "${1:-}" == --graph ]]; then
  graph=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

declare -A declared rank uses
order=()
status=0
fail() {
  ((graph)) || echo "$1" >&2
  status=1
}

n=0
while IFS= read -r line; do
  line=${line%%#*}
  [[ "$line" =~ ^([a-z_]+):(.*)$ ]] || continue
  layer=${BASH_REMATCH[1]}
  order+=("$layer")
  rank[$layer]=$n
  n=$((n + 1))
  declared[$layer]=" $(echo ${BASH_REMATCH[2]}) "
  for dep in ${BASH_REMATCH[2]}; do
    if [[ -z "${rank[$dep]:-}" ]]; then
      fail "layers.txt: $layer uses $dep, which does not stand on an earlier line"
    fi
  done
done <layers.txt

# The folders of the tree, so that <platform/x.h> is told from <sys/x.h>.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.h' '*.cc')
else
  files=$(find . -name '*.h' -o -name '*.cc' | sed 's|^\./||' | sort)
fi
declare -A folder
for file in $files; do [[ "$file" == */* ]] && folder[${file%%/*}]=1; done

for file in $files; do
  own=${file%%/*}
  [[ -n "${rank[$own]:-}" ]] || continue
  [[ "$file" == *_test.cc ]] && continue
  while IFS=: read -r num inc; do
    dep=${inc%%/*}
    [[ "$dep" == "$own" ]] && continue
    if [[ -z "${rank[$dep]:-}" ]]; then
      [[ -n "${folder[$dep]:-}" ]] && fail "$file:$num: includes \"$inc\" from $dep, which is no layer"
      continue
    fi
    uses[$own]="${uses[$own]:-} $dep"
    if [[ "${declared[$own]}" != *" $dep "* ]]; then
      fail "$file:$num: $own includes \"$inc\", but layers.txt does not let $own use $dep"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][a-z_]*/' "$file" |
    sed 's/^\([0-9]*\):[^"<]*["<]\([^">]*\)[">].*/\1:\2/' || true)
done

if ((graph)); then
  for layer in "${order[@]}"; do
    line="$layer: $(tr ' ' '\n' <<<"${uses[$layer]:-}" | sed '/^$/d' | sort -u | tr '\n' ' ')"
    echo "${line% }"
  done
  exit 0
fi

for layer in "${order[@]}"; do
  for dep in ${declared[$layer]}; do
    if [[ " ${uses[$layer]:-} " != *" $dep "* ]]; then
      fail "layers.txt: $layer uses $dep, but no file of $layer includes it"
    fi
  done
done

if ((status == 0)); then echo "layers: every include is on its layer's line of layers.txt"; fi
exit $status
