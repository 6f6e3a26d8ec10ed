// The order in which HandleDepotRequest offers a request: the suite's
// static assets and /api/tovani/ first, then the interface page and font,
// and only then, under the depot lock, the depot routes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "depot/depot_fixture.h"
#include "engine_fixture.h"

namespace tovani {
namespace {

using testing::THttpResult;
using testing::WriteFile;

constexpr const char* kNotAvailable = R"({"ok":false,"error":"Requested action is not available."})";

class EngineRequestOrderTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override { StartServer(); }

  static void ExpectSuiteHeaders(const THttpResult& r) {
    EXPECT_EQ(r.headers.at("cache-control"), "no-cache");
    EXPECT_EQ(r.headers.at("connection"), "close");
  }
};

TEST_F(EngineRequestOrderTest, SuiteAssetsWhenNoFilesExist) {
  THttpResult icon = Get("/favicon.ico");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.headers["content-type"], "image/svg+xml");
  ExpectSuiteHeaders(icon);
  EXPECT_EQ(icon.body.rfind(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)", 0), 0u) << icon.body;
  EXPECT_NE(icon.body.find(R"(fill="#047857")"), std::string::npos);
  EXPECT_NE(icon.body.find(">T</text></svg>"), std::string::npos);

  THttpResult png = Get("/app-icon.png");
  EXPECT_EQ(png.status, 404);
  EXPECT_EQ(png.headers["content-type"], "text/plain");
  EXPECT_EQ(png.body, "");

  struct TCase {
    const char* target;
    const char* content_type;
    const char* body;
  } texts[] = {
      {"/tovani-shell.js", "application/javascript; charset=utf-8", "/* tovani-shell not found */"},
      {"/tovani-mobile-first.css", "text/css; charset=utf-8", "/* tovani-mobile-first.css not found */"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.target);
    THttpResult r = Get(c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], c.content_type);
    ExpectSuiteHeaders(r);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST_F(EngineRequestOrderTest, SuiteAssetsFromFiles) {
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\0", 18);
  WriteFile(AppPath() / "ui" / "app-icon.png", png);
  // Only beside the application folder: found through ../common.
  WriteFile(dir_.Path() / "common" / "tovani-shell.js", "var a = 1;\nvar b = 2;");
  // In both places: the ui folder wins.
  WriteFile(dir_.Path() / "common" / "tovani-mobile-first.css", "body{color:red}\n");
  WriteFile(AppPath() / "ui" / "tovani-mobile-first.css", "body{}\r\n.a{}\n");

  for (const char* target : {"/favicon.ico", "/app-icon.png"}) {
    SCOPED_TRACE(target);
    THttpResult r = Get(target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "image/png");
    EXPECT_TRUE(r.body == png) << "image bytes changed";
  }
  // Text assets come back line by line, each line ending in CR LF.
  EXPECT_EQ(Get("/tovani-shell.js").body, "var a = 1;\r\nvar b = 2;\r\n");
  EXPECT_EQ(Get("/tovani-mobile-first.css").body, "body{}\r\n.a{}\r\n");
}

TEST_F(EngineRequestOrderTest, SuiteClaimsEveryPathUnderApiTovani) {
  struct TCase {
    const char* method;
    const char* target;
    const char* body;
  } cases[] = {
      {"GET", "/api/tovani/anything", ""},
      {"POST", "/api/tovani/no-such-route", "{not json"},
      {"GET", "/api/tovani/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    THttpResult r = testing::HttpCall(port_, c.method, c.target, c.body);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, kNotAvailable);
    EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
    ExpectSuiteHeaders(r);
  }
}

// While one depot route holds the depot lock (its write waits for another
// SQLite writer), the suite's answers, the interface files and the state
// document (read from what was committed) still come at once, and a second
// depot write waits for the lock.
TEST_F(EngineRequestOrderTest, OnlyDepotWritesWaitForTheDepotLock) {
  WriteFile(AppPath() / "ui" / "index.html", "<!doctype html>");
  testing::TRawConnection other(DbPath());
  other.Exec("BEGIN IMMEDIATE;");
  auto writer = std::async(std::launch::async, [this] {
    return Post("/api/cylinder", R"({"sku":"W-20","brand_name":"Aqua 20L","category":"Water 20L","full_stock":4})");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_EQ(writer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the write did not wait for the other writer";

  for (const char* target : {"/api/tovani/info-x", "/favicon.ico", "/tovani-shell.js", "/", "/api/state"}) {
    SCOPED_TRACE(target);
    auto started = std::chrono::steady_clock::now();
    THttpResult r = Get(target);
    EXPECT_NE(r.status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  }
  // The state document reads what was committed, beside the waiting write.
  EXPECT_EQ(Get("/api/state").body.find("\"Aqua 20L\""), std::string::npos);
  auto second = std::async(std::launch::async, [this] { return Post("/api/rider", R"({"full_name":"Otieno"})"); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "a second depot write ran while another depot route held the lock";

  other.Exec("COMMIT;");
  THttpResult saved = writer.get();
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, R"({"ok":true,"id":1})");
  EXPECT_EQ(second.get().status, 200);
  THttpResult after = Get("/api/state");
  EXPECT_EQ(after.status, 200);
  EXPECT_NE(after.body.find("\"Aqua 20L\""), std::string::npos);
}

}  // namespace
}  // namespace tovani
