// Concurrency: the built engine under 32 clients that mix every depot
// route, and the interface files served while a large report holds the
// depot lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bench/harness/bench_db.h"
#include "bench/harness/engine_process.h"
#include "process/depot_traffic.h"
#include "support/test_support.h"

namespace tovani::testing {
namespace {

using TSteady = std::chrono::steady_clock;

double LoadSeconds() {
  const char* env = std::getenv("TOVANI_LOAD_SECONDS");
  double s = env ? std::atof(env) : 0;
  return s > 0 ? s : 15;
}

// An engine on a folder of its own, stopped with SIGTERM at the end.
class TRunningEngine {
 public:
  TRunningEngine() : folder_((tmp_.Path() / "app").string()), engine_(folder_) {
    bench::PrepareAppFolder(TOVANI_APP_DIR, folder_);
  }
  ~TRunningEngine() {
    if (engine_.Running()) {
      engine_.Signal(SIGTERM);
      engine_.Wait(60000);
    }
  }
  void Start() { engine_.Start(); }
  int Port() const { return engine_.Port(); }
  std::string DbPath() const { return folder_ + "/data/gas_water.sqlite3"; }
  // Stops the engine as the depot would and returns whether it exited cleanly.
  bool Stop() {
    engine_.Signal(SIGTERM);
    int status = engine_.Wait(60000);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  TTempDir tmp_;
  std::string folder_;
  bench::TEngineProcess engine_;
};

TEST(Concurrency, ThirtyTwoClientsMixingEveryRouteKeepTheBooks) {
  TRunningEngine app;
  app.Start();
  const TTrafficDepot depot = SetUpTrafficDepot(app.Port());
  TTrafficRecord record;

  const auto deadline = TSteady::now() + std::chrono::duration_cast<TSteady::duration>(
                                             std::chrono::duration<double>(LoadSeconds()));
  std::vector<std::thread> clients;
  for (int c = 0; c < 32; ++c)
    clients.emplace_back([&, c] {
      TDepotClient client(app.Port(), depot, record, "L" + std::to_string(c), 1000u + static_cast<uint32_t>(c), true);
      // Bounded by time and by count, whichever comes first.
      for (int i = 0; i < 20000 && TSteady::now() < deadline; ++i)
        if (!client.Step()) {
          record.Unexpected("client " + std::to_string(c) + " got no answer");
          return;
        }
    });
  for (std::thread& t : clients) t.join();

  EXPECT_GT(record.Orders().size(), 32u) << "too little traffic to prove anything";
  // Every request was answered, none with a 5xx, and the stock moved by
  // exactly what the acknowledged operations booked: no update was lost.
  CheckBooks(app.DbPath(), depot, record, false);
  EXPECT_TRUE(app.Stop());
}

// Completion order of requests sent while a long export runs.
struct TProbeRun {
  TSteady::time_point export_done, depot_done;
  int export_status = 0, depot_status = 0;
  int index_answered = 0, shell_answered = 0;  // 200s that came back before the export ended
  int static_failures = 0;
};

TProbeRun ProbeDuringExport(int port) {
  TProbeRun run;
  std::atomic<bool> export_running{true};
  std::thread exporter([&] {
    run.export_status = HttpCall(port, "GET", "/api/export/csv?type=sales").status;
    run.export_done = TSteady::now();
    export_running = false;
  });
  // Give the export time to take the depot lock, then queue a small depot
  // route behind it: if that one ends after the export, the lock was held
  // by the export while the interface files below were asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::thread depot_route([&] {
    run.depot_status = HttpCall(port, "GET", "/api/receipt/1?format=escpos").status;
    run.depot_done = TSteady::now();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 200 && export_running.load(); ++i) {
    THttpResult index = HttpCall(port, "GET", "/");
    THttpResult shell = HttpCall(port, "GET", "/tovani-shell.js");
    const bool still_running = export_running.load();
    if (index.status != 200 || shell.status != 200) run.static_failures++;
    if (still_running && index.status == 200) run.index_answered++;
    if (still_running && shell.status == 200) run.shell_answered++;
  }
  exporter.join();
  depot_route.join();
  return run;
}

TEST(Concurrency, InterfaceFilesAnswerWhileALargeExportHoldsTheDepotLock) {
  TRunningEngine app;
  bench::TBenchDbShape shape;  // a year of 100,000 orders
  shape.today = LocalTime(2025, 3, 7);
  bench::MakeBenchDatabase(app.DbPath(), shape);
  app.Start();

  // A machine too fast for the premise (the depot route did not have to
  // wait for the export) is retried rather than passed or failed.
  bool premise = false;
  for (int attempt = 1; attempt <= 3 && !premise; ++attempt) {
    TProbeRun run = ProbeDuringExport(app.Port());
    ASSERT_EQ(run.export_status, 200);
    ASSERT_EQ(run.depot_status, 200);
    EXPECT_EQ(run.static_failures, 0);
    premise = run.depot_done > run.export_done;
    if (!premise) continue;
    EXPECT_GE(run.index_answered, 1) << "the index page waited for the export";
    EXPECT_GE(run.shell_answered, 1) << "the suite's script waited for the export";
  }
  EXPECT_TRUE(premise) << "the export never held the depot lock long enough to probe";
  EXPECT_TRUE(app.Stop());
}

}  // namespace
}  // namespace tovani::testing
