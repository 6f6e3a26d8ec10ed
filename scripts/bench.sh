#!/usr/bin/env bash
# Installs what is missing, builds the engine and the benchmarks (Release,
# no tests) into build-bench/, writes the large benchmark database and
# prints every figure, each as a ratio against a baseline measured in the
# same run. A few minutes on two cores, plus the first build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
  -DTOVANI_BENCH=ON -DTOVANI_TESTS=OFF > /dev/null
cmake --build build-bench -j"$(nproc)" --target tovani-gas make_bench_db create_delivery_bench http_bench backup_bench \
  history_bench sale_bench shift_bench mpesa_bench etims_bench

mkdir -p bench/out
db=bench/out/bench.sqlite3
log=bench/out/bench.log
build-bench/bench/make_bench_db "$db" | tee "$log"

echo
echo "== Figure 1: CreateDelivery in-process (Google Benchmark) =="
build-bench/bench/create_delivery_bench --db="$db" --benchmark_color=false 2>&1 | tee -a "$log"

echo
echo "== Figures 2 to 5: the engine process over loopback HTTP =="
build-bench/bench/http_bench --db="$db" | tee -a "$log"

echo
echo "== Figure 6: backup run and restore by the engine process =="
build-bench/bench/backup_bench --db="$db" | tee -a "$log"

echo
echo "== Figures H1 to H8: a depot with a million orders and 100,000 ledger lines =="
# Written once and kept: a million orders take a while to write on two cores.
history_db=${TOVANI_HISTORY_DB:-bench/out/history.sqlite3}
if [ ! -f "$history_db" ]; then
  build-bench/bench/make_bench_db "$history_db" --orders 1000000 --ledger 100000 | tee -a "$log"
fi
build-bench/bench/history_bench --db="$history_db" | tee -a "$log"

echo
echo "== Figures S1 to S3: sales of several lines and the once-only M-Pesa code check =="
build-bench/bench/sale_bench --db="$db" --history-db="$history_db" | tee -a "$log"

echo
echo "== Figures X1 and X2: the X report of a 3,000-sale shift at a million orders =="
build-bench/bench/shift_bench --history-db="$history_db" | tee -a "$log"

echo
echo "== Figure M1: a month's M-Pesa statement imported and matched at a million orders =="
build-bench/bench/mpesa_bench --history-db="$history_db" | tee -a "$log"

echo
echo "== Figure E1: the counter's sale rate with eTIMS on (KRA answering after 300 ms) against off =="
build-bench/bench/etims_bench | tee -a "$log"

echo
echo "== Fuzzing: the body readers and the router, ten minutes each =="
bash scripts/fuzz.sh 600

echo
echo "== Summary (also in $log) =="
grep '^FIGURE' "$log" | awk '!seen[$0]++'
echo "Targets met: $(grep '^FIGURE' "$log" | awk '!seen[$0]++' | grep -c 'PASS') of $(grep '^FIGURE' "$log" |
  awk '!seen[$0]++' | grep -cE 'PASS|MISS'); not met:"
grep '^FIGURE' "$log" | awk '!seen[$0]++' | grep 'MISS' | sed 's/^FIGURE \([^ ]*\) .*/  \1/' || true
