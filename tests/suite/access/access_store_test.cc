// The access document over real HTTP: the fresh and the damaged file, the
// configuration document, saving users and switches (who may, the two
// owner rules, what is stored), the audit log and its cap, and the info
// document without a session. The pure rules of the document are checked
// directly where HTTP would only hide them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/digest.h"
#include "suite/access/access_document.h"
#include "suite/access/access_fixture.h"

namespace tovani {
namespace {

using testing::THttpResult;

// Refusal text for a save made without canManageUsers or a matching Admin PIN. rbacDenied marks it
// apart from other refusals.
constexpr const char* kSaveDenied =
    R"({"ok":false,"rbacDenied":true,"error":"Administrator permission or Admin PIN is required to update users and roles."})";
// Refusal text when a save would leave no active owner account.
constexpr const char* kNoActiveOwner =
    R"({"ok":false,"error":"At least one active Owner / Administrator account must remain enabled."})";
// Refusal text when Staff Access would be on while an owner account lacks a PIN.
constexpr const char* kOwnerPinFirst =
    R"({"ok":false,"error":"Set a 4-8 digit PIN on your Owner / Administrator account before turning on Staff Access."})";

// Keys are returned in the object's iteration order. The tests compare them as a sequence, so
// order counts.
std::vector<std::string> Keys(const TJson& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

using AccessStoreTest = testing::TAccessTest;

TEST_F(AccessStoreTest, MissingOrDamagedFileReadsAsTheFreshDocument) {
  // The first entry writes nothing, so the first pass reads with the file missing. Each later
  // entry overwrites it with damaged content.
  for (const char* content : {"", "[]", "{damaged", "\"text\""}) {
    if (*content) testing::WriteFile(AccessFile(), content);
    SCOPED_TRACE(content);
    THttpResult r = Get("/api/tovani/rbac/config");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.rfind("{ \"ok\" : true", 0), 0u) << "spaced form";
    TJson config = Json(r);
    EXPECT_EQ(Keys(config), (std::vector<std::string>{"ok", "enabled", "requireLoginOnStart", "autoLockMinutes",
                                                      "roles", "users", "currentUser", "auditLog"}));
    EXPECT_EQ(config["enabled"], false);
    EXPECT_EQ(config["autoLockMinutes"], 0);
    ASSERT_EQ(config["roles"].size(), 5u);
    EXPECT_EQ(config["users"].size(), 1u);
    EXPECT_EQ(config["users"][0]["hasPin"], false);
    // With Staff Access off, currentUser equals the owner account as listed in users.
    EXPECT_EQ(config["currentUser"], config["users"][0]) << "Staff Access off: the interface acts as the owner";
    EXPECT_EQ(config["auditLog"], TJson::array());
    // The gate lets everything pass, as with Staff Access off.
    EXPECT_EQ(Post("/api/settings", "{}").body.find("rbac"), std::string::npos);
  }
  // A fresh or damaged document reaches the disk only with a save.
  ASSERT_EQ(Post("/api/tovani/rbac/audit", R"({"event":"e"})").status, 200);
  // The stored form leaves out the answer-only keys ok and currentUser. The audit post above is
  // what first saved the document.
  TJson stored = StoredDocument();
  EXPECT_EQ(Keys(stored), (std::vector<std::string>{"enabled", "requireLoginOnStart", "autoLockMinutes", "roles",
                                                    "users", "auditLog"}));
  // The owner of the fresh document has an empty pinHash and every action allowed. createdAt comes
  // from the test clock.
  EXPECT_EQ(stored["users"][0], TJson::parse(R"({"id":"usr-admin","name":"Admin / Owner","username":"admin",
      "roleId":"admin","pinHash":"","active":true,"useCustomPermissions":false,"allowedViews":["*"],
      "allowedSuiteTabs":["*"],"actions":{"canCreate":true,"canEdit":true,"canDelete":true,"canExport":true,
      "canPrint":true,"canViewFinancials":true,"canManageSettings":true,"canManageUsers":true,
      "canApproveCorrections":true},"createdAt":"2025-03-07 14:05:09"})"));
}

TEST_F(AccessStoreTest, FreshDocumentHoldsTheFivePresetRoles) {
  // Read without a session. With Staff Access off, the full configuration is answered.
  const TJson roles = Json(Get("/api/tovani/rbac/config"))["roles"];
  ASSERT_EQ(roles.size(), 5u);
  EXPECT_EQ(Keys(roles[0]), (std::vector<std::string>{"id", "name", "description", "isSystem", "fullAccess",
                                                      "allowedViews", "allowedSuiteTabs", "actions"}));
  struct {
    const char* id;
    const char* name;
    bool full;
    const char* views;
    const char* tabs;
    // One letter per action, T or F, in kActionNames order, nine letters in all.
    const char* flags;  // canCreate .. canApproveCorrections
  } expect[] = {
      {"admin", "Owner / Administrator", true, R"(["*"])", R"(["*"])", "TTTTTTTTT"},
      {"manager", "Branch / Shift Manager", false, R"(["*"])",
       R"(["customers","hardware","backups","updates","support","about"])", "TTFTTTFFT"},
      {"cashier", "Cashier / Front Desk", false, R"(["__preset_frontdesk__"])", R"(["customers","hardware"])",
       "TFFFTFFFF"},
      {"accountant", "Accountant / Auditor", false, R"(["__preset_finance__"])", R"(["customers","backups","about"])",
       "FFFTTTFFF"},
      {"viewer", "Read-Only Viewer", false, R"(["0"])", "[]", "FFFFTFFFF"},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expect[i].id);
    EXPECT_EQ(roles[i]["id"], expect[i].id);
    EXPECT_EQ(roles[i]["name"], expect[i].name);
    EXPECT_EQ(roles[i]["isSystem"], true);
    EXPECT_EQ(roles[i]["fullAccess"], expect[i].full);
    EXPECT_EQ(roles[i]["allowedViews"], TJson::parse(expect[i].views));
    EXPECT_EQ(roles[i]["allowedSuiteTabs"], TJson::parse(expect[i].tabs));
    std::string flags;
    // Builds the letters in kActionNames order, so a change in that order shows up here as a
    // mismatch.
    for (const char* action : kActionNames) flags += roles[i]["actions"][action].get<bool>() ? 'T' : 'F';
    EXPECT_EQ(flags, expect[i].flags);
  }
  EXPECT_EQ(roles[2]["description"],
            "Counter operations, sales, collections, check-ins & receipts. Hides financial reports, payouts & "
            "settings.");
}

// The authorised cases must write an audit entry under the actor given. The refused ones must
// answer kSaveDenied and leave the file as it was.
TEST_F(AccessStoreTest, SaveAuthorisation) {
  const std::string owner = TurnOnWithRoster();
  const std::string manager = TokenFor("mary", "2222");
  const TJson note = {{"auditNote", "changed"}};
  struct {
    const char* what;
    TJson body;
    int status;
    // nullptr marks a case that must be refused.
    const char* actor;  // the audit entry's actor when allowed
  } cases[] = {
      {"a session with canManageUsers", {{"token", owner}}, 200, "Admin / Owner"},
      {"a session without it", {{"token", manager}}, 403, nullptr},
      {"no session, no PIN", TJson::object(), 403, nullptr},
      {"a wrong Admin PIN", {{"adminPin", "2222"}}, 403, nullptr},
      {"the manager's session and the owner's Admin PIN",
       {{"token", manager}, {"adminPin", " 1111 "}},
       200,
       "Admin / Owner"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = testing::ReadFile(AccessFile());
    // c is taken by non-const reference, so the note is merged into the table's own body before
    // the save.
    c.body.update(note);
    THttpResult r = Save(c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (!c.actor) {
      EXPECT_EQ(r.body, kSaveDenied);
      EXPECT_EQ(testing::ReadFile(AccessFile()), before) << "a refused save changes nothing";
    } else {
      EXPECT_EQ(NewestAudit(), std::string(c.actor) + "|changed");
    }
  }
  // An Admin PIN without a session signs its owner in.
  TJson with_pin = Json(Save({{"adminPin", "1111"}}));
  ASSERT_TRUE(with_pin.contains("token"));
  EXPECT_EQ(with_pin["currentUser"]["id"], "usr-admin");
  EXPECT_NE(with_pin["token"], owner);

  // Custom permissions can grant canManageUsers to another role.
  TJson users = RosterUsers(false);
  // The roster's second account is the one the manager token belongs to. Custom permissions let
  // that account manage users even though its role cannot.
  users[1]["useCustomPermissions"] = true;
  users[1]["actions"] = {{"canManageUsers", true}};
  ASSERT_EQ(Save({{"token", owner}, {"users", users}}).status, 200);
  EXPECT_EQ(Save({{"token", manager}}).status, 200);
}

TEST_F(AccessStoreTest, OwnerRules) {
  // Turning Staff Access on needs an active owner with a PIN.
  THttpResult no_pin = Save({{"enabled", true}});
  EXPECT_EQ(no_pin.status, 422);
  EXPECT_EQ(no_pin.body, kOwnerPinFirst);
  // A refused save does not even create the file.
  EXPECT_FALSE(std::filesystem::exists(AccessFile())) << "nothing saved";

  // With the owner's PIN in the same save, and no token: on, and signed in.
  THttpResult on = Save({{"enabled", true}, {"users", {{{"id", "usr-admin"}, {"roleId", "admin"}, {"pin", "1234"}}}}});
  ASSERT_EQ(on.status, 200) << on.body;
  TJson config = Json(on);
  EXPECT_EQ(config["enabled"], true);
  const std::string token = config["token"];
  EXPECT_EQ(token.rfind("TVNSESS-", 0), 0u);
  EXPECT_EQ(config["currentUser"]["id"], "usr-admin");
  // With no auditNote, the entry carries the engine's default event text.
  EXPECT_EQ(NewestAudit(), "Admin|Updated staff users, roles & screen permissions");

  const std::string before = testing::ReadFile(AccessFile());
  struct {
    const char* what;
    TJson users;
  } no_owner[] = {
      {"the owner suspended", {{{"id", "usr-admin"}, {"roleId", "admin"}, {"active", false}}}},
      {"the owner demoted", {{{"id", "usr-admin"}, {"roleId", "manager"}}}},
      {"nobody", TJson::array()},
      {"only non-objects", {1, "usr-admin"}},
  };
  // Each roster leaves no active account with the admin role. Non-object entries are ignored, so
  // the last case also counts as nobody.
  for (const auto& c : no_owner) {
    THttpResult r = Save({{"token", token}, {"users", c.users}});
    EXPECT_EQ(r.status, 422) << c.what;
    EXPECT_EQ(r.body, kNoActiveOwner) << c.what;
  }
  // An owner account without a PIN may not keep Staff Access on.
  THttpResult second = Save({{"token", token}, {"users", {{{"id", "usr-new"}, {"roleId", "ADMIN"}}}}});
  EXPECT_EQ(second.body, kOwnerPinFirst);
  EXPECT_EQ(testing::ReadFile(AccessFile()), before);
}

TEST_F(AccessStoreTest, SaveStoresHashesNeverPins) {
  const std::string owner = TurnOnWithRoster();
  const std::string stored_owner_hash = StoredDocument()["users"][0]["pinHash"];
  // 64 characters, the hex form of a SHA-256 digest.
  EXPECT_EQ(stored_owner_hash.size(), 64u);
  // The digest input is "TVN-PIN-v1::", the app slug, "|", the user id, "|", and the PIN.
  EXPECT_EQ(stored_owner_hash, Sha256Hex("TVN-PIN-v1::tovani-gas-water|usr-admin|1111"))
      << "the stored form other builds must read";

  TJson users = RosterUsers(false);
  users[0]["hasPin"] = true;   // sent back by the interface: not stored
  users[2]["pin"] = " 7777 ";  // a new PIN for the cashier
  users.push_back({{"name", "New Rider"}, {"username", "rider"}, {"roleId", "viewer"}, {"pin", "8888"}});
  users.push_back("not an account");
  // Mixes what the store must keep, replace, fill in or drop in one save, checked field by field
  // below.
  THttpResult r = Save({{"token", owner},
                        {"users", users},
                        {"autoLockMinutes", 5},
                        {"requireLoginOnStart", "yes"},
                        {"auditNote", "   "}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body.find("pinHash"), std::string::npos);
  // The answer returns the request's own token, not a new one.
  EXPECT_EQ(Json(r).contains("token"), true) << "the request's own token";
  EXPECT_EQ(Json(r)["token"], owner);

  const std::string text = testing::ReadFile(AccessFile());
  // The raw text is searched, so neither a PIN nor the interface's hasPin flag is written
  // anywhere.
  EXPECT_EQ(text.find("\"pin\""), std::string::npos);
  EXPECT_EQ(text.find("hasPin"), std::string::npos);
  TJson stored = TJson::parse(text);
  EXPECT_EQ(stored["autoLockMinutes"], 5);
  EXPECT_EQ(stored["requireLoginOnStart"], false) << "a non-boolean keeps the stored value";
  // The roster's six accounts plus the new rider make seven.
  EXPECT_EQ(stored["users"].size(), 7u) << "the non-object is dropped";
  EXPECT_EQ(stored["users"][0]["pinHash"], stored_owner_hash) << "no PIN sent: the hash is kept";
  // The account sent without an id is given one starting with "usr-".
  EXPECT_EQ(stored["users"][6]["id"].get<std::string>().rfind("usr-", 0), 0u);
  // A note of spaces records an empty event instead of the default text.
  EXPECT_EQ(stored["auditLog"][0]["event"], "") << "a blank note gives an empty event";
  EXPECT_EQ(SignIn("carl", "7777").status, 200);
  // The trimmed new PIN replaces the old one.
  EXPECT_EQ(SignIn("carl", "3333").status, 401);
  EXPECT_EQ(SignIn("rider", "8888").status, 200);
}

TEST_F(AccessStoreTest, AuditLogKeepsTheNewestHundred) {
  // Staff Access is still off here, and the owner has no PIN, so an empty PIN signs in.
  const std::string token = TokenFor("admin", "");
  for (int i = 1; i <= 101; ++i)
    ASSERT_EQ(Post("/api/tovani/rbac/audit", TJson{{"event", "e" + std::to_string(i)}, {"token", token}}.dump()).body,
              R"({"ok":true})");
  TJson log = Json(Get("/api/tovani/rbac/config"))["auditLog"];
  // Of 101 entries, only the newest 100 are kept. Newest comes first, so e1 is the one dropped.
  ASSERT_EQ(log.size(), 100u);
  EXPECT_EQ(log[0]["event"], "e101");
  EXPECT_EQ(log[0]["actor"], "Admin / Owner") << "from the session";
  EXPECT_EQ(log[99]["event"], "e2") << "the oldest entries went first";

  // The actor is trimmed. Without an actor the entry reads "System". An event of spaces adds
  // nothing, so e103 stays newest.
  Post("/api/tovani/rbac/audit", R"({"event":" e102 ","actor":"  Counter 2 "})");
  Post("/api/tovani/rbac/audit", R"({"event":"e103"})");
  Post("/api/tovani/rbac/audit", R"({"event":"   ","actor":"x"})");  // nothing to record
  EXPECT_EQ(NewestAudit(0), "System|e103");
  EXPECT_EQ(NewestAudit(1), "Counter 2|e102");
}

// With Staff Access on, only a session writes the log, under its own
// name; only those who manage staff read it; the depot's database keeps
// every entry after the file's hundred have moved on.
TEST_F(AccessStoreTest, AuditLogWithStaffAccessOn) {
  const std::string owner = TurnOnWithRoster();
  const std::string cashier = TokenFor("carl", "3333");
  const std::string before = testing::ReadFile(AccessFile());
  // Without a session the post is refused and the actor named in the body is ignored.
  EXPECT_EQ(Post("/api/tovani/rbac/audit", R"({"event":"wiped","actor":"Admin / Owner"})").status, 401);
  EXPECT_EQ(testing::ReadFile(AccessFile()), before) << "nothing written without a session";
  ASSERT_EQ(Post("/api/tovani/rbac/audit?_tvn_tok=" + cashier, R"({"event":"Drawer opened","actor":"Admin / Owner"})")
                .status,
            200);
  EXPECT_EQ(NewestAudit(), "Carl Cashier|Drawer opened") << "the session's name, not the body's";

  // Reads the configuration as the given token. The user list is answered to anyone, while the
  // length of the audit log shows who may read it.
  auto config_log = [&](const std::string& token) {
    const TJson config = Json(Get("/api/tovani/rbac/config?_tvn_tok=" + token));
    EXPECT_EQ(config["users"].size(), testing::Roster().size()) << "the lock screen still lists the staff";
    return config["auditLog"].size();
  };
  // An empty token means no session.
  EXPECT_EQ(config_log(""), 0u);
  EXPECT_EQ(config_log(cashier), 0u);
  EXPECT_GT(config_log(owner), 0u);

  // A hundred and fifty sign-ins push the first entries out of the file,
  // not out of the history.
  for (int i = 0; i < 150; ++i) TokenFor("vic", "5555");
  // The file still holds only the newest 100 entries after the sign-ins.
  const TJson file_log = StoredDocument()["auditLog"];
  ASSERT_EQ(file_log.size(), 100u);
  EXPECT_EQ(Get("/api/tovani/rbac/audit?_tvn_tok=" + cashier).status, 403);
  // 500 is the largest limit accepted. limit=501 is refused below.
  const TJson page = Json(Get("/api/tovani/rbac/audit?limit=500&_tvn_tok=" + owner));
  const TJson& entries = page["entries"];
  // More than 150 entries: the sign-ins plus the entries written earlier in this test.
  ASSERT_GT(entries.size(), 150u);
  EXPECT_EQ(entries[0]["actor"], "Vic Viewer");
  // Newest first, as in the file, so the two lists start at the same entry.
  EXPECT_EQ(entries[0]["event"], file_log[0]["event"]);
  bool drawer_kept = false;
  for (const TJson& e : entries) drawer_kept = drawer_kept || e["event"] == "Drawer opened";
  EXPECT_TRUE(drawer_kept);
  // Pages go back from an id; bad numbers are refused.
  const int64_t second_id = entries[1]["id"].get<int64_t>();
  const TJson older = Json(Get("/api/tovani/rbac/audit?limit=1&before=" + std::to_string(second_id + 1) +
                               "&_tvn_tok=" + owner))["entries"];
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0]["id"], second_id);
  // Limits outside 1..500, a limit that is not a number, and a negative before are each answered
  // 400.
  for (const char* query : {"limit=0", "limit=501", "limit=ten", "before=-1"}) {
    THttpResult r = Get(std::string("/api/tovani/rbac/audit?") + query + "&_tvn_tok=" + owner);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(Json(r)["ok"], false);
  }
}

TEST_F(AccessStoreTest, InfoWithoutASessionShowsOnlyIdentityWhenStaffAccessIsOn) {
  // With the business file in place, the full info document has 15 keys.
  testing::WriteFile(AppPath() / "data" / "tovani_business.json", R"({"name":"Depot"})");
  const std::vector<std::string> full = Keys(Json(Get("/api/tovani/info")));
  EXPECT_EQ(full.size(), 15u) << "Staff Access off: everything";

  const std::string owner = TurnOnWithRoster();
  // With Staff Access on and no session, only these nine identity keys are answered.
  EXPECT_EQ(Keys(Json(Get("/api/tovani/info"))),
            (std::vector<std::string>{"ok", "appSlug", "appName", "version", "platform", "machineId", "lanPhoneURL",
                                      "productPageURL", "update"}));
  EXPECT_EQ(Keys(Json(Get("/api/tovani/info?_tvn_tok=" + TokenFor("vic", "5555")))), full);
  // A well-formed but unknown token counts as no session.
  EXPECT_EQ(Keys(Json(Get("/api/tovani/info?_tvn_tok=TVNSESS-000000000000000000000000"))).size(), 9u);
}

// The permission rules and look-ups, where HTTP would only hide the case.
TEST(AccessDocumentTest, PermissionRules) {
  // A document built directly with a fixed timestamp, so the rules are checked without a server.
  const TJson doc = FreshAccessDocument("2025-03-07 14:05:09");
  TJson no_roles = doc;
  no_roles["roles"] = TJson::array();
  const TJson owner_lower = {{"roleId", "Admin"}};
  const TJson custom = {{"roleId", "manager"}, {"useCustomPermissions", true}, {"actions", {{"canCreate", true}}}};
  const TJson custom_no_actions = {{"roleId", "manager"}, {"useCustomPermissions", true}};
  const TJson odd_active = {{"roleId", "cashier"}, {"active", "false"}};
  const TJson suspended = {{"roleId", "admin"}, {"active", false}};
  const TJson orphan = {{"roleId", "gone"}};
  struct {
    const TJson* doc;
    const TJson* user;
    const char* action;
    bool allowed;
  } cases[] = {
      {&no_roles, &owner_lower, "canManageUsers", true},  // "admin" in any case, roles or not
      {&doc, &custom, "canCreate", true},
      {&doc, &custom, "canEdit", false},            // the role's flags are not consulted
      {&doc, &custom_no_actions, "canEdit", true},  // no own flags: the role's
      {&doc, &odd_active, "canCreate", true},       // a non-boolean active counts as active
      {&doc, &suspended, "canCreate", false},
      {&doc, &orphan, "canPrint", false},
      {nullptr, &owner_lower, "canCreate", false},
  };
  // HasPermission takes pointers. A null document denies even an owner.
  for (const auto& c : cases)
    EXPECT_EQ(HasPermission(c.doc, c.user, c.action), c.allowed) << *c.user << " " << c.action;

  // Lookup trims the text and matches the username or the id in any case.
  EXPECT_EQ(FindStaffUser(doc, " ADMIN "), &doc["users"][0]);
  EXPECT_EQ(FindStaffUser(doc, "Usr-Admin"), &doc["users"][0]);
  // A prefix of an id does not match, and blank text finds nobody.
  EXPECT_EQ(FindStaffUser(doc, "usr-admi"), nullptr);
  EXPECT_EQ(FindStaffUser(doc, "  "), nullptr);
  EXPECT_EQ(FindRole(doc, "VIEWER"), &doc["roles"][4]);

  // A PIN of spaces trims to nothing and gives an empty hash, the same as an account without a
  // PIN.
  EXPECT_EQ(ComputePinHash("tovani-gas-water", "usr-a", "  "), "");
  EXPECT_EQ(ComputePinHash("tovani-gas-water", " usr-a ", " 1234 "),
            ComputePinHash("tovani-gas-water", "usr-a", "1234"));
  // The hash also changes with the user id and with the slug, so the same PIN never gives the same
  // hash across accounts or apps.
  EXPECT_NE(ComputePinHash("tovani-gas-water", "usr-a", "1234"), ComputePinHash("tovani-gas-water", "usr-b", "1234"));
  EXPECT_NE(ComputePinHash("tovani-gas-water", "usr-a", "1234"), ComputePinHash("tovani-other", "usr-a", "1234"));
}

}  // namespace
}  // namespace tovani
