// Figures H1 to H8: a depot with a long history (run it on a file of a
// million orders and a long ledger), the engine as a separate process over
// loopback HTTP, each figure beside the raw SQLite time of the same work.
//   history_bench --db=FILE [--app=DIR] [--seconds=N] [--only=H1,H2,...]
// --seconds: the length of each half of the sales load runs; --only: run
// just these figures' measurements (H1 state, H3 day report, H4 and H5
// exports, H2 and H6 sales, H7 the dashboard after a sale, H8 ledger pages
// and searches), for repeating a few under a quiet load.
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "bench/harness/bench_db.h"
#include "bench/harness/bench_report.h"
#include "bench/harness/engine_process.h"
#include "bench/harness/loopback_http.h"
#include "depot/ledger_page.h"
#include "depot/listings.h"
#include "bench/harness/raw_reader.h"
#include "depot/schema.h"
#include "depot/state_queries.h"

namespace tovani::bench {
namespace {

namespace fs = std::filesystem;

TLoopbackAnswer Ask(int port, const std::string& method, const std::string& target, const std::string& body = "") {
  TLoopbackAnswer a = Exchange(port, RequestText(method, target, body), false, 600);
  if (a.status != 200 && a.status != 304)
    throw std::runtime_error(Fmt("%s %s answered %d", method.c_str(), target.c_str(), a.status));
  return a;
}

double TimeAsk(int port, const std::string& method, const std::string& target, const std::string& body = "") {
  auto t0 = TBenchClock::now();
  Ask(port, method, target, body);
  return MsSince(t0);
}

std::string EtagOf(const std::string& head) {
  size_t at = head.find("ETag: ");
  if (at == std::string::npos) at = head.find("etag: ");
  if (at == std::string::npos) return "";
  at += 6;
  return head.substr(at, head.find("\r\n", at) - at);
}

// --- H1: the state document and a poll that finds nothing changed ---------

// What the state document reads besides the orders' running totals: the
// settings, the other tables' figures, today's, the listings and the week;
// the dashboard document the same without the ledger listing.
std::vector<sqlite3_stmt*> StateStatements(TRawReader& raw, bool with_ledger) {
  std::vector<sqlite3_stmt*> statements;
  for (const char* sql :
       {"SELECT * FROM settings WHERE id = 1;",
        "SELECT COUNT(*), SUM(full_stock), SUM(empty_stock), SUM(customer_held_empties), SUM(full_stock <= 10) FROM "
        "cylinders WHERE active = 1;",
        "SELECT COUNT(*), SUM(cash_collected), SUM(mpesa_collected) FROM riders WHERE active = 1;",
        "SELECT SUM(deposit_held) FROM empties_ledger WHERE empties_owed > 0;",
        "SELECT SUM(total_cost) FROM refill_batches;"})
    statements.push_back(raw.Prepare(sql));
  for (const char* sql : StateListingQueries())
    if (with_ledger || std::strcmp(sql, ListingQuery(TListing::kLedgerByDebt)) != 0)
      statements.push_back(raw.Prepare(sql));
  sqlite3_stmt* daily = raw.Prepare(DailyFlowQuery());
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < 7; ++i) {
    const std::string day = LocalDateDaysBefore(now, 6 - i);
    sqlite3_bind_text(daily, 2 * i + 1, day.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(daily, 2 * i + 2, PrefixEnd(day).c_str(), -1, SQLITE_TRANSIENT);
  }
  statements.push_back(daily);
  return statements;
}

void MeasureState(int port, pid_t engine_pid, const std::string& db_file) {
  TRawReader raw(db_file);
  const std::vector<sqlite3_stmt*> statements = StateStatements(raw, true);
  // The ledger listing alone: the document carries every ledger line.
  sqlite3_stmt* ledger = raw.Prepare(ListingQuery(TListing::kLedgerByDebt));
  double raw_cpu = 0;
  auto raw_once = [&] {
    const double cpu0 = ThreadCpuMs();
    auto t0 = TBenchClock::now();
    for (sqlite3_stmt* st : statements) DrainRows(st);
    const double ms = MsSince(t0);
    raw_cpu += ThreadCpuMs() - cpu0;
    return ms;
  };
  for (int i = 0; i < 3; ++i) {
    Ask(port, "GET", "/api/state");
    raw_once();
  }
  std::vector<double> http, base, polls, ledger_ms;
  size_t bytes = 0;
  std::string tag;
  double engine_cpu = 0;
  raw_cpu = 0;
  for (int i = 0; i < 40; ++i) {
    const double cpu0 = CpuMs(engine_pid);
    auto t0 = TBenchClock::now();
    TLoopbackAnswer a = Ask(port, "GET", "/api/state");
    http.push_back(MsSince(t0));
    engine_cpu += CpuMs(engine_pid) - cpu0;
    bytes = a.body_bytes;
    tag = EtagOf(a.head);
    base.push_back(raw_once());
    auto t1 = TBenchClock::now();
    DrainRows(ledger);
    ledger_ms.push_back(MsSince(t1));
  }
  std::string poll = RequestText("GET", "/api/state");
  poll.insert(poll.size() - 2, "If-None-Match: " + tag + "\r\n");
  int not_modified = 0;
  for (int i = 0; i < 40; ++i) {
    auto t0 = TBenchClock::now();
    not_modified += Exchange(port, poll).status == 304 ? 1 : 0;
    polls.push_back(MsSince(t0));
  }
  TStats h = Percentiles(http), r = Percentiles(base), p = Percentiles(polls), l = Percentiles(ledger_ms);
  const double ratio = r.p50 > 0 ? h.p50 / r.p50 : 0;
  Figure(Fmt("FIGURE H1a GET /api/state (%zu KiB, %lld ledger lines): p50 %.1f ms, p99 %.1f ms (target p50 <= 50 ms) "
             "%s; raw SQLite of its queries p50 %.1f ms, of which the ledger listing %.1f ms",
             bytes / 1024, raw.Int("SELECT COUNT(*) FROM empties_ledger;"), h.p50, h.p99, Verdict(h.p50 <= 50), r.p50,
             l.p50));
  // The engine reads at a lower priority than sales, so on a busy machine
  // its wall time stretches more than the raw reader's; processor time shows
  // the work itself.
  Figure(Fmt("FIGURE H1b GET /api/state against the raw SQLite of its queries: ratio %.2f (target <= 2.00) %s; "
             "processor time per document: engine %.1f ms, raw %.1f ms, ratio %.2f",
             ratio, Verdict(ratio <= 2), engine_cpu / 40, raw_cpu / 40, raw_cpu > 0 ? engine_cpu / raw_cpu : 0));
  Figure(Fmt("FIGURE H1c unchanged poll of /api/state with its ETag: p50 %.2f ms, p99 %.2f ms, %d of 40 answered 304 "
             "(target: 40 answered 304, p50 <= 1 ms) %s",
             p.p50, p.p99, not_modified, Verdict(not_modified == 40 && p.p50 <= 1)));
}

// --- H3: one day's sales report -------------------------------------------

// The newest day with orders in the file: a benchmark file written on an
// earlier day has none today.
void MeasureDayReport(int port, const std::string& db_file) {
  TRawReader raw(db_file);
  sqlite3_stmt* newest = raw.Prepare("SELECT substr(MAX(created_at), 1, 10) FROM deliveries;");
  const std::string today = sqlite3_step(newest) == SQLITE_ROW && sqlite3_column_text(newest, 0)
                                ? reinterpret_cast<const char*>(sqlite3_column_text(newest, 0))
                                : LocalDate(std::time(nullptr));
  sqlite3_stmt* st = raw.Prepare("SELECT * FROM deliveries WHERE created_at >= ?1 AND created_at < ?2 ORDER BY id DESC;");
  sqlite3_bind_text(st, 1, today.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, PrefixEnd(today).c_str(), -1, SQLITE_TRANSIENT);
  const std::string target = "/api/report-preview?type=sales&from=" + today + "&to=" + today;
  std::vector<double> http, base;
  for (int i = 0; i < 23; ++i) {
    const double ms = TimeAsk(port, "GET", target);
    auto t0 = TBenchClock::now();
    DrainRows(st);
    if (i >= 3) {
      http.push_back(ms);
      base.push_back(MsSince(t0));
    }
  }
  TStats h = Percentiles(http), r = Percentiles(base);
  Figure(Fmt("FIGURE H3 sales report for one day (%s, %lld orders): p50 %.1f ms, p99 %.1f ms (target <= 50 ms) %s; "
             "raw SQLite of its rows p50 %.2f ms",
             today.c_str(),
             raw.Int("SELECT COUNT(*) FROM deliveries WHERE created_at >= '" + today + "' AND created_at < '" +
                     PrefixEnd(today) + "';"),
             h.p50, h.p99, Verdict(h.p50 <= 50), r.p50));
}

// --- H4 and H5: the export's memory and speed -----------------------------

void MeasureExports(int port, pid_t pid, const std::string& db_file, const std::string& scratch) {
  const long idle = ResidentKiB(pid);
  struct TRun {
    const char* name;
    std::string target;
  } runs[] = {{"CSV export of all sales", "/api/export/csv?type=sales"},
              {"spreadsheet export of all sales", "/api/export/excel?type=sales"},
              {"workbook (.xlsx) export of all sales", "/api/export/xlsx?type=sales"},
              {"sales report preview of all time", "/api/report-preview?type=sales"},
              {"sales report preview of the last 7 days",
               "/api/report-preview?type=sales&from=" + LocalDateDaysBefore(std::time(nullptr), 6)}};
  for (const TRun& run : runs) {
    // Without a reset the high-water mark is the highest since the engine
    // started: still an upper bound of this run's peak, and said so.
    const bool reset = ResetPeakResident(pid);
    const long before = ResidentKiB(pid);
    TLoopbackAnswer a = Ask(port, "GET", run.target);
    const double above = (PeakResidentKiB(pid) - std::min(before, idle)) / 1024.0;
    Figure(Fmt("FIGURE H4 peak memory of the %s (%.1f MiB answer): %.1f MiB above idle%s (target <= 64 MiB) %s",
               run.name, a.body_bytes / 1048576.0, above, reset ? "" : ", at most (peak not reset)",
               Verdict(above <= 64)));
  }
  std::vector<double> http, cli;
  size_t bytes = 0;
  for (int i = 0; i < 3; ++i) {
    auto t0 = TBenchClock::now();
    bytes = Ask(port, "GET", "/api/export/csv?type=sales").body_bytes;
    http.push_back(MsSince(t0));
    cli.push_back(TimeProgram({"sqlite3", "-csv", db_file, "SELECT * FROM deliveries ORDER BY id DESC;"}, scratch));
  }
  fs::remove(scratch);
  TStats h = Percentiles(http), c = Percentiles(cli);
  const double ratio = h.p50 > 0 ? c.p50 / h.p50 : 0;
  Figure(Fmt("FIGURE H5 CSV export of all sales (%.1f MiB): p50 %.0f ms; sqlite3 -csv of the same rows p50 %.0f ms; "
             "throughput ratio %.2f (target >= 1.00) %s",
             bytes / 1048576.0, h.p50, c.p50, ratio, Verdict(ratio >= 1)));
}

// --- H2 and H6: sales beside dashboards and reports, and after other writes

std::vector<std::string> SaleBodies(int items) {
  std::vector<std::string> out;
  for (int i = 0; i < 256; ++i)
    out.push_back(Fmt("{\"customer_name\":\"History %d\",\"customer_phone\":\"0722%06d\",\"cylinder_id\":%d,"
                      "\"qty\":1,\"sale_type\":\"Refill Exchange\",\"payment_method\":\"Cash\"}",
                      i % 97, i % 97, 1 + (i * 7919) % items));
  return out;
}

// Sales by `sellers` clients for `seconds`, while `pollers` clients load the
// state document and `reporters` preview a week's sales; sales per second.
double SalesPerSecond(int port, const std::vector<std::string>& bodies, double seconds, int pollers, int reporters) {
  std::atomic<bool> stop{false};
  std::atomic<size_t> sold{0}, next{0};
  const std::string week = "/api/report-preview?type=sales&from=" + LocalDateDaysBefore(std::time(nullptr), 6);
  std::vector<std::thread> threads;
  for (int i = 0; i < pollers; ++i)
    threads.emplace_back([&] {
      while (!stop) Exchange(port, RequestText("GET", "/api/state"));
    });
  for (int i = 0; i < reporters; ++i)
    threads.emplace_back([&] {
      while (!stop) Exchange(port, RequestText("GET", week), false, 600);
    });
  auto t0 = TBenchClock::now();
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      while (!stop)
        if (Exchange(port, RequestText("POST", "/api/delivery", bodies[next++ % bodies.size()])).status == 200) ++sold;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  const double elapsed = MsSince(t0) / 1000;
  for (std::thread& t : threads) t.join();
  return sold / elapsed;
}

// Enough full units of every item for the sales of a run.
void StockUp(int port, int items) {
  for (int id = 1; id <= items; ++id)
    Ask(port, "POST", "/api/refill-batch",
        Fmt("{\"cylinder_id\":%d,\"qty\":100000,\"unit_cost\":1,\"source_mode\":\"new_purchase\"}", id));
}

void MeasureSales(int port, int items, double seconds) {
  StockUp(port, items);
  const std::vector<std::string> bodies = SaleBodies(items);
  double alone = 0, busy = 0;
  for (int half = 0; half < 2; ++half) {
    alone += SalesPerSecond(port, bodies, seconds, 0, 0) / 2;
    busy += SalesPerSecond(port, bodies, seconds, 4, 1) / 2;
  }
  const double ratio = alone > 0 ? busy / alone : 0;
  Figure(Fmt("FIGURE H2 sales by 4 clients: alone %.0f per second; while 4 clients poll the state document and one "
             "previews a week's sales report %.0f per second; ratio %.2f (target >= 0.80) %s",
             alone, busy, ratio, Verdict(ratio >= 0.8)));

  // The first sale after each other kind of write, against a sale after a
  // sale. The status alternates so that every change is a real write.
  struct TWrite {
    const char* name;
    std::string target;
    std::vector<std::string> bodies;
  } writes[] = {
      {"a status change", "/api/delivery-status",
       {"{\"id\":1,\"status\":\"Delivered\"}", "{\"id\":1,\"status\":\"Dispatched\"}"}},
      {"a refill batch", "/api/refill-batch",
       {"{\"cylinder_id\":1,\"qty\":1,\"unit_cost\":1,\"source_mode\":\"new_purchase\"}"}},
  };
  for (const TWrite& write : writes) {
    std::vector<double> after_write, after_sale;
    for (int i = 0; i < 60; ++i) {
      Ask(port, "POST", write.target, write.bodies[i % write.bodies.size()]);
      after_write.push_back(TimeAsk(port, "POST", "/api/delivery", bodies[i % bodies.size()]));
      after_sale.push_back(TimeAsk(port, "POST", "/api/delivery", bodies[(i + 1) % bodies.size()]));
    }
    TStats w = Percentiles(after_write), s = Percentiles(after_sale);
    Figure(Fmt("FIGURE H6 first sale after %s: p50 %.2f ms, p99 %.2f ms (target <= 2 ms) %s; a sale after a sale "
               "p50 %.2f ms",
               write.name, w.p50, w.p99, Verdict(w.p50 <= 2), s.p50));
  }
}

// --- H7 and H8: what the screens read instead of the state document -------

// H7: what every open screen reloads after a sale. The sale has changed
// it, so each answer is a whole document, never a 304.
void MeasureDashboard(int port, const std::string& db_file, int items) {
  TRawReader raw(db_file);
  const std::vector<sqlite3_stmt*> statements = StateStatements(raw, false);
  const std::vector<std::string> bodies = SaleBodies(items);
  std::vector<double> http, base;
  size_t bytes = 0;
  for (int i = 0; i < 43; ++i) {
    Ask(port, "POST", "/api/delivery", bodies[i % bodies.size()]);
    auto t0 = TBenchClock::now();
    TLoopbackAnswer a = Ask(port, "GET", "/api/dashboard");
    const double ms = MsSince(t0);
    if (a.status != 200) throw std::runtime_error("the dashboard after a sale answered " + std::to_string(a.status));
    bytes = a.body_bytes;
    auto t1 = TBenchClock::now();
    for (sqlite3_stmt* st : statements) DrainRows(st);
    const double raw_ms = MsSince(t1);
    if (i >= 3) {
      http.push_back(ms);
      base.push_back(raw_ms);
    }
  }
  TStats h = Percentiles(http), r = Percentiles(base);
  const double ratio = r.p50 > 0 ? h.p50 / r.p50 : 0;
  Figure(Fmt("FIGURE H7a dashboard refresh after a sale, GET /api/dashboard (%zu KiB): p50 %.1f ms, p99 %.1f ms "
             "(target p50 <= 50 ms) %s; raw SQLite of its queries p50 %.1f ms",
             bytes / 1024, h.p50, h.p99, Verdict(h.p50 <= 50), r.p50));
  Figure(Fmt("FIGURE H7b dashboard refresh after a sale against the raw SQLite of its queries: ratio %.2f "
             "(target <= 2.00) %s",
             ratio, Verdict(ratio <= 2)));
}

std::string QueryEncode(const std::string& text) {
  std::string out;
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.') out += static_cast<char>(ch);
    else out += Fmt("%%%02X", ch);
  }
  return out;
}

void BindNamed(sqlite3_stmt* st, const char* name, const std::string& text) {
  if (const int at = sqlite3_bind_parameter_index(st, name)) sqlite3_bind_text(st, at, text.c_str(), -1, SQLITE_TRANSIENT);
}

void BindNamed(sqlite3_stmt* st, const char* name, int64_t value) {
  if (const int at = sqlite3_bind_parameter_index(st, name)) sqlite3_bind_int64(st, at, value);
}

// H8: ledger pages and searches, each beside the same statements run raw.
void MeasureLedger(int port, const std::string& db_file) {
  TRawReader raw(db_file);
  // A customer from the middle of the ledger: a phone, a whole name (a few
  // hundred lines) and a first name (thousands).
  sqlite3_stmt* who = raw.Prepare("SELECT customer_name, customer_phone FROM empties_ledger ORDER BY id LIMIT 1 OFFSET "
                                  "(SELECT COUNT(*) / 2 FROM empties_ledger);");
  if (sqlite3_step(who) != SQLITE_ROW) throw std::runtime_error("the ledger is empty");
  const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(who, 0));
  const std::string phone = reinterpret_cast<const char*>(sqlite3_column_text(who, 1));
  sqlite3_reset(who);
  const long long lines = raw.Int("SELECT COUNT(*) FROM empties_ledger;");
  auto ask = [](std::string search, std::string sort, int64_t page) {
    TLedgerPageRequest r;
    r.search = std::move(search);
    r.sort = std::move(sort);
    r.page = page;
    return r;
  };
  struct TCase {
    const char* what;
    TLedgerPageRequest request;
  } cases[] = {
      {"first page, most owed first", ask("", "owed", 1)},
      {"page 1,000 by name", ask("", "name", 1000)},
      {"page 500 by largest deposit", ask("", "deposit", 500)},
      {"search by phone", ask(phone, "owed", 1)},
      {"search by whole name", ask(name.substr(0, name.find(',')), "owed", 1)},
      {"search by first name", ask(name.substr(0, name.find(' ')), "owed", 1)},
  };
  char letter = 'a';
  for (const TCase& c : cases) {
    const TLedgerPageRequest& q = c.request;
    const std::string target = "/api/ledger?q=" + QueryEncode(q.search) + "&page=" + std::to_string(q.page) +
                               "&size=" + std::to_string(q.size) + "&sort=" + q.sort;
    const TLedgerSearchPatterns patterns = LedgerSearchPatterns(q.search);
    const TLedgerPageQueries texts = LedgerPageQueries(q);
    long long matching = lines;
    if (!q.search.empty()) {
      sqlite3_stmt* count = raw.Prepare(texts.count);
      BindNamed(count, ":name", patterns.name);
      BindNamed(count, ":phone", patterns.phone);
      matching = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
      sqlite3_reset(count);
    }
    sqlite3_stmt* totals = raw.Prepare(texts.totals);
    sqlite3_stmt* rows = raw.Prepare(texts.page);
    BindNamed(rows, ":name", patterns.name);
    BindNamed(rows, ":phone", patterns.phone);
    BindNamed(rows, ":size", q.size);
    BindNamed(rows, ":skip", (q.page - 1) * q.size);
    // The engine reads the whole ledger's totals once per change of the
    // file: each round changes the file first (an order's status, back and
    // forth), asks for the page (totals and page read) and asks again (the
    // page alone); the raw side runs the totals and the page.
    std::vector<double> fresh, again, base;
    for (int i = 0; i < 23; ++i) {
      Ask(port, "POST", "/api/delivery-status",
          i % 2 ? "{\"id\":1,\"status\":\"Delivered\"}" : "{\"id\":1,\"status\":\"Dispatched\"}");
      const double first_ms = TimeAsk(port, "GET", target);
      const double again_ms = TimeAsk(port, "GET", target);
      auto t0 = TBenchClock::now();
      DrainRows(totals);
      DrainRows(rows);
      const double raw_ms = MsSince(t0);
      if (i >= 3) {
        fresh.push_back(first_ms);
        again.push_back(again_ms);
        base.push_back(raw_ms);
      }
    }
    TStats h = Percentiles(fresh), a = Percentiles(again), r = Percentiles(base);
    const double ratio = r.p50 > 0 ? h.p50 / r.p50 : 0;
    Figure(Fmt("FIGURE H8%c GET /api/ledger, %s (%lld of %lld lines): just after a change p50 %.2f ms, p99 %.2f ms "
               "(target p50 <= 20 ms) %s; asked again p50 %.2f ms (target <= 20 ms) %s; raw SQLite of its queries "
               "p50 %.2f ms, ratio %.2f (target <= 2.00) %s",
               letter++, c.what, matching, lines, h.p50, h.p99, Verdict(h.p50 <= 20), a.p50, Verdict(a.p50 <= 20),
               r.p50, ratio, Verdict(ratio <= 2)));
  }
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  std::string source_db, app_dir = TOVANI_APP_DIR;
  double seconds = 5;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--db=", 5)) source_db = argv[i] + 5;
    else if (!std::strncmp(argv[i], "--app=", 6)) app_dir = argv[i] + 6;
    else if (!std::strncmp(argv[i], "--seconds=", 10)) seconds = std::atof(argv[i] + 10);
    else if (!std::strncmp(argv[i], "--only=", 7)) only = argv[i] + 7;
  }
  if (source_db.empty()) {
    std::fprintf(stderr, "usage: %s --db=FILE [--app=DIR] [--seconds=N]\n", argv[0]);
    return 2;
  }
  return RunInWorkFolder("history_bench", app_dir, source_db, [&](const TBenchFolders& f) {
    TEngineProcess engine(f.app);
    engine.Start(600000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TRawReader raw(f.db_file);
    std::printf("history: %lld orders, %lld ledger lines\n", raw.Int("SELECT COUNT(*) FROM deliveries;"),
                raw.Int("SELECT COUNT(*) FROM empties_ledger;"));
    auto wanted = [&](const char* figure) { return only.empty() || only.find(figure) != std::string::npos; };
    if (wanted("H1")) MeasureState(engine.Port(), engine.Pid(), f.db_file);
    if (wanted("H3")) MeasureDayReport(engine.Port(), f.db_file);
    if (wanted("H4") || wanted("H5")) MeasureExports(engine.Port(), engine.Pid(), f.db_file, f.work + "/sqlite3_export.csv");
    const int items = static_cast<int>(raw.Int("SELECT MAX(id) FROM cylinders;"));
    if (wanted("H8")) MeasureLedger(engine.Port(), f.db_file);
    if (wanted("H7")) {
      StockUp(engine.Port(), items);
      MeasureDashboard(engine.Port(), f.db_file, items);
    }
    if (wanted("H2") || wanted("H6")) MeasureSales(engine.Port(), items, seconds);
    engine.Signal(SIGTERM);
    if (engine.Wait(120000) != 0) throw std::runtime_error("the engine did not stop cleanly on SIGTERM");
  });
}
