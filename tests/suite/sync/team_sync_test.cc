// Team sync on a whole engine: the export, imports that replay only the
// depot's business writes and the customers directory, and cloud sync
// against a fake vendor service.
#include <gtest/gtest.h>

#include "suite/access/access_fixture.h"
#include "suite/sync/replay_identity.h"
#include "suite/vendor/vendor_fixture.h"

namespace tovani::testing {
namespace {

// The fake vendor path every cloud-sync push goes to; Sent collects the requests recorded there.
constexpr const char* kPushPath = "/v/api/suite/tovani-gas-water/cloud-sync/push";

class TeamSyncTest : public TVendorEngineTest {
 protected:
  // Searches the dumped state as text, so a value anywhere in it counts.
  bool StateHas(const TJson& doc, const std::string& text) { return doc["state"].dump().find(text) != std::string::npos; }
  TJson Integrations() { return TJson::parse(ReadFile(AppPath() / "data" / "tovani_integrations.json")); }
  THttpResult CloudNow(const TJson& body) { return Post("/api/tovani/sync/cloud-now", body.dump()); }
};

TEST_F(TeamSyncTest, ExportCarriesTheState) {
  // The export's members in order; state is the same document /api/state serves.
  const TJson doc = TJson::parse(Get("/api/tovani/sync/export").body);
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "appSlug", "appName", "version", "machineId", "exportedAt", "state"}));
  EXPECT_EQ(doc["exportedAt"], "2025-03-07 14:05:09");
  EXPECT_EQ(doc["machineId"], Suite().MachineId());
  EXPECT_EQ(doc["state"]["ok"], true);
  EXPECT_TRUE(doc["state"].contains("settings"));
}

TEST_F(TeamSyncTest, ImportReplaysBusinessWritesOnly) {
  THttpResult first_state = Get("/api/state");
  ASSERT_EQ(first_state.status, 200) << first_state.body;
  const TJson settings_before = TJson::parse(first_state.body)["settings"];
  // Four land: the rider (path trimmed, method defaulting to POST), two customers (method matched
  // in any case, body as object or JSON text) and a DELETE whose unknown id still counts. The
  // delivery reaches the engine and is refused. Settings, preset, restart, integrations, staff and
  // backup routes, the sync routes themselves, a dotted or percent-encoded path, GET customers,
  // PUT rider and paths without a leading slash are not replayed.
  const TJson actions = TJson::parse(R"([
    {"path":" /api/rider ","body":{"full_name":"Kip Rider","phone":"0711"}},
    {"method":"post","path":"/api/tovani/customers","body":{"name":"Mama Njeri","phone":"0722"}},
    {"method":"POST","path":"/api/tovani/customers","body":"{\"name\":\"Baba Tom\"}"},
    {"method":"DELETE","path":"/api/tovani/customers?id=nobody"},
    {"path":"/api/delivery","body":"{not json"},
    {"path":"/api/settings","body":{"depot_name":"Hijacked"}},
    {"path":"/api/preset","body":{"preset":"water"}},
    {"path":"/api/tovani/restart-update"},
    {"path":"/api/tovani/integrations","body":{"paystackSecretKey":"sk_evil"}},
    {"path":"/api/tovani/rbac/save","body":{}},
    {"path":"/api/tovani/backup/restore","body":{}},
    {"path":"/api/tovani/sync/import","body":{"actions":[]}},
    {"path":"/api/tovani/sync/cloud-now"},
    {"path":"/api/delivery/../settings","body":{"depot_name":"Hijacked"}},
    {"path":"/api/deliver%79","body":{}},
    {"method":"GET","path":"/api/tovani/customers"},
    {"method":"PUT","path":"/api/rider","body":{}},
    {"path":"api/rider"},
    {"path":""},
    "not an object", 7
  ])");
  const TJson doc = PostJson("/api/tovani/sync/import", {{"actions", actions}});
  EXPECT_EQ(doc["appliedCount"], 4) << "the delivery the engine refused is not counted";
  // Every object action that did not land comes back with its error; the
  // rest of the list is not an action at all.
  const TJson& failed = doc["failedActions"];
  // 15 is the refused delivery plus 14 actions not replayed; the string and the number in the list
  // are skipped without an entry.
  ASSERT_EQ(failed.size(), 15u) << failed.dump();
  // Failures keep input order and the path and body as sent, with the engine's own error for the
  // one it refused.
  EXPECT_EQ(failed[0]["path"], "/api/delivery");
  EXPECT_EQ(failed[0]["body"], "{not json");
  EXPECT_NE(failed[0]["error"], "This engine does not replay this action.");
  EXPECT_FALSE(failed[0]["error"].get<std::string>().empty());
  for (size_t i = 1; i < failed.size(); ++i)
    EXPECT_EQ(failed[i]["error"], "This engine does not replay this action.") << failed[i].dump();
  EXPECT_EQ(failed[1]["body"], TJson({{"depot_name", "Hijacked"}})) << "kept as it came";
  EXPECT_TRUE(StateHas(doc, "Kip Rider")) << "the answer's state is read after the replay";
  // Settings are unchanged although a settings action was in the list.
  EXPECT_EQ(TJson::parse(Get("/api/state").body)["settings"], settings_before);
  const TJson customers = TJson::parse(Get("/api/tovani/customers").body)["customers"];
  // Only the two replayed creations; the DELETE of an unknown id removed nothing.
  ASSERT_EQ(customers.size(), 2u);
  EXPECT_EQ(customers[0]["name"], "Baba Tom");
  EXPECT_EQ(customers[1]["name"], "Mama Njeri");
  // The secret from the integrations action was never written.
  EXPECT_EQ(ReadFile(AppPath() / "data" / "tovani_integrations.json").find("sk_evil"), std::string::npos);

  // An import with no actions member applies nothing, fails nothing, and still answers with the
  // current state.
  const TJson none = PostJson("/api/tovani/sync/import", TJson::object());
  EXPECT_EQ(none["appliedCount"], 0);
  EXPECT_EQ(none["failedActions"], TJson::array());
  EXPECT_TRUE(StateHas(none, "Kip Rider"));
}

// A basket rung up on another device arrives as one sale; its M-Pesa code,
// entered there later, settles it here.
TEST_F(TeamSyncTest, ImportReplaysSalesAndSettledCodes) {
  // The cylinder is created first, so the sale's lines can name it and the settle can name the
  // sale's reference.
  const TJson actions = TJson::parse(R"([
    {"path":"/api/cylinder","body":{"sku":"G13","brand_name":"Gas 13kg","refill_price":1900,"full_stock":9}},
    {"path":"/api/sale","body":{"payment_method":"M-Pesa","mpesa_to_follow":true,"workstation":"Phone",
                                "lines":[{"cylinder_id":1,"qty":2},{"cylinder_id":1,"qty":1}]}},
    {"path":"/api/mpesa/settle","body":{"sale_ref":"SL-2025-001","mpesa_ref":"QK12AB34CD"}}
  ])");
  const TJson doc = PostJson("/api/tovani/sync/import", {{"actions", actions}});
  EXPECT_EQ(doc["appliedCount"], 3);
  const TJson orders = TJson::parse(Get("/api/state").body)["deliveries"];
  // Two lines on the same cylinder give two orders, and settling the sale's reference sets the
  // code on both.
  ASSERT_EQ(orders.size(), 2u);
  for (const TJson& order : orders) EXPECT_EQ(order["mpesa_ref"], "QK12AB34CD");
  // Nothing is left awaiting a code.
  EXPECT_EQ(TJson::parse(Get("/api/mpesa/open").body)["items"].size(), 0u);
}

TEST_F(TeamSyncTest, CloudSyncPushesReplaysAndPushesAgain) {
  // Room code and password are trimmed and must be 4 characters or more: abc is 3, and " ab "
  // trims to 2.
  THttpResult short_code = CloudNow({{"syncRoomCode", "abc"}, {"syncPasskey", "secret"}});
  EXPECT_EQ(short_code.status, 422);
  EXPECT_EQ(short_code.body,
            "{\"ok\":false,\"error\":\"Enter your Team Sync Code and Team Sync Password (at least 4 characters each) "
            "first.\"}");
  EXPECT_EQ(CloudNow({{"syncRoomCode", "abcd"}, {"syncPasskey", " ab "}}).status, 422);
  // Validation runs before any request to the vendor.
  EXPECT_TRUE(Sent(kPushPath).empty()) << "refused before any traffic";

  fake_.Route("POST", kPushPath, TFakeReply(200, R"({"ok":true,"queued_actions":[
      {"path":"/api/rider","body":{"full_name":"Phone Rider"}},
      {"path":"/api/settings","body":{"depot_name":"Hijacked"}}]})"));
  // The room code is trimmed and uppercased to ROOM1; the password is trimmed but keeps its case.
  // syncedAt is the time of day only.
  THttpResult r = CloudNow({{"syncRoomCode", " room1 "}, {"syncPasskey", " pass1 "}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true,\"roomCode\":\"ROOM1\",\"appliedMobileActions\":1,\"failedMobileActions\":1,"
                    "\"syncedAt\":\"14:05:09\",\"message\":\"Cloud Sync completed (1 mobile action(s) merged, 1 left "
                    "queued with their error).\"}");
  // Two pushes: the first asks to consume the queue and carries the state before any replay; the
  // second carries the state after replay, does not consume, and gives back what failed with its
  // error.
  std::vector<TRecordedRequest> pushes = Sent(kPushPath);
  ASSERT_EQ(pushes.size(), 2u);
  const TJson first = TJson::parse(pushes[0].body), second = TJson::parse(pushes[1].body);
  std::vector<std::string> keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  // The first push has no queued_actions member.
  EXPECT_EQ(keys, (std::vector<std::string>{"room_code", "passkey", "machine_id", "consume_queue", "state"}));
  EXPECT_EQ(first["room_code"], "ROOM1");
  EXPECT_EQ(first["passkey"], "pass1");
  EXPECT_EQ(first["consume_queue"], true);
  EXPECT_FALSE(first["state"].dump().find("Phone Rider") != std::string::npos);
  EXPECT_EQ(second["consume_queue"], false);
  EXPECT_TRUE(second["state"].dump().find("Phone Rider") != std::string::npos);
  EXPECT_EQ(second["queued_actions"], TJson::parse(R"([{"path":"/api/settings","body":{"depot_name":"Hijacked"},
      "error":"This engine does not replay this action."}])")) << "what did not land goes back to the queue";
  // The trimmed credentials and the sync time are stored for later calls and the background check.
  const TJson stored = Integrations();
  EXPECT_EQ(stored["syncRoomCode"], "ROOM1");
  EXPECT_EQ(stored["syncPasskey"], "pass1");
  EXPECT_EQ(stored["lastCloudSyncAt"], "2025-03-07 14:05:09");

  // Blank arguments use what is stored; nothing queued means one push.
  fake_.Route("POST", kPushPath, TFakeReply(200, R"({"ok":true,"queued_actions":[]})"));
  // An empty body falls back to the stored credentials; an empty queue means no second push, so
  // the count goes from 2 to 3.
  EXPECT_EQ(TJson::parse(CloudNow(TJson::object()).body)["appliedMobileActions"], 0);
  EXPECT_EQ(TJson::parse(Sent(kPushPath).back().body)["room_code"], "ROOM1");
  EXPECT_EQ(Sent(kPushPath).size(), 3u);

  // A vendor refusal with an error status is passed through with its body rewritten in the spaced
  // form; a refusal inside a 200 becomes 422 with the same body; a reply that is not an object
  // becomes 502 with a fixed message.
  struct TCase {
    const char* what;
    TFakeReply reply;
    int status;
    std::string body;
  } cases[] = {
      {"refused with 401", TFakeReply(401, R"({"ok":false,"error":"Wrong passkey"})"), 401,
       WriteJsonSpaced(TJson::parse(R"({"ok":false,"error":"Wrong passkey"})"))},
      {"refused with 200", TFakeReply(200, R"({"ok":false,"error":"Room closed","code":7})"), 422,
       WriteJsonSpaced(TJson::parse(R"({"ok":false,"error":"Room closed","code":7})"))},
      {"not an object", TFakeReply(200, "[]"), 502,
       "{\"ok\":false,\"error\":\"Could not complete Cloud Sync right now. Please try again.\"}"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.Route("POST", kPushPath, c.reply);
    THttpResult no = CloudNow(TJson::object());
    EXPECT_EQ(no.status, c.status);
    EXPECT_EQ(no.body, c.body);
  }
  // With the vendor unreachable the answer is 502 with a connection message instead.
  VendorOffline();
  THttpResult offline = CloudNow(TJson::object());
  EXPECT_EQ(offline.status, 502);
  EXPECT_EQ(offline.body, "{\"ok\":false,\"error\":\"Could not connect to Tovani Cloud Sync. Please check your "
                          "internet connection.\"}");
}

// With Staff Access on, replays carry the engine's replay identity: the
// riders' actions land whoever started the sync (the background check has
// no session at all), only 2xx answers count, and an action the engine
// refuses goes back to the cloud queue with its error.
TEST_F(TeamSyncTest, StaffAccessOnActionsLandAndRefusedOnesStayQueued) {
  // Staff access is on, so requests need a session; the cashier's token rides as a query
  // parameter.
  TurnOnStaffAccess(port_);
  const std::string cashier = SessionAt(port_, "carl", "3333");
  const std::string query = "?_tvn_tok=" + cashier;
  // Each queued action carries an id; the blank-name customer is refused by the engine's own
  // validation, not by the replay rule.
  fake_.Route("POST", kPushPath, TFakeReply(200, R"({"ok":true,"queued_actions":[
      {"id":"q1","path":"/api/rider","body":{"full_name":"Cloud Rider"}},
      {"id":"q2","path":"/api/tovani/customers","body":{"name":" "}},
      {"id":"q3","path":"/api/tovani/customers","body":{"name":"Cloud Customer"}}]})"));
  THttpResult r = Post("/api/tovani/sync/cloud-now" + query, TJson{{"syncRoomCode", "room1"}, {"syncPasskey", "pass1"}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  // The rider and the named customer land; the blank name is the single failure.
  EXPECT_EQ(TJson::parse(r.body)["appliedMobileActions"], 2);
  EXPECT_EQ(TJson::parse(r.body)["failedMobileActions"], 1);
  std::vector<TRecordedRequest> pushes = Sent(kPushPath);
  ASSERT_EQ(pushes.size(), 2u);
  const TJson second = TJson::parse(pushes[1].body);
  // Given back with its id and the engine's own error text.
  EXPECT_EQ(second["queued_actions"], TJson::parse(R"([{"id":"q2","path":"/api/tovani/customers","body":{"name":" "},
      "error":"Enter customer name."}])"));
  EXPECT_TRUE(second["state"].dump().find("Cloud Rider") != std::string::npos);
  const TJson customers = TJson::parse(Get("/api/tovani/customers" + query).body)["customers"];
  // No customer was made from the blank name.
  ASSERT_EQ(customers.size(), 1u);
  EXPECT_EQ(customers[0]["name"], "Cloud Customer");

  // The background check signs in as nobody.
  WriteFile(AppPath() / "data" / "tovani_integrations.json",
            R"({"cloudSyncEnabled":true,"syncRoomCode":"ROOM1","syncPasskey":"pass1"})");
  fake_.Route("POST", kPushPath, TFakeReply(200, R"({"ok":true,"queued_actions":[
      {"path":"/api/rider","body":{"full_name":"Night Rider"}}]})"));
  // RunCheck has no session, yet the queued rider lands: two more pushes make four, and the second
  // carries the rider in its state.
  RunCheck();
  ASSERT_EQ(Sent(kPushPath).size(), 4u);
  EXPECT_TRUE(Sent(kPushPath).back().body.find("Night Rider") != std::string::npos);
  // queued_actions is sent only when something failed.
  EXPECT_FALSE(TJson::parse(Sent(kPushPath).back().body).contains("queued_actions")) << "nothing to give back";

  // An import by a signed-in cashier; the identity opens nothing else.
  const std::string settings_before = TJson::parse(Get("/api/state").body)["settings"].dump();
  // The cashier's session lets the import run; replayed writes still follow the replay rule, so
  // settings stay refused.
  const TJson doc = PostJson("/api/tovani/sync/import" + query, {{"actions", TJson::parse(R"([
      {"path":"/api/rider","body":{"full_name":"Import Rider"}},
      {"path":"/api/settings","body":{"depot_name":"Hijacked"}}])")}});
  EXPECT_EQ(doc["appliedCount"], 1);
  EXPECT_TRUE(StateHas(doc, "Import Rider"));
  EXPECT_EQ(doc["failedActions"].size(), 1u);
  EXPECT_EQ(TJson::parse(Get("/api/state").body)["settings"].dump(), settings_before);
  // Without a session the import route itself is refused; the replay identity covers replayed
  // actions, not the import call.
  THttpResult anonymous = Post("/api/tovani/sync/import", R"({"actions":[{"path":"/api/rider","body":{}}]})");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.body, kSignInRequired);
}

// The identity passes only its own token, over loopback, for a replayable
// method and path; a stranger guessing or sending it from the network, or
// for any other route, is judged as if the header were not there.
TEST(ReplayIdentityTest, AdmitsItsTokenOverLoopbackForReplayableRoutesOnly) {
  // Two identities made separately have different tokens of at least 32 characters.
  const TReplayIdentity identity, other;
  const std::string token = identity.Token();
  // Admitted only when method and path are a replayable write, the token matches exactly and the
  // request came from loopback; reading the customers list is not admitted although writing it is.
  struct TCase {
    const char* what;
    std::string method, path, address, sent;
    bool admits;
  } cases[] = {
      {"a sale", "POST", "/api/sale", "127.0.0.1", token, true},
      {"a customer deleted", "DELETE", "/api/tovani/customers", "127.0.0.1", token, true},
      {"the settings", "POST", "/api/settings", "127.0.0.1", token, false},
      {"the restart", "POST", "/api/tovani/restart-update", "127.0.0.1", token, false},
      {"a backup read", "GET", "/api/tovani/backup/download", "127.0.0.1", token, false},
      {"the customers list", "GET", "/api/tovani/customers", "127.0.0.1", token, false},
      {"another engine's token", "POST", "/api/sale", "127.0.0.1", other.Token(), false},
      {"a shortened token", "POST", "/api/sale", "127.0.0.1", token.substr(1), false},
      {"no token", "POST", "/api/sale", "127.0.0.1", "", false},
      {"from the network", "POST", "/api/sale", "192.168.1.20", token, false},
  };
  EXPECT_GE(token.size(), 32u);
  EXPECT_NE(token, other.Token());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    THttpRequest req;
    req.method = c.method;
    req.path = c.path;
    req.client_address = c.address;
    // An empty token means the header is left out, not sent empty.
    if (!c.sent.empty()) req.headers.emplace("x-tovani-replay", c.sent);
    EXPECT_EQ(identity.Admits(req), c.admits);
  }
}

// Nothing is pushed while the switch is off or while the stored password is shorter than 4; once
// both hold, one push runs with the stored password and the sync time is recorded.
TEST_F(TeamSyncTest, BackgroundCheckSyncsWhenSwitchedOn) {
  fake_.Route("POST", kPushPath, TFakeReply(200, R"({"ok":true,"queued_actions":[]})"));
  WriteFile(AppPath() / "data" / "tovani_integrations.json",
            R"({"cloudSyncEnabled":false,"syncRoomCode":"ROOM1","syncPasskey":"pass1"})");
  RunCheck();
  EXPECT_TRUE(Sent(kPushPath).empty());
  WriteFile(AppPath() / "data" / "tovani_integrations.json",
            R"({"cloudSyncEnabled":true,"syncRoomCode":"ROOM1","syncPasskey":"pas"})");
  RunCheck();
  EXPECT_TRUE(Sent(kPushPath).empty()) << "a stored password of three characters";
  WriteFile(AppPath() / "data" / "tovani_integrations.json",
            R"({"cloudSyncEnabled":true,"syncRoomCode":"ROOM1","syncPasskey":"pass1"})");
  RunCheck();
  ASSERT_EQ(Sent(kPushPath).size(), 1u);
  EXPECT_EQ(TJson::parse(Sent(kPushPath)[0].body)["passkey"], "pass1");
  EXPECT_EQ(Integrations()["lastCloudSyncAt"], "2025-03-07 14:05:09");
}

}  // namespace
}  // namespace tovani::testing
