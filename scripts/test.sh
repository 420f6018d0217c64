#!/usr/bin/env bash
# Builds everything and runs every test tier: unit and scenario tests, the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, bounded fuzzing, the end-to-end runs in a
# real terminal, and a check that the benchmarks run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/deps.sh" build-essential cmake ninja-build libncurses-dev libgtest-dev \
  libsqlite3-dev libbenchmark-dev tmux clang libclang-rt-14-dev libexpat1-dev nlohmann-json3-dev \
  postgresql libpq-dev

echo "== layers"
"$root/scripts/check_layers.sh"
"$root/scripts/check_layers_test.sh"

echo "== unit and scenario tests"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 300)

echo "== sanitizers (ASan + UBSan)"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON \
  -DTARVO_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  ctest --output-on-failure -j "$jobs" --timeout 600)

if [ -f "$root/fuzz/CMakeLists.txt" ]; then
  echo "== bounded fuzzing"
  "$root/fuzz/run.sh" "${FUZZ_SECONDS:-20}"
fi

if [ -x "$root/e2e/run.sh" ]; then
  echo "== end to end in tmux"
  "$root/e2e/run.sh" "$root/build"
fi

if [ -x "$root/bench/run.sh" ]; then
  echo "== benchmarks (run only to check that they run)"
  "$root/bench/run.sh" --quick "$root/build"
fi
echo "== all test tiers passed"
