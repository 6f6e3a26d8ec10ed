// Figure 6: a backup run and a restore by the built engine, as a separate
// process, on a copy of the large database, each against `sqlite3 FILE
// ".backup COPY"` of the same file in the same run, with the engine's
// resident memory during each as a multiple of the database's size, and
// the sales the engine answers while a backup runs.
//   backup_bench --db=FILE [--app=DIR] [--runs=N]
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness/bench_report.h"
#include "bench/harness/engine_process.h"
#include "bench/harness/loopback_http.h"

namespace tovani::bench {
namespace {

namespace fs = std::filesystem;

// The same passphrase seals every backup run and is sent again with every restore of those files.
constexpr const char* kPassword = "bench-backup-password";

// One request's wall time in milliseconds and the engine's memory in KiB; body keeps the answer so
// callers can read fields from it.
struct TMeasured {
  double ms = 0;
  long peak_kib = 0;    // VmHWM during the request
  long growth_kib = 0;  // over the resident memory just before it
  std::string body;
};

// Sends one request and measures its time and the engine's peak memory.
TMeasured Measure(const TEngineProcess& engine, const std::string& path, const nlohmann::json& body) {
  // Resetting the high-water mark first makes the later peak belong to this request alone. Growth
  // is that peak less the resident size just before it: a 410 MiB peak from 160 MiB before gives
  // 250 MiB.
  if (!ResetPeakResident(engine.Pid())) throw std::runtime_error("cannot reset the peak resident memory");
  const long before = ResidentKiB(engine.Pid());
  TMeasured m;
  const auto t0 = TBenchClock::now();
  TLoopbackAnswer a = Exchange(engine.Port(), RequestText("POST", path, body.dump()), true, 600);
  m.ms = MsSince(t0);
  // Any answer but 200 throws and ends the bench, so a failed backup or restore is never timed as
  // a success.
  if (a.status != 200) throw std::runtime_error(Fmt("%s answered %d: %s", path.c_str(), a.status, a.body.c_str()));
  m.peak_kib = PeakResidentKiB(engine.Pid());
  m.growth_kib = m.peak_kib - before;
  m.body = a.body;
  return m;
}

double Median(std::vector<double> v) { return Percentiles(std::move(v)).p50; }

// The largest value of one field over the runs. It starts from 0, so when every run's growth is
// negative the result is 0.
long Max(const std::vector<TMeasured>& runs, long TMeasured::*field) {
  long m = 0;
  for (const TMeasured& r : runs) m = std::max(m, r.*field);
  return m;
}

std::vector<double> Times(const std::vector<TMeasured>& runs) {
  std::vector<double> t;
  for (const TMeasured& r : runs) t.push_back(r.ms);
  return t;
}

// Clients posting sales until told to stop: what they got back.
struct TSalesDuring {
  size_t ok = 0, other = 0;
  std::vector<double> latencies;
};

// Each client thread writes only its own entry of `per`, so `stop` is the only thing the threads
// share; the entries are merged once every thread has joined.
TSalesDuring SellWhile(int port, const std::atomic<bool>& stop, int clients) {
  std::vector<TSalesDuring> per(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      for (int i = 0; !stop.load(); ++i) {
        // Each sale gets its own reference from the client and loop numbers: client 2 on its 15th
        // pass (i = 15) sends "BK2000015".
        const std::string body =
            Fmt("{\"cylinder_id\":1,\"qty\":1,\"empties_returned\":1,\"customer_name\":\"Bench %d\","
                "\"payment_method\":\"Cash\",\"mpesa_ref\":\"BK%d%06d\"}",
                c, c, i);
        const auto t0 = TBenchClock::now();
        TLoopbackAnswer a = Exchange(port, RequestText("POST", "/api/delivery", body));
        per[c].latencies.push_back(MsSince(t0));
        (a.status == 200 ? per[c].ok : per[c].other)++;
      }
    });
  for (std::thread& t : threads) t.join();
  TSalesDuring all;
  for (TSalesDuring& p : per) {
    all.ok += p.ok;
    all.other += p.other;
    all.latencies.insert(all.latencies.end(), p.latencies.begin(), p.latencies.end());
  }
  return all;
}

void MeasureBackups(const std::string& folder, const std::string& db_file, int runs) {
  // The database size in MiB is the divisor for every memory multiple in the figures.
  const double db_mib = static_cast<double>(fs::file_size(db_file)) / 1048576.0;
  TEngineProcess engine(folder);
  engine.Start();
  // A short pause before the idle resident size is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long idle_kib = ResidentKiB(engine.Pid());
  // The sqlite3 baseline writes next to the app folder, and the file is deleted before each run so
  // every .backup starts from no file.
  const std::string copy = folder + "/../sqlite3_backup_copy.sqlite3";

  // Alternating, so a slow moment of the machine falls on both sides.
  std::vector<double> baseline;
  std::vector<TMeasured> backups;
  for (int i = 0; i < runs; ++i) {
    fs::remove(copy);
    // Each engine backup is paired with one sqlite3 .backup of the same file, timed as a separate
    // program.
    baseline.push_back(TimeProgram({"sqlite3", db_file, ".backup '" + copy + "'"}));
    backups.push_back(Measure(engine, "/api/tovani/backup/run-now", {{"passphrase", kPassword}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new file name each run
  }
  fs::remove(copy);
  // Only the last backup's answer is read: its sizeBytes gives the sealed file's size, and its
  // localPath is the file every restore run uses.
  const nlohmann::json last = nlohmann::json::parse(backups.back().body);
  const double file_mib = static_cast<double>(last["sizeBytes"].get<long long>()) / 1048576.0;
  const double base_ms = Median(baseline), backup_ms = Median(Times(backups));
  // A baseline median of 0 gives a ratio of 0 instead of a division by zero. For example, a 1800
  // ms backup against a 600 ms baseline gives 3.00, a PASS.
  const double ratio = base_ms > 0 ? backup_ms / base_ms : 0;
  // Worst growth over the runs, in MiB, per MiB of database: 300 MiB of growth on a 200 MiB
  // database gives 1.50.
  const double growth = Max(backups, &TMeasured::growth_kib) / 1024.0 / db_mib;
  Figure(Fmt("FIGURE 6a backup run of the %.1f MiB database (a %.1f MiB sealed file): p50 %.0f ms; baseline "
             "sqlite3 .backup p50 %.0f ms; ratio %.2f (target <= 4.00) %s; engine resident memory: idle %.1f MiB, "
             "peak %.1f MiB = %.2f x the database, growth %.1f MiB = %.2f x (target <= 3.00) %s",
             db_mib, file_mib, backup_ms, base_ms, ratio, ratio <= 4.0 ? "PASS" : "MISS", idle_kib / 1024.0,
             Max(backups, &TMeasured::peak_kib) / 1024.0, Max(backups, &TMeasured::peak_kib) / 1024.0 / db_mib,
             Max(backups, &TMeasured::growth_kib) / 1024.0, growth, growth <= 3.0 ? "PASS" : "MISS"));

  // Sales while a backup runs: the depot keeps answering them.
  Exchange(engine.Port(), RequestText("POST", "/api/refill-batch",
                                      "{\"cylinder_id\":1,\"qty\":1000000,\"unit_cost\":1,\"source_mode\":"
                                      "\"new_purchase\",\"supplier_name\":\"Bench\"}"));
  // The refill batch above adds a million units of item 1, so the sales below have stock; its
  // answer is not checked.
  std::atomic<bool> stop{false};
  TSalesDuring sales;
  // `sales` is written by the seller thread and read here only after join, so no lock is needed.
  std::thread sellers([&] { sales = SellWhile(engine.Port(), stop, 4); });
  // A 200 ms head start means the clients are already selling when the backup request goes out.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const TMeasured loaded = Measure(engine, "/api/tovani/backup/run-now", {{"passphrase", kPassword}});
  // Stop is raised only after the backup has answered; each client finishes the request it is in,
  // so the last few sales may land just after the backup.
  stop = true;
  sellers.join();
  const TStats lat = Percentiles(sales.latencies);
  Figure(Fmt("FIGURE 6c sales during a backup run (%.0f ms, 4 clients): %zu answered 200, %zu otherwise; "
             "latency p50 %.1f ms, p99 %.1f ms, worst %.1f ms",
             loaded.ms, sales.ok, sales.other, lat.p50, lat.p99,
             sales.latencies.empty() ? 0.0 : *std::max_element(sales.latencies.begin(), sales.latencies.end())));

  std::vector<TMeasured> restores;
  const std::string file = last["localPath"];
  for (int i = 0; i < runs; ++i) {
    fs::remove(copy);
    // `baseline` still holds the backup phase's timings, and this loop appends to it, so base2_ms
    // is the median over both phases' sqlite3 runs.
    baseline.push_back(TimeProgram({"sqlite3", db_file, ".backup '" + copy + "'"}));
    restores.push_back(Measure(engine, "/api/tovani/backup/restore", {{"passphrase", kPassword}, {"filePath", file}}));
  }
  fs::remove(copy);
  const double restore_ms = Median(Times(restores)), base2_ms = Median(baseline);
  const double rgrowth = Max(restores, &TMeasured::growth_kib) / 1024.0 / db_mib;
  Figure(Fmt("FIGURE 6b restore of that file (every table replaced in one transaction): p50 %.0f ms; baseline "
             "sqlite3 .backup p50 %.0f ms; ratio %.2f (no time target); engine resident memory peak %.1f MiB = "
             "%.2f x the database, growth %.1f MiB = %.2f x (target <= 3.00) %s",
             restore_ms, base2_ms, base2_ms > 0 ? restore_ms / base2_ms : 0,
             Max(restores, &TMeasured::peak_kib) / 1024.0, Max(restores, &TMeasured::peak_kib) / 1024.0 / db_mib,
             Max(restores, &TMeasured::growth_kib) / 1024.0, rgrowth, rgrowth <= 3.0 ? "PASS" : "MISS"));
  // The engine must exit with status 0 within 60 seconds of SIGTERM, or the bench fails.
  engine.Signal(SIGTERM);
  if (engine.Wait(60000) != 0) throw std::runtime_error("the engine did not stop cleanly on SIGTERM");
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  // The app folder defaults to the build's TOVANI_APP_DIR, and there are three runs unless --runs
  // says otherwise.
  std::string source_db, app_dir = TOVANI_APP_DIR;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--db=", 5)) source_db = argv[i] + 5;
    else if (!std::strncmp(argv[i], "--app=", 6)) app_dir = argv[i] + 6;
    else if (!std::strncmp(argv[i], "--runs=", 7)) runs = std::max(1, std::atoi(argv[i] + 7));
  }
  // Without --db, the usage line is printed and the exit status is 2.
  if (source_db.empty()) {
    std::fprintf(stderr, "usage: %s --db=FILE [--app=DIR] [--runs=N]\n", argv[0]);
    return 2;
  }
  // MeasureBackups runs with the work folder's app folder and its database file.
  return RunInWorkFolder("backup_bench", app_dir, source_db,
                         [runs](const TBenchFolders& f) { MeasureBackups(f.app, f.db_file, runs); });
}
