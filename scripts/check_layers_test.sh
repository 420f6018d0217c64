#!/usr/bin/env bash
# Tries scripts/check_layers.sh on scratch copies of the tree, each with one fault it must
# refuse, and on the tree as it is, which it must pass.
# Usage: scripts/check_layers_test.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
check="$root/scripts/check_layers.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/layers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

copy() {
  rm -rf "$scratch/tree"
  mkdir "$scratch/tree"
  (cd "$root" && git ls-files '*.h' '*.cc' layers.txt | tar -cf - -T -) | tar -xf - -C "$scratch/tree"
}

# expect NAME WANTED: the check must fail on the scratch tree and say WANTED.
expect() {
  local out
  if out=$(bash "$check" "$scratch/tree" 2>&1); then
    echo "FAIL $1: the check passed"
    failures=$((failures + 1))
  elif [[ "$out" != *"$2"* ]]; then
    echo "FAIL $1: wanted \"$2\", got: $out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

copy
if out=$(bash "$check" "$scratch/tree" 2>&1); then echo "ok   the tree as it is"; else
  echo "FAIL the tree as it is: $out"
  failures=$((failures + 1))
fi

copy
echo '#include <measure/save_result.h>' >>"$scratch/tree/reduce/orientation.cc"
expect "an upward include in angle brackets" \
  'reduce/orientation.cc:'"$(wc -l <"$scratch/tree/reduce/orientation.cc")"': reduce includes "measure/save_result.h", but layers.txt does not let reduce use measure'

copy
echo '#include "link/reply_parser.h"' >>"$scratch/tree/journal/store.cc"
expect "an include of a lower layer not on the line" \
  'journal includes "link/reply_parser.h", but layers.txt does not let journal use link'

copy
sed -i 's/^journal:.*/& sim/' "$scratch/tree/layers.txt"
expect "a declared edge no include uses" 'layers.txt: journal uses sim, but no file of journal includes it'

copy
sed -i 's/^console:.*/& cli/' "$scratch/tree/layers.txt"
expect "a loop" 'layers.txt: console uses cli, which does not stand on an earlier line'

copy
mkdir -p "$scratch/tree/extra" && echo '// scratch' >"$scratch/tree/extra/x.h"
echo '#include "extra/x.h"' >>"$scratch/tree/plot/projection.cc"
expect "an include of a folder that is no layer" 'includes "extra/x.h" from extra, which is no layer'

echo "$((6 - failures)) passed, $failures failed"
((failures == 0))
