// Figures S1 to S3: a sale of four lines against one single-line order, in
// process and over loopback HTTP, and what the once-only check of an M-Pesa
// code adds at a depot's whole history.
//   sale_bench --db=FILE [--history-db=FILE] [--app=DIR] [--rounds=N]
// S1 and S2 run on a copy of --db (the large benchmark database), S3 on a
// copy of --history-db (a million orders) when it is given. Each pair is
// measured in alternating calls, so both sides meet the same file and the
// same machine; a figure is the ratio of the medians.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/harness/bench_db.h"
#include "bench/harness/bench_report.h"
#include "bench/harness/engine_process.h"
#include "bench/harness/loopback_http.h"
#include "base/clock.h"
#include "base/json.h"
#include "depot/gas_water_db.h"

namespace tovani::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSkus[] = {"SB-GAS13", "SB-GAS6", "SB-W20", "SB-REG"};

// Four items with stock that no run can exhaust; their ids.
std::vector<int32_t> AddBenchItems(TGasWaterDB& db) {
  std::vector<int32_t> ids;
  for (const char* sku : kSkus) ids.push_back(AddBenchItem(db, sku));
  return ids;
}

TDeliveryRequest CounterOrder(int32_t item) {
  TDeliveryRequest o;
  o.customer_name = "Bench Customer";
  o.customer_phone = "0711999000";
  o.cylinder_id = item;
  o.payment_method = "Cash";
  o.empties_returned = 1;
  return o;
}

TSaleRequest FourLines(const std::vector<int32_t>& items) {
  TSaleRequest s;
  s.head = CounterOrder(items[0]);
  for (int32_t id : items) s.lines.push_back({.cylinder_id = id, .qty = 1, .empties_returned = 1});
  s.cash_tendered = 20000;
  s.tendered_given = true;
  s.workstation = "Bench Till";
  return s;
}

double Median(std::vector<double> v) { return Percentiles(std::move(v)).p50; }

void MeasureInProcess(const std::string& db_file, int rounds) {
  TGasWaterDB db(db_file, false);
  const std::vector<int32_t> items = AddBenchItems(db);
  const TSaleRequest sale = FourLines(items);
  std::vector<double> one, four;
  std::string error;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = TBenchClock::now();
    TDeliveryResult d;
    if (!db.CreateDelivery(CounterOrder(items[i % 4]), d, error)) throw std::runtime_error(error);
    one.push_back(MsSince(t0));
    t0 = TBenchClock::now();
    TSaleResult s;
    if (!db.CreateSale(sale, s, error)) throw std::runtime_error(error);
    four.push_back(MsSince(t0));
  }
  const double ratio = Median(four) / Median(one);
  Figure(Fmt("FIGURE S1 in-process: four-line sale %.3f ms, single-line order %.3f ms (baseline), ratio %.2f "
             "(target <= 1.5): %s",
             Median(four), Median(one), ratio, Verdict(ratio <= 1.5)));
}

void MeasureHttp(const std::string& folder, const std::string& db_file, int rounds) {
  std::vector<int32_t> items;
  {
    TGasWaterDB db(db_file, false);
    items = AddBenchItems(db);
  }
  TEngineProcess engine(folder);
  engine.Start();
  TJson one = {{"customer_name", "Bench Customer"}, {"customer_phone", "0711999000"},
               {"payment_method", "Cash"}, {"cylinder_id", items[0]}, {"qty", 1}};
  TJson four = {{"customer_name", "Bench Customer"}, {"customer_phone", "0711999000"}, {"payment_method", "Cash"},
                {"cash_tendered", 20000}, {"workstation", "Bench Till"}, {"lines", TJson::array()}};
  for (int32_t id : items) four["lines"].push_back({{"cylinder_id", id}, {"qty", 1}});
  const std::string one_request = RequestText("POST", "/api/delivery", one.dump());
  const std::string four_request = RequestText("POST", "/api/sale", four.dump());
  std::vector<double> one_ms, four_ms;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = TBenchClock::now();
    if (Exchange(engine.Port(), one_request).status != 200) throw std::runtime_error("POST /api/delivery failed");
    one_ms.push_back(MsSince(t0));
    t0 = TBenchClock::now();
    if (Exchange(engine.Port(), four_request).status != 200) throw std::runtime_error("POST /api/sale failed");
    four_ms.push_back(MsSince(t0));
  }
  engine.Signal(SIGTERM);
  engine.Wait(60000);
  const double ratio = Median(four_ms) / Median(one_ms);
  Figure(Fmt("FIGURE S2 over HTTP: POST /api/sale of four lines %.3f ms, POST /api/delivery %.3f ms (baseline), "
             "ratio %.2f (target <= 1.5): %s",
             Median(four_ms), Median(one_ms), ratio, Verdict(ratio <= 1.5)));
}

// Two refusals that run the same checks up to the code: one stops at a code
// of the wrong form, the other goes on to look the code up and finds it on
// an order of the history. Their difference is the look-up.
void MeasureCodeCheck(const std::string& history_file, int rounds) {
  auto t_open = TBenchClock::now();
  TGasWaterDB db(history_file, false);
  const double open_ms = MsSince(t_open);  // builds the code index when the file is from before it
  std::string used;
  {
    TStatement st = db.Prepare("SELECT mpesa_ref, COUNT(*) FROM deliveries WHERE mpesa_ref <> '' AND id > "
                               "(SELECT MAX(id) FROM deliveries) / 2 LIMIT 1;");
    if (!st.Step() || st.Text(0).size() != 10) throw std::runtime_error("the history has no M-Pesa codes");
    used = st.Text(0);
    std::printf("code looked up: %s (an order in the second half of the history)\n", used.c_str());
  }
  const std::vector<int32_t> items = AddBenchItems(db);
  TSaleRequest sale;
  sale.head = CounterOrder(items[0]);
  sale.head.payment_method = "M-Pesa";
  sale.lines.push_back({.cylinder_id = items[0], .qty = 1});
  TSaleRequest malformed = sale, reused = sale;
  malformed.head.mpesa_ref = "SHORT";
  reused.head.mpesa_ref = used;
  std::vector<double> base, check;
  std::string error;
  for (int i = 0; i < rounds; ++i) {
    TSaleResult out;
    auto t0 = TBenchClock::now();
    if (db.CreateSale(malformed, out, error)) throw std::runtime_error("a malformed code was accepted");
    base.push_back(MsSince(t0));
    t0 = TBenchClock::now();
    if (db.CreateSale(reused, out, error) || out.reused.order_no.empty())
      throw std::runtime_error("the reused code was not found: " + error);
    check.push_back(MsSince(t0));
  }
  const double added = Median(check) - Median(base);
  Figure(Fmt("FIGURE S3 once-only M-Pesa code check at a million orders: adds %.4f ms to a sale (refusal with "
             "the look-up %.4f ms, without %.4f ms baseline) (target <= 0.1 ms): %s; opening the file took %.0f ms",
             added, Median(check), Median(base), Verdict(added <= 0.1), open_ms));
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  std::string source_db, history_db, app_dir = TOVANI_APP_DIR;
  int rounds = 2000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--db=", 5)) source_db = argv[i] + 5;
    else if (!std::strncmp(argv[i], "--history-db=", 13)) history_db = argv[i] + 13;
    else if (!std::strncmp(argv[i], "--app=", 6)) app_dir = argv[i] + 6;
    else if (!std::strncmp(argv[i], "--rounds=", 9)) rounds = std::max(10, std::atoi(argv[i] + 9));
  }
  if (source_db.empty()) {
    std::fprintf(stderr, "usage: %s --db=FILE [--history-db=FILE] [--app=DIR] [--rounds=N]\n", argv[0]);
    return 2;
  }
  int rc = RunInWorkFolder("sale_bench", app_dir, source_db, [&](const TBenchFolders& f) {
    const std::string scratch = f.work + "/in_process.sqlite3";
    fs::copy_file(f.db_file, scratch);
    MeasureInProcess(scratch, rounds);
    fs::remove(scratch);
    MeasureHttp(f.app, f.db_file, rounds);
  });
  if (rc != 0 || history_db.empty()) return rc;
  return RunInWorkFolder("sale_bench", app_dir, history_db,
                         [&](const TBenchFolders& f) { MeasureCodeCheck(f.db_file, rounds * 5); });
}
