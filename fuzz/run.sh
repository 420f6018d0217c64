#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz and runs each one
# for SECONDS seconds from its seed corpus. Fails on the first crash, leak or sanitizer
# report; the reproducer is left in build-fuzz/fuzz-artifacts/.
# Usage: fuzz/run.sh [SECONDS]    (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build="$root/build-fuzz"
jobs=$(nproc)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is missing; install it with: sudo apt-get install -y clang libclang-rt-14-dev" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVO_FUZZ=ON -DTARVO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

failed=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  seeds="$root/fuzz/corpus/$name"
  # New inputs the run finds go to a scratch corpus, so the seeds in the tree stay as written.
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  echo "-- fuzz $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work" "$seeds" \
      >"$build/fuzz-$name.log" 2>&1; then
    echo "fuzz: $name FAILED; last lines of $build/fuzz-$name.log:" >&2
    tail -n 40 "$build/fuzz-$name.log" >&2
    failed=1
  else
    grep -aE '^stat::number_of_executed_units' "$build/fuzz-$name.log" | sed "s/^/   /" || true
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzz: every target ran ${seconds}s without a fault"
