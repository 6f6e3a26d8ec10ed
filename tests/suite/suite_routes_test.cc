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
#include "suite/lan_address.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

using testing::HttpCallWithHeaders;
using testing::THttpResult;

// An unbuilt route and an unknown path both answer 404 with this exact body.
constexpr const char* kNotAvailable = R"({"ok":false,"error":"Requested action is not available."})";

class SuiteRoutesTest : public testing::TEngineServerTest {
 protected:
  // Every test starts with a running engine; a test that needs another port resets api_ first.
  void SetUp() override { StartServer(); }

  // Every JSON answer must carry this exact content type; the check runs before parsing, so a
  // wrong header fails the test even when the body parses.
  TJson Json(const THttpResult& r) {
    EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=utf-8");
    return TJson::parse(r.body);
  }
  // Path of a file in the data folder under the app path, where the suite's JSON documents are
  // kept.
  std::string DataFile(const char* name) { return (AppPath() / "data" / name).string(); }
};

// Routes whose owner is not on this engine yet answer like unknown paths;
// a depot path is not claimed and reaches the depot router.
TEST_F(SuiteRoutesTest, UnbuiltAndUnknownRoutesAnswer404) {
  // Wrong methods on real suite routes, routes whose owner is absent, and an extra segment after
  // the ping path all fall through to the same 404.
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
  // A path outside the suite prefix still reaches the depot router and answers normally.
  EXPECT_EQ(Get("/api/state").status, 200);
}

TEST_F(SuiteRoutesTest, PingNamesThePortActuallyServed) {
  // Another engine holds the configured port, so this one moved up.
  api_.reset();
  // Two adjacent free ports: the holder occupies base, so the engine started at base must end up
  // serving base + 1.
  int base = testing::FreePortRange(2);
  testing::TPortHolder holder(base);
  StartServerAt(base);
  // Waits for the moved listener to accept connections before asking for the ping.
  ASSERT_TRUE(testing::WaitUntilOpen(base + 1));
  THttpResult r = testing::HttpCall(base + 1, "GET", "/api/tovani/sync/ping");
  ASSERT_EQ(r.status, 200);
  TJson ping = Json(r);
  // Compared as one string, so member order is fixed and the served port appears both in port and
  // in lanPhoneURL, which ends in a slash.
  EXPECT_EQ(r.body, "{\"ok\":true,\"appSlug\":\"tovani-gas-water\",\"appName\":\"Tovani Gas: LPG & Water\","
                    "\"version\":\"1.2.0\",\"machineId\":\"" + api_->Suite().MachineId() +
                        "\",\"port\":" + std::to_string(base + 1) + ",\"lanPhoneURL\":\"http://" +
                        api_->Suite().LanAddress() + ":" + std::to_string(base + 1) + "/\"}");
}

TEST_F(SuiteRoutesTest, MachineIdHashesNamesAndFolder) {
  // Each call builds a fresh test environment over the same clock with two names set and two
  // blank, so only the folder varies between calls.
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
  // The hashed text is a fixed prefix, then the four names each followed by a bar, then the
  // folder; blank names leave empty fields, giving DESK-7|||clerk1| before the folder. Only the
  // first 12 hex digits are kept.
  std::string expect = Sha256Hex("TovaniPOS1DESK-7|||clerk1|" + folder).substr(0, 12);
  // Uppercased through unsigned char because std::toupper on a negative char value is undefined.
  for (char& c : expect) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(id, "TVM-" + expect);
  EXPECT_EQ(id_for(folder), id) << "stable for one folder";
  // Appending to the folder changes the hashed text and so the id.
  EXPECT_NE(id_for(folder + "other/"), id) << "another installation folder";
}

// Route tables in the kernel's text form: a heading, then one route a line.
constexpr const char* kRouteHeading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
std::string RouteTable(std::initializer_list<const char*> routes) {
  // The heading line comes first, as in the kernel's file, so the parser must skip it.
  std::string text = kRouteHeading;
  for (const char* r : routes) text += std::string(r) + "\n";
  return text;
}
// A default route out of `iface`, and its own subnet.
std::string DefaultVia(const std::string& iface) {
  // Destination and mask of all zeros make this the default route; the interface name is the only
  // part that varies.
  return iface + "\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0";
}
// A route with a non-zero destination, so it never counts as a default route.
constexpr const char* kSubnetRoute = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0";

// The cases fix the order: every address on a default-route interface first, marked, in input
// order; then the remaining private-range addresses in input order. Loopback and link-local are
// dropped even when routed, an address appears once however many interfaces or routes carry it,
// 172 counts only from 16 to 31, and an unparsable address or an empty route table is skipped.
TEST(LanAddressTest, DefaultRouteInterfaceFirstThenPrivateRanges) {
  const std::vector<TIpv4Address> loopback{{"lo", "127.0.0.1"}};
  struct {
    const char* name;
    std::vector<TIpv4Address> addresses;
    std::string routes;
    std::vector<std::string> expect;  // address, with "*" after one on the default route
  } cases[] = {
      {"only address outside the private ranges, on the default route",
       {{"lo", "127.0.0.1"}, {"eth0", "192.0.2.2"}},
       RouteTable({DefaultVia("eth0").c_str(), kSubnetRoute}),
       {"192.0.2.2*"}},
      {"public default route, then the Wi-Fi",
       {{"lo", "127.0.0.1"}, {"wlan0", "192.168.1.9"}, {"eth0", "41.90.3.7"}},
       RouteTable({DefaultVia("eth0").c_str()}),
       {"41.90.3.7*", "192.168.1.9"}},
      {"default route on the Wi-Fi ahead of earlier private interfaces",
       {{"docker0", "172.17.0.1"}, {"eth1", "10.0.0.7"}, {"wlan0", "192.168.8.20"}},
       RouteTable({DefaultVia("wlan0").c_str()}),
       {"192.168.8.20*", "172.17.0.1", "10.0.0.7"}},
      {"every address of the routed interface, each once",
       {{"eth0", "10.1.1.1"}, {"eth0", "100.64.0.9"}, {"eth1", "10.1.1.1"}},
       RouteTable({DefaultVia("eth0").c_str(), DefaultVia("eth0").c_str()}),
       {"10.1.1.1*", "100.64.0.9*"}},
      {"link-local and loopback never offered, even on the default route",
       {{"eth0", "169.254.3.3"}, {"lo", "127.0.0.1"}},
       RouteTable({DefaultVia("eth0").c_str(), DefaultVia("lo").c_str()}),
       {}},
      {"no default route: the private ranges only, 172 only from 16 to 31",
       {{"a", "172.15.0.1"}, {"b", "172.32.0.1"}, {"c", "8.8.8.8"}, {"d", "172.31.0.5"}, {"e", "10.0.0.7"}},
       RouteTable({kSubnetRoute}),
       {"172.31.0.5", "10.0.0.7"}},
      {"an unreadable route table and a malformed address",
       {{"eth0", "192.168.1.300"}, {"eth0", "192.168.1.30"}},
       "",
       {"192.168.1.30"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // Each candidate is flattened to its address with a star when it lies on a default route, so
    // one vector comparison checks both order and marking.
    for (const TLanCandidate& lan : LanCandidates(c.addresses, c.routes))
      got.push_back(lan.address + (lan.default_route ? "*" : ""));
    EXPECT_EQ(got, c.expect) << c.name;
  }
  // The heading and the subnet route are skipped, leaving only the interface of the default route.
  EXPECT_EQ(DefaultRouteInterfaces(RouteTable({kSubnetRoute, DefaultVia("wlan0").c_str()})),
            std::vector<std::string>{"wlan0"});
}

// A stored choice wins while it is still a candidate; a blank choice or one not in the list falls
// back to the first candidate, here the default-route address; no candidates at all gives
// loopback.
TEST(LanAddressTest, TheChoiceHoldsWhileItIsACandidate) {
  const std::vector<TLanCandidate> two{{"41.90.3.7", "eth0", true}, {"192.168.1.9", "wlan0", false}};
  EXPECT_EQ(PickLanAddress(two, ""), "41.90.3.7");
  EXPECT_EQ(PickLanAddress(two, "192.168.1.9"), "192.168.1.9");
  EXPECT_EQ(PickLanAddress(two, "10.0.0.7"), "41.90.3.7") << "a choice from another network";
  EXPECT_EQ(PickLanAddress({}, "10.0.0.7"), "127.0.0.1");
}

// The owner picks among the machine's addresses; the ping and the info
// document follow, and a choice the machine no longer has gives way.
TEST_F(SuiteRoutesTest, OwnerPicksThePhoneAddress) {
  // The fake environment reports these addresses and this route table to the engine from now on;
  // later SetNetwork calls replace both.
  env_.SetNetwork({{"lo", "127.0.0.1"}, {"wlan0", "192.168.1.9"}, {"eth0", "41.90.3.7"}},
                  RouteTable({DefaultVia("eth0").c_str()}));
  const std::string port = std::to_string(port_);
  // Re-reads the ping on each call, so it shows the address the engine picks at that moment.
  auto ping_url = [this] { return Json(Get("/api/tovani/sync/ping"))["lanPhoneURL"]; };
  // Loopback is not listed, the default-route address comes first, and no choice is stored yet, so
  // the ping uses the default-route address.
  TJson lan = Json(Get("/api/tovani/lan-address"));
  EXPECT_EQ(lan["lanAddresses"], TJson::parse(R"([
      {"address":"41.90.3.7","interface":"eth0","defaultRoute":true},
      {"address":"192.168.1.9","interface":"wlan0","defaultRoute":false}])"));
  EXPECT_EQ(lan["lanAddressChosen"], "");
  EXPECT_EQ(ping_url(), "http://41.90.3.7:" + port + "/");

  // The answer to a pick already carries the new phone URL.
  THttpResult r = Post("/api/tovani/lan-address", R"({"address":"192.168.1.9"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Json(r)["lanPhoneURL"], "http://192.168.1.9:" + port + "/");
  EXPECT_EQ(ping_url(), "http://192.168.1.9:" + port + "/");
  EXPECT_EQ(Json(Get("/api/tovani/lan-address"))["lanAddressChosen"], "192.168.1.9");

  // An address the machine lacks and loopback, which the machine has but which is never a
  // candidate, are both refused with 422.
  for (const char* refused : {R"({"address":"10.9.9.9"})", R"({"address":"127.0.0.1"})"}) {
    r = Post("/api/tovani/lan-address", refused);
    EXPECT_EQ(r.status, 422) << refused;
    EXPECT_EQ(Json(r)["error"], "That address is not one of this workstation's network addresses.");
  }
  EXPECT_EQ(ping_url(), "http://192.168.1.9:" + port + "/") << "a refused pick changes nothing";

  // With the chosen address gone the ping falls back, but the stored choice is kept, so it is used
  // again once the Wi-Fi returns.
  env_.SetNetwork({{"eth0", "41.90.3.7"}}, RouteTable({DefaultVia("eth0").c_str()}));
  EXPECT_EQ(ping_url(), "http://41.90.3.7:" + port + "/") << "the Wi-Fi is gone";
  env_.SetNetwork({{"wlan0", "192.168.1.9"}, {"eth0", "41.90.3.7"}}, RouteTable({DefaultVia("eth0").c_str()}));
  EXPECT_EQ(ping_url(), "http://192.168.1.9:" + port + "/") << "and back: the choice was kept";

  // An empty address clears the stored choice.
  ASSERT_EQ(Post("/api/tovani/lan-address", R"({"address":""})").status, 200);
  EXPECT_EQ(ping_url(), "http://41.90.3.7:" + port + "/") << "back to the best address";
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
    // Each body answers 200 with the same text; only whether a notice is stored differs.
    THttpResult r = Post("/api/tovani/notify", c.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  // Read straight from the data file, to check what was stored rather than what was answered.
  TJson list = TJson::parse(std::ifstream(DataFile("tovani_notifications.json")));
  // Three posts, two stored entries: the empty body and the array each store a notice with the
  // default title, body and kind.
  ASSERT_EQ(list.size(), 2u) << "the blank notice was stored";
  EXPECT_EQ(list[0]["title"], "Tovani Gas: LPG & Water");
  EXPECT_EQ(list[0]["body"], "Desktop & mobile notification channel active.");
  EXPECT_EQ(list[0]["kind"], "info");
  // createdAt comes from the fixture's clock, as date and time to the second.
  EXPECT_EQ(list[0]["createdAt"], "2025-03-07 14:05:09");

  // Thirty more notices bring the total stored over time to 32; the list keeps the newest 25, so
  // n30 is first and n6 last, and the two defaults and n1 to n5 are gone.
  for (int i = 1; i <= 30; ++i)
    Post("/api/tovani/notify", TJson{{"title", "n" + std::to_string(i)}, {"body", "b"}, {"kind", "error"}}.dump());
  list = TJson::parse(std::ifstream(DataFile("tovani_notifications.json")));
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[0]["title"], "n30");
  EXPECT_EQ(list[24]["title"], "n6");
  // 32 offers for 33 posts: the blank notice was neither stored nor offered.
  EXPECT_EQ(env_.Notices().size(), 32u) << "notifications are on: every stored notice is offered to the desktop";
}

TEST_F(SuiteRoutesTest, DesktopNoticeFollowsTheSwitchUnlessForced) {
  // The fake desktop accepts notices, so OS delivery succeeds until the switch is turned off.
  env_.SetDesktop(true);
  THttpResult shown = Post("/api/tovani/notify", R"({"title":"O'Brien","body":"Backup done"})");
  EXPECT_EQ(shown.body,
            R"({"ok":true,"osDelivered":true,"message":"Notification logged and dispatched to OS notification center."})");
  // Turning notifications off in the integrations file takes effect on the next request, with no
  // restart.
  testing::WriteFile(AppPath() / "data" / "tovani_integrations.json", R"({"notificationsEnabled":false})");
  EXPECT_EQ(Json(Post("/api/tovani/notify", R"({"body":"quiet"})"))["osDelivered"], false);
  // force delivers even with the switch off; the quiet notice is answered but never reaches the
  // desktop.
  EXPECT_EQ(Json(Post("/api/tovani/notify", R"({"body":"loud","force":true})"))["osDelivered"], true);
  // Notices are recorded as title, bar, body; a missing title becomes the app name.
  EXPECT_EQ(env_.Notices(), (std::vector<std::string>{"O'Brien|Backup done", "Tovani Gas: LPG & Water|loud"}));
}

TEST_F(SuiteRoutesTest, InfoDocumentMembersInOrder) {
  // The business profile is read from its file; the tickets file holds text that does not parse.
  testing::WriteFile(AppPath() / "data" / "tovani_business.json", R"({"name":"Depot"})");
  testing::WriteFile(AppPath() / "data" / "tovani_tickets.json", "{damaged");
  Post("/api/tovani/notify", R"({"title":"A","body":"B"})");
  THttpResult r = Get("/api/tovani/info");
  ASSERT_EQ(r.status, 200);
  // rfind from position 0 is a starts-with test: the document is written in the spaced form, with
  // spaces around the colon.
  EXPECT_EQ(r.body.rfind("{ \"ok\" : true", 0), 0u) << "spaced form";
  TJson info = Json(r);
  std::vector<std::string> keys;
  // Keys in the order TJson iterates them; the expected list is not alphabetical, so the check
  // relies on TJson keeping the document's order.
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "appSlug", "appName", "version", "platform", "machineId",
                                            "lanPhoneURL", "productPageURL", "update", "integrations",
                                            "businessProfile", "notifications", "hardware", "smsLogs", "tickets"}));
  EXPECT_EQ(info["platform"], "linux64");
  // Same phone URL as the ping, built from the suite's chosen address and the served port.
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
  // The base is trimmed, and apps/ plus the slug is joined after it with a single slash.
  env_.SetVar("TOVANI_API_BASE", "  http://127.0.0.1:9/vendor/ ");
  EXPECT_EQ(Json(Get("/api/tovani/info"))["productPageURL"], "http://127.0.0.1:9/vendor/apps/tovani-gas-water");
}

TEST_F(SuiteRoutesTest, DoorRefusesOtherSitesBeforeAnyRoute) {
  const std::string sale = R"({"customer_name":"X","cylinder_id":1})";
  // Refused: a foreign Host, an Origin on the engine's own address but another port, and
  // Sec-Fetch-Site cross-site, each on an /api/ path and each carrying the same write body, so
  // only the headers decide.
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
    // No CORS allow header, so a page from the other site cannot read even the refusal.
    EXPECT_EQ(r.headers.count("access-control-allow-origin"), 0u);
  }
  // The interface's own page and assets are not API paths.
  EXPECT_EQ(HttpCallWithHeaders(port_, "GET", "/favicon.ico", {"Host: evil.example"}).status, 200);
  // The same origin, and clients that send none, pass.
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  // Host and Origin both naming the engine's own address and port pass.
  EXPECT_EQ(HttpCallWithHeaders(port_, "POST", "/api/tovani/notify",
                                {"Host: 127.0.0.1:" + std::to_string(port_), "Origin: " + own}, "{}")
                .status,
            200);
  // The Post helper sends no Origin or fetch headers, and such clients pass.
  EXPECT_EQ(Post("/api/tovani/notify", "{}").status, 200);
}

// A GET that acts (records a payment, opens the serial ports) is refused
// from another site as a write is: an image on a web page cannot run it.
// Reading GETs stay loadable from anywhere the door allows.
TEST_F(SuiteRoutesTest, GetsThatActAreRefusedFromOtherSites) {
  // The exact refusal body, so it can be told apart from any answer the route itself gives.
  const std::string other_site = R"({"ok":false,"error":"Requests from other web sites are not accepted."})";
  for (const char* target : {"/api/tovani/customer-paypal/verify?token=ORDER1",
                             "/api/tovani/customer-paystack/verify?reference=R1", "/api/tovani/hardware/scan"}) {
    // Either header alone is enough to refuse these acting GETs.
    for (const char* header : {"Sec-Fetch-Site: cross-site", "Origin: http://evil.example"}) {
      THttpResult r = HttpCallWithHeaders(port_, "GET", target, {header});
      EXPECT_EQ(r.status, 403) << target << " " << header;
      EXPECT_EQ(r.body, other_site);
    }
  }
  // The ping only reads, so a cross-site request still gets it.
  EXPECT_EQ(HttpCallWithHeaders(port_, "GET", "/api/tovani/sync/ping", {"Sec-Fetch-Site: cross-site"}).status, 200);
  THttpResult same_site = HttpCallWithHeaders(port_, "GET", "/api/tovani/customer-paypal/verify?token=ORDER1",
                                              {"Sec-Fetch-Site: same-origin"});
  // Only shown to differ from the refusal; what the route itself answers for this token is not
  // checked.
  EXPECT_NE(same_site.body, other_site) << "the page's own call reaches the route";
}

}  // namespace
}  // namespace tovani
