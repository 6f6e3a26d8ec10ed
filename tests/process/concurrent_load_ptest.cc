// Concurrency: the built engine under 32 clients that mix every depot
// route, and the interface files and a small report served while a large
// export is being sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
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

// A GET that notes when the first and the last byte of the answer arrived.
struct TTimedAnswer {
  int status = 0;
  TSteady::time_point sent, first_byte, done;
};

TTimedAnswer TimedGet(int port, const std::string& target) {
  TTimedAnswer a;
  a.sent = TSteady::now();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{120, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return a;
  }
  const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string head;
  char buf[1 << 16];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
    if (head.empty()) a.first_byte = TSteady::now();
    if (head.size() < 64) head.append(buf, static_cast<size_t>(std::min<ssize_t>(n, 64)));
  }
  a.done = TSteady::now();
  close(fd);
  if (n == 0 && head.size() > 12) a.status = std::atoi(head.c_str() + 9);
  return a;
}

// What came back while a long export was being built.
struct TProbeRun {
  TTimedAnswer exported, depot;
  int index_answered = 0, shell_answered = 0;  // 200s asked after the small report, complete before the export
  int static_failures = 0;
};

TProbeRun ProbeDuringExport(int port) {
  TProbeRun run;
  std::atomic<bool> building{true};
  // The spreadsheet of a year of orders: the largest document the depot
  // writes; it is written as it is sent, from a connection of its own.
  std::thread exporter([&] {
    run.exported = TimedGet(port, "/api/export/excel?type=sales");
    building = false;
  });
  // Give the export a moment to start, then ask for a small report and the
  // interface files while it is still being sent: none of them may wait
  // for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  std::thread depot_route([&] { run.depot = TimedGet(port, "/api/report-preview?type=riders"); });
  // The two files are asked for on separate connections of their own, so
  // one that waits cannot hold the other back.
  std::vector<TTimedAnswer> index, shell;
  auto probe = [&building, port](const char* target, std::vector<TTimedAnswer>& out) {
    for (int i = 0; i < 500 && building.load(); ++i) out.push_back(TimedGet(port, target));
  };
  std::thread index_probe(probe, "/", std::ref(index));
  probe("/tovani-shell.js", shell);
  index_probe.join();
  exporter.join();
  depot_route.join();
  for (auto [answers, answered] : {std::pair{&index, &run.index_answered}, std::pair{&shell, &run.shell_answered}})
    for (const TTimedAnswer& a : *answers) {
      if (a.status != 200) run.static_failures++;
      if (a.status == 200 && a.sent >= run.depot.sent && a.done < run.exported.done) ++*answered;
    }
  return run;
}

TEST(Concurrency, InterfaceFilesAndReportsAnswerWhileALargeExportIsSent) {
  TRunningEngine app;
  bench::TBenchDbShape shape;  // a year of 100,000 orders
  shape.today = LocalTime(2025, 3, 7);
  bench::MakeBenchDatabase(app.DbPath(), shape);
  app.Start();

  // The client threads' clocks are only as good as the machine's scheduling,
  // so a run whose small report was asked only after the export had ended
  // is repeated rather than judged.
  bool premise = false;
  for (int attempt = 1; attempt <= 8 && !premise; ++attempt) {
    TProbeRun run = ProbeDuringExport(app.Port());
    ASSERT_EQ(run.exported.status, 200);
    ASSERT_EQ(run.depot.status, 200);
    EXPECT_EQ(run.static_failures, 0);
    // The premise: the small report was asked while the export was still
    // being sent. An export that ended before that proves nothing.
    premise = run.depot.sent < run.exported.first_byte + (run.exported.done - run.exported.first_byte) / 2;
    if (!premise) continue;
    EXPECT_LT(run.depot.done, run.exported.done) << "the small report waited for the export";
    // How many fit in depends on the machine's speed; one answer that came
    // back while the export was still being sent is the proof.
    EXPECT_GE(run.index_answered, 1) << "the index page waited for the export";
    EXPECT_GE(run.shell_answered, 1) << "the suite's script waited for the export";
  }
  EXPECT_TRUE(premise) << "the export never lasted long enough to probe";
  EXPECT_TRUE(app.Stop());
}

}  // namespace
}  // namespace tovani::testing
