// The eTIMS sender survives SIGKILL: the built engine sells while its
// sender is sending to a slow fake control unit, is killed in the middle
// of it, restarted on the same files, and in the end every sale it made is
// at the fake exactly once, numbered in order, none lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/json.h"
#include "bench/harness/engine_process.h"
#include "support/fake_oscu.h"
#include "support/test_support.h"

namespace tovani::testing {
namespace {

TJson Call(int port, const std::string& method, const std::string& target, const TJson& body = TJson()) {
  THttpResult r = HttpCall(port, method, target, body.is_null() ? "" : body.dump());
  EXPECT_EQ(r.status, 200) << target << " -> " << r.body;
  return TJson::parse(r.body, nullptr, false);
}

TEST(EtimsCrashSafety, KillingTheEngineWhileSendingLosesAndDuplicatesNothing) {
  TFakeOscu fake;
  fake.SetDelayMs(40);  // each answer takes a while: a kill lands in the middle of calls
  ::setenv("TOVANI_ETIMS_URL", fake.Base().c_str(), 1);
  TTempDir tmp;
  const std::string folder = (tmp.Path() / "app").string();
  bench::PrepareAppFolder(TOVANI_APP_DIR, folder);
  bench::TEngineProcess engine(folder);
  engine.Start();
  Call(engine.Port(), "POST", "/api/etims/settings",
       {{"enabled", true}, {"tin", "P051234567X"}, {"branch_id", "00"}, {"device_serial", "DVC-1"},
        {"default_tax_type", "B"}, {"fee_tax_type", "B"}});
  const int gas = Call(engine.Port(), "POST", "/api/cylinder",
                       {{"sku", "GAS13"}, {"brand_name", "K-Gas 13kg"}, {"category", "LPG 13kg"},
                        {"refill_price", 2320}, {"full_stock", 100000}})
                      .value("id", 0);

  int confirmed = 0;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (!engine.Running()) engine.Start();
    const int port = engine.Port();
    for (int i = 0; i < 25; ++i) {
      THttpResult r = HttpCall(port, "POST", "/api/sale",
                               TJson{{"customer_name", "Walk-in"},
                                     {"payment_method", "Cash"},
                                     {"lines", {{{"cylinder_id", gas}, {"qty", 1}}}}}
                                   .dump());
      if (r.status == 200) ++confirmed;
    }
    // Kill once the sender is on its way through this round's sales.
    const size_t before = fake.Sales().size();
    for (int i = 0; i < 2000 && fake.SaleCalls() <= static_cast<int>(before) + 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(15 * round));
    engine.Signal(SIGKILL);
    const int status = engine.Wait(30000);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
  }

  fake.SetDelayMs(0);
  engine.Start();
  TJson q;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    q = Call(engine.Port(), "GET", "/api/etims/queue");
    if (q.value("pending", 1) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(q.value("pending", -1), 0) << q.dump();
  EXPECT_EQ(q.value("refused", -1), 0) << q.dump();
  const int accepted = q.value("accepted", 0);
  EXPECT_GE(accepted, confirmed);  // a sale committed as the kill came may have had no answer
  EXPECT_EQ(accepted, 100);        // the requests all got through: the kills came after them

  const std::vector<TJson> sales = fake.Sales();
  ASSERT_EQ(static_cast<int>(sales.size()), accepted) << "lost or duplicated at KRA";
  for (int i = 0; i < accepted; ++i) ASSERT_EQ(sales[i]["invcNo"], i + 1) << "out of order or twice";
  EXPECT_TRUE(fake.Faults().empty()) << ::testing::PrintToString(fake.Faults());
  std::printf("%d sales, %d sale calls at the fake, %d answered as already held\n", accepted, fake.SaleCalls(),
              fake.DuplicatesAnswered());
  engine.Signal(SIGTERM);
  engine.Wait(60000);
}

}  // namespace
}  // namespace tovani::testing
