#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for the given
# number of seconds (default 60). Fails on the first crash, leak, time-out or
# broken check; the input that found it is left in build-fuzz/findings/.
# New inputs go to a scratch corpus in build-fuzz/; fuzz/corpus/ is only read.
#   scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVANI_FUZZ=ON \
  -DTOVANI_TESTS=OFF -DTOVANI_BENCH=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target body_readers_fuzz router_fuzz mpesa_statement_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/findings"
for target in body_readers router mpesa_statement; do
  scratch="$build/corpus/$target"
  mkdir -p "$scratch"
  echo "== fuzzing $target for ${seconds}s =="
  "$build/fuzz/${target}_fuzz" "$scratch" "fuzz/corpus/$target" -dict="fuzz/$target.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$build/findings/${target}-" -print_final_stats=1 < /dev/null
done
