// Sign-in and sign-out over real HTTP, the session token's form, and the
// limit on wrong PINs (the engine's clock is moved, never slept on).
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "suite/access/access_fixture.h"
#include "suite/access/sessions.h"

namespace tovani {
namespace {

using testing::THttpResult;

// The exact body of every wrong-PIN refusal. The comparisons are byte for byte, so any change to
// the engine's wording or spacing fails every case that uses it.
constexpr const char* kIncorrectPin = R"({"ok":false,"error":"Incorrect PIN. Please try again."})";

// Every test here starts with Staff Access on and the roster in place. owner_token_ keeps the
// owner's session for saves that need canManageUsers.
class AccessSignInTest : public testing::TAccessTest {
 protected:
  void SetUp() override {
    // The base SetUp runs before TurnOnWithRoster, which makes its requests through the fixture's
    // helpers.
    TAccessTest::SetUp();
    owner_token_ = TurnOnWithRoster();
  }
  // A request only a signed-in cashier (or better) may make.
  int RecordSale(const std::string& token) {
    // The token travels in the _tvn_tok query parameter. With an empty body, a request the access
    // gate lets through is refused by the depot with 400, and a request the gate stops gets 401,
    // so the status tells the two apart.
    return testing::HttpCall(port_, "POST", "/api/delivery?_tvn_tok=" + token, "{}").status;
  }
  std::string owner_token_;
};

// Draws 10000 tokens. Each must be 32 characters: the 8-character "TVNSESS-" prefix and then 24
// more. The set size must reach 10000, so no token repeats.
TEST(SessionTokenTest, FormAndDistinctness) {
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    const std::string token = NewSessionTokenText();
    ASSERT_EQ(token.size(), 32u);
    ASSERT_EQ(token.rfind("TVNSESS-", 0), 0u);
    // Starting at index 8 skips the prefix. isxdigit with !islower leaves only 0-9 and A-F. The
    // unsigned char cast keeps isxdigit defined for any byte.
    for (size_t k = 8; k < token.size(); ++k)
      ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(token[k])) && !std::islower(token[k])) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 10000u);
}

TEST_F(AccessSignInTest, SignInAnswersTokenUserAndConfig) {
  // The user name in capitals finds the account.
  THttpResult r = SignIn("CARL", " 3333 ");
  // "CARL" with " 3333 " succeeds, so the user name is matched in any case and the PIN is trimmed
  // before it is checked.
  ASSERT_EQ(r.status, 200) << r.body;
  // Checked on the raw text, because parsing would hide the spacing the engine writes.
  EXPECT_EQ(r.body.rfind("{ \"ok\" : true", 0), 0u) << "spaced form";
  TJson answer = Json(r);
  std::vector<std::string> keys;
  // Keys are gathered in iteration order, so this checks the order of the keys as well as which
  // keys there are.
  for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "token", "user", "config"}));
  const std::string token = answer["token"];
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(answer["user"]["id"], "usr-cash");
  EXPECT_EQ(answer["user"]["hasPin"], true);
  EXPECT_EQ(answer["config"]["currentUser"]["id"], "usr-cash");
  // The configuration inside the answer carries the same token as the top level.
  EXPECT_EQ(answer["config"]["token"], token);
  EXPECT_EQ(r.body.find("pinHash"), std::string::npos) << "no PIN hash leaves the engine";
  EXPECT_EQ(NewestAudit(), "Carl Cashier|Signed in (cashier)");
  // The timestamp comes from the test's engine clock, not the wall clock.
  EXPECT_EQ(StoredDocument()["auditLog"][0]["ts"], "2025-03-07 14:05:09");
  EXPECT_EQ(RecordSale(token), 400) << "the session passes the gate; the depot validates";

  // The configuration route reads the token from _tvn_tok, else token.
  EXPECT_EQ(Json(Get("/api/tovani/rbac/config?token=" + token))["currentUser"]["id"], "usr-cash");
  // With both parameters present, _tvn_tok wins, even though token holds the junk value "x".
  EXPECT_EQ(Json(Get("/api/tovani/rbac/config?_tvn_tok=" + token + "&token=x"))["currentUser"]["id"], "usr-cash");
  EXPECT_TRUE(Json(Get("/api/tovani/rbac/config"))["currentUser"].is_null()) << "Staff Access on, no session";
}

// Each case posts a raw body to the login route. Unknown or missing names give 404. A wrong, empty
// or non-text PIN gives 401. A blank userId falls back to username.
TEST_F(AccessSignInTest, RefusalsAndTheirAuditEntries) {
  struct {
    TJson body;
    int status;
    const char* answer;
  } cases[] = {
      {{{"username", "nobody"}, {"pin", "1"}}, 404, R"({"ok":false,"error":"User account not found."})"},
      {TJson::object(), 404, R"({"ok":false,"error":"User account not found."})"},
      {{{"userId", "usr-view"}, {"pin", "9999"}}, 401, kIncorrectPin},
      {{{"userId", " "}, {"username", "vic"}, {"pin", ""}}, 401, kIncorrectPin},
      {{{"username", "vic"}, {"pin", 5555}}, 401, kIncorrectPin},  // a PIN must be text
  };
  // Runs the cases in order. The last three name Vic's account, which the audit check below relies
  // on.
  for (const auto& c : cases) {
    THttpResult r = Post("/api/tovani/rbac/login", c.body.dump());
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  // Vic's three refusals are the three newest audit entries, so the 404 cases wrote nothing newer.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NewestAudit(i), "Vic Viewer|Failed PIN sign-in attempt blocked");

  TJson users = RosterUsers(false);
  // Index 4 in RosterUsers order is the account that signs in as vic. Suspending it turns the
  // right PIN into a 403.
  users[4]["active"] = false;
  ASSERT_EQ(Save({{"token", owner_token_}, {"users", users}}).status, 200);
  THttpResult r = SignIn("vic", "5555");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"This staff account is currently suspended. Contact your administrator."})");
}

TEST_F(AccessSignInTest, AccountWithoutPinSignsInWithAnyPin) {
  TJson users = RosterUsers(true);
  // The new account has no pin field at all.
  users.push_back({{"id", "usr-rider"}, {"name", "Rita Rider"}, {"username", "rita"}, {"roleId", "viewer"}});
  ASSERT_EQ(Save({{"token", owner_token_}, {"users", users}}).status, 200);
  EXPECT_EQ(SignIn("rita", "").status, 200);
  // Lookup also accepts the account id in any case. With no PIN set, any PIN, even "", signs in.
  EXPECT_EQ(SignIn("usr-RIDER", "anything").status, 200);
}

TEST_F(AccessSignInTest, SignOutEndsTheSessionWhoeverAsks) {
  const std::string cashier = TokenFor("carl", "3333");
  const std::string second = TokenFor("carl", "3333");
  // Two sign-ins with the same PIN give two live tokens.
  ASSERT_NE(cashier, second) << "one account may hold several sessions";
  // Anyone holding a token can end it.
  EXPECT_EQ(Post("/api/tovani/rbac/logout", TJson{{"token", " " + cashier + " "}}.dump()).body, R"({"ok":true})");
  EXPECT_EQ(NewestAudit(), "Carl Cashier|Signed out / locked workstation");
  EXPECT_EQ(RecordSale(cashier), 401);
  EXPECT_EQ(RecordSale(second), 400) << "the other session lives on";
  // An unknown or ended token: the same answer, nothing written.
  const std::string before = testing::ReadFile(AccessFile());
  EXPECT_EQ(Post("/api/tovani/rbac/logout", TJson{{"token", cashier}}.dump()).body, R"({"ok":true})");
  EXPECT_EQ(Post("/api/tovani/rbac/logout", "not json").body, R"({"ok":true})");
  EXPECT_EQ(testing::ReadFile(AccessFile()), before);
}

// Wrong PINs one minute apart: failures at t, t+60, ..., t+240, leaving now_ at t+300. The fifth
// failure locks until t+240+900. At t+300 that leaves 840 s, so the answer says 14 minutes and
// Retry-After is 840.
TEST_F(AccessSignInTest, FiveWrongPinsLockTheAccountForFifteenMinutes) {
  for (int i = 0; i < 5; ++i) {
    THttpResult r = SignIn("carl", "0000");
    ASSERT_EQ(r.status, 401) << "attempt " << i + 1;
    now_ += 60;
  }
  // Locked: even the right PIN is refused, and says when to come back;
  // refusals while locked write nothing.
  const std::string before = testing::ReadFile(AccessFile());
  THttpResult locked = SignIn("carl", "3333");
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.body, R"({"ok":false,"error":"Too many wrong PINs. Try again in 14 minutes.","locked":true,)"
                         R"("retryAfterMinutes":14})");
  EXPECT_EQ(locked.headers["retry-after"], "840");
  // Twenty more refusals while locked neither write the file nor extend the lock. The "1 minute"
  // check below still lands on the original end.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(SignIn("carl", "0000").status, 429);
  EXPECT_EQ(testing::ReadFile(AccessFile()), before);
  EXPECT_EQ(TokenFor("mary", "2222").empty(), false) << "other accounts are not affected";

  // Now at t+1139, 1 s remains, and the message rounds that up to 1 minute. One more second
  // reaches t+1140 and the lock ends.
  now_ += 14 * 60 - 1;
  EXPECT_EQ(Json(SignIn("carl", "3333"))["error"], "Too many wrong PINs. Try again in 1 minute.");
  now_ += 1;
  EXPECT_EQ(SignIn("carl", "3333").status, 200) << "the lock has ended";

  // The right PIN cleared the count: four more wrong ones do not lock.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SignIn("carl", "0000").status, 401);
  EXPECT_EQ(SignIn("carl", "3333").status, 200);
  // Wrong PINs spread wider than the window never add up to a lock.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(SignIn("carl", "0000").status, 401) << i;
    now_ += 4 * 60;
  }
}

// Each save with a wrong adminPin is refused with 403 and counts as a failure on the owner's
// account.
TEST_F(AccessSignInTest, AdminPinOfASaveCountsTowardsTheSameLock) {
  const TJson save = {{"adminPin", "9999"}, {"auditNote", "x"}};
  for (int i = 0; i < 5; ++i) {
    THttpResult r = Save(save);
    ASSERT_EQ(r.status, 403) << r.body;
  }
  TJson right = {{"adminPin", "1111"}};
  const std::string before = testing::ReadFile(AccessFile());
  // The clock has not moved since the fifth failure, so the full 15 minutes remain, and even the
  // right PIN is refused.
  THttpResult locked = Save(right);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(Json(locked)["error"], "Too many wrong PINs. Try again in 15 minutes.");
  EXPECT_EQ(testing::ReadFile(AccessFile()), before) << "a refusal while locked writes nothing";
  EXPECT_EQ(SignIn("admin", "1111").status, 429) << "the owner's sign-in shares the count";
  // Exactly 15 minutes later the lock has ended and the same save succeeds.
  now_ += 15 * 60;
  EXPECT_EQ(Save(right).status, 200);
}

// A sale and a settled M-Pesa code record the member of staff signed in on
// the request, whatever name the body gives; a request without a session
// records nobody once Staff Access is off.
TEST_F(AccessSignInTest, SalesRecordWhoIsSignedIn) {
  // Adds a stock item for the sale below, which refers to it as cylinder_id 1.
  THttpResult item = Post("/api/cylinder?_tvn_tok=" + owner_token_,
                          R"({"sku":"G13","brand_name":"Gas 13kg","refill_price":1900,"full_stock":10})");
  ASSERT_EQ(item.status, 200) << item.body;
  const std::string cashier = TokenFor("carl", "3333");
  // The body names "Somebody Else", but staff_name is taken from the cashier's session. The
  // workstation is passed through as given.
  const std::string sale = R"({"payment_method":"M-Pesa","mpesa_to_follow":true,"staff_name":"Somebody Else",)"
                           R"("workstation":"Till 2","lines":[{"cylinder_id":1}]})";
  THttpResult r = Post("/api/sale?_tvn_tok=" + cashier, sale);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Json(r)["staff_name"], "Carl Cashier");
  EXPECT_EQ(Json(r)["workstation"], "Till 2");
  const std::string manager = TokenFor("mary", "2222");
  r = Post("/api/mpesa/settle?_tvn_tok=" + manager, R"({"sale_ref":"SL-2025-001","mpesa_ref":"QK12AB34CD"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // settled_by likewise comes from the manager's session, not from the body.
  EXPECT_EQ(Json(r)["settled_by"], "Mary Manager");

  // With Staff Access off, the cashier's token is still sent, yet the sale records an empty
  // staff_name.
  ASSERT_EQ(Save({{"token", owner_token_}, {"enabled", false}}).status, 200);
  r = Post("/api/sale?_tvn_tok=" + cashier, sale);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Json(r)["staff_name"], "");
}

}  // namespace
}  // namespace tovani
