// Crash safety of a restore: the built engine restores a backup of a large
// depot and is killed with SIGKILL at a random moment of it. Whatever the
// moment, the depot it leaves is either the state before the restore or
// the restored one, never a mix, and the database is whole; the engine
// starts again on the same files and clears the restore's scratch files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "bench/harness/bench_db.h"
#include "bench/harness/engine_process.h"
#include "depot/statement.h"
#include "support/test_support.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr const char* kPassword = "kill-nine-secret";
constexpr int kRounds = 8;

// What tells the states apart, read through a connection of its own (which
// also recovers the write-ahead log as the next start would), and whether
// the file is whole.
std::string Fingerprint(const std::string& db_path, std::string& integrity) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  sqlite3_busy_timeout(db, 10000);
  std::string print;
  {
    TStatement check(db, "PRAGMA integrity_check;");
    integrity = check.Step() ? check.Text(0) : "";
    TStatement st(db,
                  "SELECT (SELECT COUNT(*) FROM deliveries) || '/' || (SELECT total(total_amount) FROM deliveries) || "
                  "'/' || (SELECT COUNT(*) FROM refill_batches) || '/' || (SELECT total(full_stock) FROM cylinders) || "
                  "'/' || (SELECT COUNT(*) FROM empties_ledger) || '/' || (SELECT depot_name FROM settings);");
    if (st.Step()) print = st.Text(0);
  }
  sqlite3_close(db);
  return print;
}

THttpResult PostJson(int port, const std::string& path, const nlohmann::json& body) {
  return HttpCall(port, "POST", path, body.dump());
}

TEST(CrashSafety, RestoreKilledMidwayLeavesTheOldOrTheRestoredDepot) {
  TTempDir tmp;
  const std::string folder = (tmp.Path() / "app").string();
  bench::PrepareAppFolder(TOVANI_APP_DIR, folder);
  const std::string db_path = folder + "/data/gas_water.sqlite3";
  bench::TBenchDbShape shape;
  shape.orders = 30000;  // large enough that a restore takes a while to kill
  shape.items = 200;
  shape.riders = 20;
  shape.ledger_rows = 2000;
  shape.refill_batches = 300;
  bench::MakeBenchDatabase(db_path, shape);

  bench::TEngineProcess engine(folder);
  engine.Start();
  THttpResult run = PostJson(engine.Port(), "/api/tovani/backup/run-now", {{"passphrase", kPassword}});
  ASSERT_EQ(run.status, 200) << run.body;
  const std::string backup = nlohmann::json::parse(run.body)["localPath"];
  std::string integrity;
  const std::string restored_print = Fingerprint(db_path, integrity);

  std::mt19937 rng(20250307);  // fixed: a failing round can be replayed
  double restore_ms = 0;
  int old_states = 0, restored_states = 0;
  for (int round = 0; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Move the depot away from the backup.
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(PostJson(engine.Port(), "/api/refill-batch",
                         {{"cylinder_id", 1 + i}, {"qty", 5 + round}, {"unit_cost", 10}, {"source_mode", "new_purchase"}})
                    .status,
                200);
    ASSERT_EQ(PostJson(engine.Port(), "/api/settings", {{"depot_name", "Round " + std::to_string(round)}}).status, 200);
    const std::string old_print = Fingerprint(db_path, integrity);
    ASSERT_NE(old_print, restored_print);

    const nlohmann::json body = {{"passphrase", kPassword}, {"filePath", backup}};
    if (round == 0) {
      // One whole restore first: how long one takes sets the kill times.
      const auto t0 = TClock::now();
      ASSERT_EQ(PostJson(engine.Port(), "/api/tovani/backup/restore", body).status, 200);
      restore_ms = std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
      EXPECT_EQ(Fingerprint(db_path, integrity), restored_print);
      std::printf("a whole restore took %.0f ms\n", restore_ms);
      continue;
    }
    std::thread client([&] { PostJson(engine.Port(), "/api/tovani/backup/restore", body); });
    const int kill_after_ms = std::uniform_int_distribution<int>(0, static_cast<int>(restore_ms * 1.2))(rng);
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms));
    engine.Signal(SIGKILL);
    const int status = engine.Wait(30000);
    client.join();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;

    const std::string after = Fingerprint(db_path, integrity);
    EXPECT_EQ(integrity, "ok");
    EXPECT_TRUE(after == old_print || after == restored_print) << "killed after " << kill_after_ms << " ms: " << after;
    std::printf("killed after %d ms: %s\n", kill_after_ms, after == old_print ? "old" : "restored");
    old_states += after == old_print;
    restored_states += after == restored_print;

    engine.Start();
    for (const fs::directory_entry& e : fs::directory_iterator(folder + "/updates")) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(name.rfind("restore_", 0) == 0 || name.rfind("snap_", 0) == 0) << "left after a start: " << name;
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d rounds left the old depot, %d the restored one\n", old_states, restored_states);
  engine.Signal(SIGTERM);
  engine.Wait(60000);
}

}  // namespace
}  // namespace tovani::testing
