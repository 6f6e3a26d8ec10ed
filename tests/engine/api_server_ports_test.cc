// The server thread's port search: the configured port when free, the next
// one up for every port another program holds, and a quiet end when all
// sixteen are taken.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "engine_fixture.h"

namespace tovani {
namespace {

using testing::FreePortRange;
using testing::TPortHolder;
using testing::WaitUntilOpen;

class EnginePortsTest : public testing::TEngineServerTest {};

TEST_F(EnginePortsTest, ServesOnFirstPortNotHeldByAnotherProgram) {
  for (int held : {0, 1, 2}) {
    SCOPED_TRACE(held);
    int base = FreePortRange(16);
    ASSERT_NE(base, 0);
    std::vector<std::unique_ptr<TPortHolder>> holders;
    for (int i = 0; i < held; ++i) {
      holders.push_back(std::make_unique<TPortHolder>(base + i));
      ASSERT_TRUE(holders.back()->Holding());
    }
    TEngineApp& api = StartServerAt(base);
    ASSERT_TRUE(WaitUntilOpen(base + held));
    EXPECT_EQ(api.Port(), base + held);
    auto r = testing::HttpCall(base + held, "GET", "/api/state");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.rfind("{ \"ok\" : true", 0), 0u) << r.body.substr(0, 80);
    api.Stop();
    EXPECT_FALSE(IsLocalPortOpen(static_cast<uint16_t>(base + held)));
    api_.reset();
  }
}

TEST_F(EnginePortsTest, EndsQuietlyWhenAllSixteenPortsAreHeld) {
  int base = FreePortRange(17);
  ASSERT_NE(base, 0);
  std::vector<std::unique_ptr<TPortHolder>> holders;
  for (int i = 0; i < 16; ++i) {
    holders.push_back(std::make_unique<TPortHolder>(base + i));
    ASSERT_TRUE(holders.back()->Holding()) << base + i;
  }
  TEngineApp& api = StartServerAt(base);
  auto ended = std::async(std::launch::async, [&api] { api.WaitFor(); });
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the server thread did not end after sixteen failed binds";
  EXPECT_FALSE(api.Serving());
  holders.clear();
  for (int p = base; p <= base + 16; ++p) EXPECT_FALSE(IsLocalPortOpen(static_cast<uint16_t>(p))) << p;
}

// Connection: close makes the server close first, so the port it leaves is
// full of TIME_WAIT connections; a restarted engine must still get it back.
TEST_F(EnginePortsTest, RestartedServerGetsItsPortBack) {
  StartServer();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get("/api/state").status, 200);
  api_->Stop();
  api_.reset();
  TEngineApp& again = StartServerAt(port_);
  bool open = WaitUntilOpen(port_, 5000);
  EXPECT_EQ(again.Port(), port_);
  ASSERT_TRUE(open);
  EXPECT_EQ(Get("/api/state").status, 200);
}

}  // namespace
}  // namespace tovani
