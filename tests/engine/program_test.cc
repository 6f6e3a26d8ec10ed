// Start-up helpers of the engine process: the headless switches, the port in
// a URL and the search for the port the server ended up on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/program.h"
#include "engine_fixture.h"

namespace tovani {
namespace {

using testing::FreePortRange;
using testing::TPortHolder;

TEST(EngineProgramTest, PortFromUrl) {
  struct TCase {
    const char* url;
    int want;
  } cases[] = {
      {"http://127.0.0.1:19028/", 19028},
      {"http://127.0.0.1/", 19000},
      {"http://127.0.0.1", 19000},
      {"http://127.0.0.1:0/", 19000},
      {"http://127.0.0.1:70000/", 19000},
      {"http://127.0.0.1:65535/", 65535},
      {"http://127.0.0.1:1/", 1},
      {"http://127.0.0.1:abc/", 19000},
      {"http://127.0.0.1:/", 19000},
      {"http://127.0.0.1: 19031 /", 19031},
      {"127.0.0.1:19030", 19030},
      {"http://127.0.0.1:19029/receipt:7", 19029},
      {"", 19000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(PortFromUrl(c.url, 19000), c.want);
  }
}

// Sets TOVANI_HEADLESS for one test and puts the old value back.
class EngineHeadlessTest : public ::testing::Test {
 protected:
  EngineHeadlessTest() {
    if (const char* v = std::getenv("TOVANI_HEADLESS")) saved_ = v;
  }
  ~EngineHeadlessTest() override {
    if (saved_)
      setenv("TOVANI_HEADLESS", saved_->c_str(), 1);
    else
      unsetenv("TOVANI_HEADLESS");
  }
  static void SetEnv(const char* value) {
    if (value)
      setenv("TOVANI_HEADLESS", value, 1);
    else
      unsetenv("TOVANI_HEADLESS");
  }

  std::optional<std::string> saved_;
};

TEST_F(EngineHeadlessTest, SwitchesAndEnvironment) {
  struct TCase {
    std::vector<std::string> args;
    const char* env;  // nullptr: not set
    bool want;
  } cases[] = {
      {{"--HEADLESS"}, nullptr, true},
      {{" --server-only "}, nullptr, true},
      {{"--Headless-Server"}, nullptr, true},
      {{"\t--headless\n"}, nullptr, true},
      {{"--verbose", "--headless"}, nullptr, true},
      {{"--headles"}, nullptr, false},
      {{"headless"}, nullptr, false},
      {{"--headless=1"}, nullptr, false},
      {{}, nullptr, false},
      {{}, "1", true},
      {{}, " 1", false},
      {{}, "1 ", false},
      {{}, "true", false},
      {{}, "0", false},
      {{}, "", false},
      {{"--headless"}, "0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.args.empty() ? std::string("(no args)") : c.args.back()) + " env=" +
                 (c.env ? c.env : "(unset)"));
    SetEnv(c.env);
    EXPECT_EQ(IsHeadlessRequested(c.args), c.want);
  }
}

std::string UrlOn(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

TEST(EngineProgramTest, WaitForLocalServerWaitsForItsOwnPortOnly) {
  int base = FreePortRange(17);
  ASSERT_NE(base, 0);
  {
    // Another engine on the next port: never taken for ours.
    TPortHolder other(base + 1);
    ASSERT_TRUE(other.Holding());
    std::string url = UrlOn(base);
    EXPECT_EQ(WaitForLocalServer(url, 200), url);
  }
  {
    TPortHolder ours(base + 3);
    ASSERT_TRUE(ours.Holding());
    // The URL is rebuilt in the engine's own form, whatever the caller gave.
    EXPECT_EQ(WaitForLocalServer("http://127.0.0.1:" + std::to_string(base + 3) + "/x?y", 2000), UrlOn(base + 3));
  }
}

TEST(EngineProgramTest, WaitForLocalServerGivesUrlUnchangedWhenNothingAnswers) {
  int base = FreePortRange(17);
  ASSERT_NE(base, 0);
  TPortHolder beyond(base + 1);  // a neighbour is not searched
  ASSERT_TRUE(beyond.Holding());
  std::string url = "http://127.0.0.1:" + std::to_string(base) + "/index.html";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForLocalServer(url, 200), url);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(150));
  EXPECT_LT(took, std::chrono::seconds(3));
}

}  // namespace
}  // namespace tovani
