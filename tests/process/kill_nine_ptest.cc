// Crash safety: the built engine runs headless in a temporary application
// folder while clients post orders, baskets of several lines, refills and
// returns; it is killed with
// SIGKILL at a random moment, restarted on the same files, and the books are
// checked after every round. No sale the engine confirmed may be missing,
// and no operation may be half booked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "bench/harness/engine_process.h"
#include "process/depot_traffic.h"
#include "support/test_support.h"

namespace tovani::testing {
namespace {

constexpr int kClients = 12;

int RoundsWanted() {
  const char* env = std::getenv("TOVANI_KILL_ROUNDS");
  int n = env ? std::atoi(env) : 0;
  return n >= 1 ? n : 10;
}

TEST(CrashSafety, EveryConfirmedSaleSurvivesKillNine) {
  TTempDir tmp;
  const std::string folder = (tmp.Path() / "app").string();
  bench::PrepareAppFolder(TOVANI_APP_DIR, folder);
  const std::string db_path = folder + "/data/gas_water.sqlite3";

  bench::TEngineProcess engine(folder);
  engine.Start();
  const TTrafficDepot depot = SetUpTrafficDepot(engine.Port());
  TTrafficRecord record;
  std::mt19937 rng(20250307);  // fixed: a failing round can be replayed

  const int rounds = RoundsWanted();
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (!engine.Running()) engine.Start();
    const int port = engine.Port();

    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c, seed = static_cast<uint32_t>(rng())] {
        TDepotClient client(port, depot, record, "K" + std::to_string(round) + "C" + std::to_string(c), seed, false);
        // Bounded even if the kill never came: at most 5000 requests each.
        for (int i = 0; i < 5000 && !stop.load() && client.Step(); ++i) {
        }
      });
    // Let the traffic run a random while, then pull the plug a random few
    // milliseconds after a request went out, while the engine is most
    // likely in the middle of it rather than waiting for the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 1000)(rng)));
    const uint64_t sends = record.Sends().load();
    for (int i = 0; i < 20000 && record.Sends().load() == sends; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    engine.Signal(SIGKILL);
    const int status = engine.Wait(30000);
    stop = true;
    for (std::thread& t : clients) t.join();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;

    // The engine is dead: its files are what the next start will find.
    CheckBooks(db_path, depot, record, true);
    size_t acked = 0, lost = 0, baskets = 0;
    for (const TSentOrder& o : record.Orders()) {
      if (o.status == 200) ++acked;
      if (o.status == 0) ++lost;
    }
    for (const TSentBasket& b : record.Baskets()) baskets += b.status == 200;
    std::printf("round %d: %zu requests so far, %zu orders confirmed (%zu baskets), %zu without answer\n", round,
                record.Requests(), acked, baskets, lost);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(record.Orders().size(), static_cast<size_t>(rounds)) << "too little traffic to prove anything";

  // After the last kill the engine starts, serves and stops cleanly, and
  // the clean stop empties the write-ahead log.
  engine.Start();
  EXPECT_EQ(HttpCall(engine.Port(), "GET", "/api/state").status, 200);
  engine.Signal(SIGTERM);
  const int status = engine.Wait(60000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  std::error_code ec;
  const bool wal_left = std::filesystem::exists(db_path + "-wal") && std::filesystem::file_size(db_path + "-wal", ec) > 0;
  EXPECT_FALSE(wal_left) << "the write-ahead log was not folded back on a clean stop";
  CheckBooks(db_path, depot, record, true);
}

}  // namespace
}  // namespace tovani::testing
