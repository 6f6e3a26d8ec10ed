// The suite runtime over real HTTP: its route table, the ping and info
// documents, notifications, and the door in front of every /api/ path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/digest.h"
#include "base/json.h"
#include "engine/engine_fixture.h"
#include "suite/identity.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

using testing::HttpCallWithHeaders;
using testing::THttpResult;

constexpr const char* kNotAvailable = R"({"ok":false,"error":"Requested action is not available."})";

class SuiteRoutesTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override { StartServer(); }

  TJson Json(const THttpResult& r) {
    EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=utf-8");
    return TJson::parse(r.body);
  }
  std::string DataFile(const char* name) { return (AppPath() / "data" / name).string(); }
};

// Routes whose owner is not on this engine yet answer like unknown paths;
// a depot path is not claimed and reaches the depot router.
TEST_F(SuiteRoutesTest, UnbuiltAndUnknownRoutesAnswer404) {
  struct {
    const char* method;
    const char* target;
  } cases[] = {{"GET", "/api/tovani/rbac/login"},   {"GET", "/api/tovani/sync/import"},
               {"PUT", "/api/tovani/customers"},     {"PUT", "/api/tovani/notify"},
               {"GET", "/api/tovani/notify"},        {"POST", "/api/tovani/info"},
               {"GET", "/api/tovani/sync/ping/x"}};
  for (const auto& c : cases) {
    THttpResult r = testing::HttpCall(port_, c.method, c.target, "{}");
    EXPECT_EQ(r.status, 404) << c.method << " " << c.target;
    EXPECT_EQ(r.body, kNotAvailable);
  }
  EXPECT_EQ(Get("/api/state").status, 200);
}

TEST_F(SuiteRoutesTest, PingNamesThePortActuallyServed) {
  // Another engine holds the configured port, so this one moved up.
  api_.reset();
  int base = testing::FreePortRange(2);
  testing::TPortHolder holder(base);
  StartServerAt(base);
  ASSERT_TRUE(testing::WaitUntilOpen(base + 1));
  THttpResult r = testing::HttpCall(base + 1, "GET", "/api/tovani/sync/ping");
  ASSERT_EQ(r.status, 200);
  TJson ping = Json(r);
  EXPECT_EQ(r.body, "{\"ok\":true,\"appSlug\":\"tovani-gas-water\",\"appName\":\"Tovani Gas: LPG & Water\","
                    "\"version\":\"1.2.0\",\"machineId\":\"" + api_->Suite().MachineId() +
                        "\",\"port\":" + std::to_string(base + 1) + ",\"lanPhoneURL\":\"http://" +
                        api_->Suite().LanAddress() + ":" + std::to_string(base + 1) + "/\"}");
}

TEST_F(SuiteRoutesTest, MachineIdHashesNamesAndFolder) {
  auto id_for = [this](const std::string& folder) {
    testing::TTestEnv env(folder, &now_);
    env.SetVar("COMPUTERNAME", "DESK-7");
    env.SetVar("HOSTNAME", "");
    env.SetVar("USER", "");
    env.SetVar("USERNAME", "clerk1");
    return ComputeMachineId(env);
  };
  const std::string folder = AppFolder();
  const std::string id = id_for(folder);
  std::string expect = Sha256Hex("TovaniPOS1DESK-7|||clerk1|" + folder).substr(0, 12);
  for (char& c : expect) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(id, "TVM-" + expect);
  EXPECT_EQ(id_for(folder), id) << "stable for one folder";
  EXPECT_NE(id_for(folder + "other/"), id) << "another installation folder";
}

TEST_F(SuiteRoutesTest, LanAddressIsTheFirstPrivateOne) {
  EXPECT_EQ(PickLanAddress({"127.0.0.1", "169.254.1.1", "172.31.0.5", "192.168.1.9"}), "172.31.0.5");
  EXPECT_EQ(PickLanAddress({"127.0.0.1", "169.254.1.1", "8.8.8.8"}), "127.0.0.1");
  EXPECT_EQ(PickLanAddress({}), "127.0.0.1");
  EXPECT_EQ(PickLanAddress({"10.0.0.7"}), "10.0.0.7");
}

TEST_F(SuiteRoutesTest, NotifyStoresNewestFirstCappedAt25) {
  struct {
    const char* body;
    const char* answer;
  } cases[] = {
      // Empty and non-object bodies use the defaults.
      {"", R"({"ok":true,"osDelivered":false,"message":"Notification logged in app alert center."})"},
      {"[1,2]", R"({"ok":true,"osDelivered":false,"message":"Notification logged in app alert center."})"},
      // A blank text stores nothing and still answers.
      {R"({"title":"X","body":"   "})", R"({"ok":true,"osDelivered":false,"message":"Notification logged in app alert center."})"},
  };
  for (const auto& c : cases) {
    THttpResult r = Post("/api/tovani/notify", c.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  TJson list = TJson::parse(std::ifstream(DataFile("tovani_notifications.json")));
  ASSERT_EQ(list.size(), 2u) << "the blank notice was stored";
  EXPECT_EQ(list[0]["title"], "Tovani Gas: LPG & Water");
  EXPECT_EQ(list[0]["body"], "Desktop & mobile notification channel active.");
  EXPECT_EQ(list[0]["kind"], "info");
  EXPECT_EQ(list[0]["createdAt"], "2025-03-07 14:05:09");

  for (int i = 1; i <= 30; ++i)
    Post("/api/tovani/notify", TJson{{"title", "n" + std::to_string(i)}, {"body", "b"}, {"kind", "error"}}.dump());
  list = TJson::parse(std::ifstream(DataFile("tovani_notifications.json")));
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[0]["title"], "n30");
  EXPECT_EQ(list[24]["title"], "n6");
  EXPECT_EQ(env_.Notices().size(), 32u) << "notifications are on: every stored notice is offered to the desktop";
}

TEST_F(SuiteRoutesTest, DesktopNoticeFollowsTheSwitchUnlessForced) {
  env_.SetDesktop(true);
  THttpResult shown = Post("/api/tovani/notify", R"({"title":"O'Brien","body":"Backup done"})");
  EXPECT_EQ(shown.body,
            R"({"ok":true,"osDelivered":true,"message":"Notification logged and dispatched to OS notification center."})");
  testing::WriteFile(AppPath() / "data" / "tovani_integrations.json", R"({"notificationsEnabled":false})");
  EXPECT_EQ(Json(Post("/api/tovani/notify", R"({"body":"quiet"})"))["osDelivered"], false);
  EXPECT_EQ(Json(Post("/api/tovani/notify", R"({"body":"loud","force":true})"))["osDelivered"], true);
  EXPECT_EQ(env_.Notices(), (std::vector<std::string>{"O'Brien|Backup done", "Tovani Gas: LPG & Water|loud"}));
}

TEST_F(SuiteRoutesTest, InfoDocumentMembersInOrder) {
  testing::WriteFile(AppPath() / "data" / "tovani_business.json", R"({"name":"Depot"})");
  testing::WriteFile(AppPath() / "data" / "tovani_tickets.json", "{damaged");
  Post("/api/tovani/notify", R"({"title":"A","body":"B"})");
  THttpResult r = Get("/api/tovani/info");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body.rfind("{ \"ok\" : true", 0), 0u) << "spaced form";
  TJson info = Json(r);
  std::vector<std::string> keys;
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "appSlug", "appName", "version", "platform", "machineId",
                                            "lanPhoneURL", "productPageURL", "update", "integrations",
                                            "businessProfile", "notifications", "hardware", "smsLogs", "tickets"}));
  EXPECT_EQ(info["platform"], "linux64");
  EXPECT_EQ(info["lanPhoneURL"], "http://" + api_->Suite().LanAddress() + ":" + std::to_string(port_) + "/");
  EXPECT_EQ(info["update"], TJson::parse(R"({"status":"up_to_date","currentVersion":"1.2.0",
      "latestVersion":"1.2.0","releaseNotes":"","readyToRestart":false})"));
  EXPECT_EQ(info["businessProfile"]["name"], "Depot");
  EXPECT_EQ(info["notifications"][0]["title"], "A");
  EXPECT_EQ(info["hardware"], TJson::parse(R"({"printers":[],"modems":[]})"));
  EXPECT_EQ(info["smsLogs"], TJson::array());
  EXPECT_EQ(info["tickets"], TJson::array()) << "a damaged file reads as its default";
}

TEST_F(SuiteRoutesTest, VendorBaseFromTheEnvironment) {
  env_.SetVar("TOVANI_API_BASE", "  http://127.0.0.1:9/vendor/ ");
  EXPECT_EQ(Json(Get("/api/tovani/info"))["productPageURL"], "http://127.0.0.1:9/vendor/apps/tovani-gas-water");
}

TEST_F(SuiteRoutesTest, DoorRefusesOtherSitesBeforeAnyRoute) {
  const std::string sale = R"({"customer_name":"X","cylinder_id":1})";
  struct {
    std::vector<std::string> headers;
    const char* method;
    const char* target;
  } refused[] = {
      {{"Host: evil.example:19028"}, "GET", "/api/state"},
      {{"Host: evil.example:19028"}, "GET", "/api/tovani/info"},
      {{"Origin: http://127.0.0.1:8080", "Content-Type: text/plain"}, "POST", "/api/delivery"},
      {{"Sec-Fetch-Site: cross-site"}, "POST", "/api/tovani/notify"},
  };
  for (const auto& c : refused) {
    THttpResult r = HttpCallWithHeaders(port_, c.method, c.target, c.headers, sale);
    EXPECT_EQ(r.status, 403) << c.target << " " << c.headers[0];
    EXPECT_FALSE(Json(r)["error"].get<std::string>().empty());
    EXPECT_EQ(r.headers.count("access-control-allow-origin"), 0u);
  }
  // The interface's own page and assets are not API paths.
  EXPECT_EQ(HttpCallWithHeaders(port_, "GET", "/favicon.ico", {"Host: evil.example"}).status, 200);
  // The same origin, and clients that send none, pass.
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  EXPECT_EQ(HttpCallWithHeaders(port_, "POST", "/api/tovani/notify",
                                {"Host: 127.0.0.1:" + std::to_string(port_), "Origin: " + own}, "{}")
                .status,
            200);
  EXPECT_EQ(Post("/api/tovani/notify", "{}").status, 200);
}

// A GET that acts (records a payment, opens the serial ports) is refused
// from another site as a write is: an image on a web page cannot run it.
// Reading GETs stay loadable from anywhere the door allows.
TEST_F(SuiteRoutesTest, GetsThatActAreRefusedFromOtherSites) {
  const std::string other_site = R"({"ok":false,"error":"Requests from other web sites are not accepted."})";
  for (const char* target : {"/api/tovani/customer-paypal/verify?token=ORDER1",
                             "/api/tovani/customer-paystack/verify?reference=R1", "/api/tovani/hardware/scan"}) {
    for (const char* header : {"Sec-Fetch-Site: cross-site", "Origin: http://evil.example"}) {
      THttpResult r = HttpCallWithHeaders(port_, "GET", target, {header});
      EXPECT_EQ(r.status, 403) << target << " " << header;
      EXPECT_EQ(r.body, other_site);
    }
  }
  EXPECT_EQ(HttpCallWithHeaders(port_, "GET", "/api/tovani/sync/ping", {"Sec-Fetch-Site: cross-site"}).status, 200);
  THttpResult same_site = HttpCallWithHeaders(port_, "GET", "/api/tovani/customer-paypal/verify?token=ORDER1",
                                              {"Sec-Fetch-Site: same-origin"});
  EXPECT_NE(same_site.body, other_site) << "the page's own call reaches the route";
}

}  // namespace
}  // namespace tovani
