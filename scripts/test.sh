#!/usr/bin/env bash
# Installs what is missing, builds the engine and its tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every test, then
# fuzzes the body readers, the router and the statement reader for a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVANI_SANITIZE=ON -DTOVANI_TESTS=ON > /dev/null
cmake --build build-test -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j"$(nproc)" < /dev/null
bash scripts/fuzz.sh 60
