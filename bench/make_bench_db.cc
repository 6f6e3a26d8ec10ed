// make_bench_db: writes the benchmarks' large depot database.
//   make_bench_db FILE [--orders N] [--items N] [--riders N] [--ledger N] [--seed N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "bench/harness/bench_db.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--orders N] [--items N] [--riders N] [--ledger N] [--seed N]\n", argv[0]);
    return 2;
  }
  tovani::bench::TBenchDbShape shape;
  // Options are read as flag–value pairs from argv[2] on, so a final flag with no value is
  // skipped. A non-numeric value becomes 0, and values are narrowed to int.
  for (int i = 2; i + 1 < argc; i += 2) {
    long long v = std::atoll(argv[i + 1]);
    if (!std::strcmp(argv[i], "--orders")) shape.orders = static_cast<int>(v);
    else if (!std::strcmp(argv[i], "--items")) shape.items = static_cast<int>(v);
    else if (!std::strcmp(argv[i], "--riders")) shape.riders = static_cast<int>(v);
    else if (!std::strcmp(argv[i], "--ledger")) shape.ledger_rows = static_cast<int>(v);
    else if (!std::strcmp(argv[i], "--seed")) shape.seed = static_cast<uint64_t>(v);
    else {
      // An unknown flag exits with 2 before any database is written.
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  auto start = std::chrono::steady_clock::now();
  try {
    tovani::bench::MakeBenchDatabase(argv[1], shape);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The time covers the whole build; refill batches cannot be set here, so the shape's own value
  // is printed.
  std::printf("%s: %d orders, %d items, %d riders, %d ledger rows, %d refill batches (%.0f ms)\n", argv[1],
              shape.orders, shape.items, shape.riders, shape.ledger_rows, shape.refill_batches, ms);
  return 0;
}
