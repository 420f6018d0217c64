#!/usr/bin/env bash
# Builds TARVO and starts it on the built-in instrument simulator in a fresh scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" build-essential cmake ninja-build libncurses-dev libgtest-dev \
  libsqlite3-dev libexpat1-dev nlohmann-json3-dev
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target tarvo tk4sim
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo.XXXXXX")
echo "Working folder: $scratch"
cd "$scratch"
exec "$root/build/tarvo" --simulate "$@"
