// Figure E1: the counter's sale rate with eTIMS on, KRA's control unit (a
// fake on loopback) taking 300 ms for every answer, against the rate with
// eTIMS off, side by side in one run: two engines in folders of their own,
// sold to in alternating requests, so both meet the same machine.
//   etims_bench [--app=DIR] [--rounds=N] [--offline]
// --offline: the fake never answers, to tell the sale's own share from the
// sender's.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "bench/harness/bench_report.h"
#include "bench/harness/engine_process.h"
#include "bench/harness/loopback_http.h"
#include "tests/support/fake_oscu.h"

namespace tovani::bench {
namespace {

namespace fs = std::filesystem;

// Sends one request and parses the answer; any status but 200 raises std::runtime_error with the
// target, status and body, so a refused setup step ends the run.
TJson Ask(int port, const std::string& method, const std::string& target, const TJson& body) {
  TLoopbackAnswer a = Exchange(port, RequestText(method, target, body.dump()), true);
  if (a.status != 200) throw std::runtime_error(target + " answered " + std::to_string(a.status) + ": " + a.body);
  return TJson::parse(a.body);
}

// A fresh engine with one item; eTIMS on when `etims_url` is given.
int Prepare(TEngineProcess& engine, const std::string& etims_url) {
  // The variable is set or cleared before Start. Clearing it matters because the eTIMS engine is
  // prepared first and would otherwise leave the variable set for the plain one.
  if (etims_url.empty()) ::unsetenv("TOVANI_ETIMS_URL");
  else ::setenv("TOVANI_ETIMS_URL", etims_url.c_str(), 1);
  engine.Start();
  if (!etims_url.empty())
    Ask(engine.Port(), "POST", "/api/etims/settings",
        {{"enabled", true}, {"tin", "P051234567X"}, {"branch_id", "00"}, {"device_serial", "BENCH-1"},
         {"default_tax_type", "B"}, {"fee_tax_type", "B"}});
  // Returns the new item's id from the answer, or 0 when the answer has no "id".
  return Ask(engine.Port(), "POST", "/api/cylinder",
             {{"sku", "EB-GAS13"}, {"brand_name", "Bench Gas 13kg"}, {"category", "LPG 13kg"},
              {"refill_price", 2320}, {"full_stock", 1000000}})
      .value("id", 0);
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani;
  using namespace tovani::bench;
  std::string app_dir = TOVANI_APP_DIR;
  int rounds = 300;
  bool offline = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--app=", 6)) app_dir = argv[i] + 6;
    else if (!std::strncmp(argv[i], "--rounds=", 9)) rounds = std::max(10, std::atoi(argv[i] + 9));
    else if (!std::strcmp(argv[i], "--offline")) offline = true;
  }
  // The process id keeps concurrent runs apart; both engine folders live under this one, which is
  // removed on both exit paths.
  const fs::path work = fs::temp_directory_path() / ("etims_bench_" + std::to_string(::getpid()));
  try {
    testing::TFakeOscu fake;
    fake.SetDelayMs(300);
    if (offline) fake.SetMode(testing::TFakeOscu::TMode::kOffline);
    PrepareAppFolder(app_dir, (work / "on").string());
    PrepareAppFolder(app_dir, (work / "off").string());
    TEngineProcess on((work / "on").string()), off((work / "off").string());
    const int item_on = Prepare(on, fake.Base());
    const int item_off = Prepare(off, "");
    // Each engine's request text is built once, outside the timed loop, so JSON building is in
    // neither rate.
    auto sale = [](int item) {
      return RequestText("POST", "/api/sale",
                         TJson{{"customer_name", "Bench Customer"},
                               {"payment_method", "Cash"},
                               {"cash_tendered", 5000},
                               {"workstation", "Bench Till"},
                               {"lines", {{{"cylinder_id", item}, {"qty", 1}}}}}
                             .dump());
    };
    const std::string sale_on = sale(item_on), sale_off = sale(item_off);
    double ms_on = 0, ms_off = 0;
    // Each round times one eTIMS sale and then one plain sale, so changes in machine load fall on
    // both sums alike.
    for (int i = 0; i < rounds; ++i) {
      auto t0 = TBenchClock::now();
      if (Exchange(on.Port(), sale_on).status != 200) throw std::runtime_error("a sale failed with eTIMS on");
      ms_on += MsSince(t0);
      t0 = TBenchClock::now();
      if (Exchange(off.Port(), sale_off).status != 200) throw std::runtime_error("a sale failed with eTIMS off");
      ms_off += MsSince(t0);
    }
    // Sales per second from summed milliseconds: 300 rounds in 15000 ms give 300 / 15 = 20
    // sales/s.
    const double rate_on = rounds / (ms_on / 1000), rate_off = rounds / (ms_off / 1000);
    // Read only after all timed sales are done.
    const TJson q = Ask(on.Port(), "GET", "/api/etims/queue", TJson());
    std::printf("eTIMS queue after the run: %d accepted, %d pending (KRA answering after 300 ms each)\n",
                q.value("accepted", 0), q.value("pending", 0));
    // Passes when the eTIMS rate is at least 90% of the plain rate: 18.0 against 20.0 gives 0.90,
    // a pass.
    Figure(Fmt("FIGURE E1 counter sales with eTIMS on (KRA answering after 300 ms): %.1f sales/s, with eTIMS off "
               "%.1f sales/s (baseline), ratio %.2f (target >= 0.90): %s",
               rate_on, rate_off, rate_on / rate_off, Verdict(rate_on / rate_off >= 0.9)));
    // Both engines get SIGTERM before either is waited on.
    on.Signal(SIGTERM);
    off.Signal(SIGTERM);
    on.Wait(60000);
    off.Wait(60000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "etims_bench: %s\n", e.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
