// The request gate over real HTTP: every caller of the roster against the
// settings, export, exempt, delete and always-open paths, with Staff Access
// on and off, depot and suite routes alike.
#include <gtest/gtest.h>

#include <string>

#include "suite/access/access_fixture.h"

namespace tovani {
namespace {

using testing::HttpCall;
using testing::THttpResult;

class AccessGateTest : public testing::TAccessTest {
 protected:
  // Callers in the order of a row's expectations.
  enum TCaller { kNone, kOwner, kManager, kCashier, kAccountant, kViewer, kSuspended, kCallers };

  void SetUp() override {
    TAccessTest::SetUp();
    tokens_[kOwner] = TurnOnWithRoster();
    const char* keys[] = {"", "admin", "mary", "carl", "ann", "vic", "sam"};
    const char* pins[] = {"", "1111", "2222", "3333", "4444", "5555", "6666"};
    for (int c = kManager; c < kCallers; ++c) tokens_[c] = TokenFor(keys[c], pins[c]);
    // Sam signed in while active and is then suspended: his session stops counting.
    TJson users = RosterUsers(false);
    users[5]["active"] = false;
    ASSERT_EQ(Save({{"token", tokens_[kOwner]}, {"users", users}}).status, 200);
  }

  // Sends the request with the caller's token in the query.
  THttpResult Call(const std::string& method, const std::string& path, TCaller caller) {
    std::string target = path;
    if (caller != kNone) target += "?_tvn_tok=" + tokens_[caller];
    return HttpCall(port_, method, target, method == "GET" || method == "OPTIONS" ? "" : "{}");
  }

  std::string tokens_[kCallers];
};

struct TGateRow {
  const char* method;
  const char* path;
  // One letter per caller (none, owner, manager, cashier, accountant,
  // viewer, suspended): P passes, 1 sign-in required, E export refused,
  // R read-only refused, X restricted.
  const char* expect;
};

const TGateRow kGateRows[] = {
    // Always open, with any method, even where no route exists.
    {"DELETE", "/api/tovani/info", "PPPPPPP"},
    {"POST", "/api/tovani/status", "PPPPPPP"},
    {"GET", "/api/tovani/sync/ping", "PPPPPPP"},
    {"OPTIONS", "/api/settings", "PPPPPPP"},
    {"OPTIONS", "/api/tovani/backup/download", "PPPPPPP"},
    // Settings: reading needs a session and the right.
    {"GET", "/api/settings", "1PXXXX1"},
    {"POST", "/api/settings", "1PXXXX1"},
    {"POST", "/api/preset", "1PXXXX1"},
    {"POST", "/api/tovani/integrations", "1PXXXX1"},
    {"GET", "/api/tovani/backup/config", "1PXXXX1"},
    {"POST", "/api/tovani/backup/restore", "1PXXXX1"},
    {"POST", "/api/tovani/business-profile", "1PXXXX1"},
    {"GET", "/api/tovani/business-profile", "1PPPPP1"},
    {"POST", "/api/tovani/backup/cloud/restore", "1PXXXX1"},
    {"POST", "/api/tovani/backup/cloud/delete", "1PXXXX1"},
    // Exports, the depot's own included, need a session and the right.
    {"GET", "/api/export/csv", "1PPEPE1"},
    {"GET", "/api/export/excel", "1PPEPE1"},
    {"GET", "/api/tovani/backup/download", "1PPEPE1"},
    {"GET", "/api/tovani/sync/export", "1PPEPE1"},
    {"GET", "/api/export-reports", "1PPEPE1"},
    {"POST", "/api/export-reports", "1PPEPE1"},
    // Recording needs canCreate or canEdit.
    {"POST", "/api/delivery", "1PPPRR1"},
    {"POST", "/api/sale", "1PPPRR1"},
    {"POST", "/api/mpesa/settle", "1PPPRR1"},
    {"PUT", "/api/rider", "1PPPRR1"},
    {"POST", "/api/tovani/customers", "1PPPRR1"},
    {"POST", "/api/tovani/no-such-route", "1PPPRR1"},
    {"POST", "/api/state", "1PPPRR1"},
    {"POST", "/api/delivery-status", "1PPPRR1"},
    // A verify records the payment, whatever its method.
    {"GET", "/api/tovani/customer-paystack/verify", "1PPPRR1"},
    {"GET", "/api/tovani/customer-paypal/verify", "1PPPRR1"},
    // Paths that only look, check or notify need just a session.
    {"POST", "/api/tovani/rbac/audit", "1PPPPP1"},
    {"POST", "/api/tovani/notify", "1PPPPP1"},
    {"POST", "/api/tovani/open-url", "1PPPPP1"},
    {"POST", "/api/tovani/report-view", "1PPPPP1"},
    {"PUT", "/api/receipt/preview", "1PPPPP1"},
    {"POST", "/api/tovani/payments/verify", "1PPPPP1"},
    {"POST", "/api/tovani/printers/scan", "1PPPPP1"},
    {"POST", "/api/tovani/app/check-update", "1PPPPP1"},
    // DELETE needs canDelete, whatever the path says.
    {"DELETE", "/api/tovani/customers", "1PXXXX1"},
    {"DELETE", "/api/delivery-status", "1PXXXX1"},
    // The audit history is for those who manage staff.
    {"GET", "/api/tovani/rbac/audit", "1PXXXX1"},
    // Reading the depot's records needs a session.
    {"GET", "/api/state", "1PPPPP1"},
    {"GET", "/api/tovani/customers", "1PPPPP1"},
    {"GET", "/api/receipt/12", "1PPPPP1"},
    {"GET", "/api/sale", "1PPPPP1"},
    {"GET", "/api/mpesa/open", "1PPPPP1"},
    {"GET", "/api/report-preview", "1PPPPP1"},
    {"GET", "/api/tovani/backup/status", "1PPPPP1"},
    {"PATCH", "/api/delivery", "1PPPPP1"},
};

TEST_F(AccessGateTest, EachCallerAgainstEachPath) {
  const char* refusals[128] = {};
  refusals['1'] = testing::kSignInRequired;
  refusals['E'] = testing::kExportDenied;
  refusals['R'] = testing::kReadOnly;
  refusals['X'] = testing::kRestricted;
  for (const TGateRow& row : kGateRows) {
    for (int c = kNone; c < kCallers; ++c) {
      THttpResult r = Call(row.method, row.path, static_cast<TCaller>(c));
      const char want = row.expect[c];
      SCOPED_TRACE(std::string(row.method) + " " + row.path + " caller " + std::to_string(c));
      if (want == 'P') {
        EXPECT_EQ(r.body.find("\"rbacRequired\""), std::string::npos) << r.body;
        EXPECT_EQ(r.body.find("\"rbacDenied\""), std::string::npos) << r.body;
        EXPECT_NE(r.status, 0);
      } else {
        EXPECT_EQ(r.status, want == '1' ? 401 : 403);
        EXPECT_EQ(r.body, refusals[static_cast<int>(want)]);
        EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
      }
    }
  }
}

TEST_F(AccessGateTest, StaffAccessOffLetsEveryRequestPass) {
  TJson off = {{"token", tokens_[kOwner]}, {"enabled", false}};
  ASSERT_EQ(Save(off).status, 200);
  for (const TGateRow& row : kGateRows) {
    for (TCaller c : {kNone, kViewer, kSuspended}) {
      THttpResult r = Call(row.method, row.path, c);
      EXPECT_EQ(r.body.find("\"rbac"), std::string::npos) << row.method << " " << row.path << ": " << r.body;
    }
  }
}

// The interface's header wins over the query and the body; a blank one
// counts as none.
TEST_F(AccessGateTest, TokenFromHeaderFirst) {
  auto sale = [&](const std::string& header, const std::string& target) {
    return testing::HttpCallWithHeaders(port_, "POST", target, {"X-Tovani-Session: " + header}, "{}").status;
  };
  EXPECT_EQ(sale(tokens_[kCashier], "/api/delivery"), 400) << "the depot's own validation";
  EXPECT_EQ(sale(tokens_[kViewer], "/api/delivery?_tvn_tok=" + tokens_[kCashier]), 403);
  EXPECT_EQ(sale("  ", "/api/delivery?_tvn_tok=" + tokens_[kCashier]), 400);
  EXPECT_EQ(sale("TVNSESS-000000000000000000000000", "/api/delivery"), 401);
}

// A session ends after the auto-lock time without a request (twelve hours
// when no auto-lock is set); each request starts the time again.
TEST_F(AccessGateTest, IdleSessionsEnd) {
  auto state = [&](TCaller c) { return Call("GET", "/api/state", c).status; };
  // The roster was saved with no auto-lock.
  now_ += 12 * 3600 - 1;
  EXPECT_EQ(state(kCashier), 200);
  now_ += 12 * 3600 - 1;
  EXPECT_EQ(state(kCashier), 200) << "the last request started the time again";
  now_ += 12 * 3600;
  EXPECT_EQ(state(kCashier), 401);
  EXPECT_EQ(state(kCashier), 401) << "an ended session does not come back";

  TJson five = {{"token", TokenFor("admin", "1111")}, {"autoLockMinutes", 5}};
  ASSERT_EQ(Save(five).status, 200);
  const std::string cashier = TokenFor("carl", "3333");
  auto as_cashier = [&] { return HttpCall(port_, "GET", "/api/state?_tvn_tok=" + cashier, "").status; };
  now_ += 5 * 60 - 1;
  EXPECT_EQ(as_cashier(), 200);
  now_ += 5 * 60;
  EXPECT_EQ(as_cashier(), 401);
}

// The gate reads the query parameter, as it stands, then the body.
TEST_F(AccessGateTest, TokenFromQueryThenBody) {
  const std::string viewer = tokens_[kViewer];
  const std::string cashier = tokens_[kCashier];
  auto sale = [&](const std::string& target, const std::string& body) {
    return HttpCall(port_, "POST", target, body).status;
  };
  const std::string body_as_cashier = TJson{{"_tvnToken", cashier}}.dump();
  // The query wins over the body: the viewer may not record.
  EXPECT_EQ(sale("/api/delivery?_tvn_tok=" + viewer, body_as_cashier), 403);
  // An empty query value falls back to the body; so does a missing one.
  EXPECT_EQ(sale("/api/delivery?x=1&_tvn_tok=&y=2", body_as_cashier), 400) << "the depot's own validation";
  EXPECT_EQ(sale("/api/delivery?_tvn_tok=%20", body_as_cashier), 401) << "%20 is taken as it stands, not blank";
  EXPECT_EQ(sale("/api/delivery", body_as_cashier), 400);
  // Other parameters around it do not matter.
  EXPECT_EQ(sale("/api/delivery?a=b&_tvn_tok=" + cashier + "&c=d", "{}"), 400);
  // Values are not percent-decoded: an encoded token is another token.
  std::string encoded = cashier;
  encoded.replace(7, 1, "%2D");
  EXPECT_EQ(sale("/api/delivery?_tvn_tok=" + encoded, "{}"), 401);
  // A body that is not an object, or a token that is not a string, gives none.
  EXPECT_EQ(sale("/api/delivery", "[\"" + cashier + "\"]"), 401);
  EXPECT_EQ(sale("/api/delivery", R"({"_tvnToken":12})"), 401);
  // Signing out ends the session at once.
  Post("/api/tovani/rbac/logout", TJson{{"token", cashier}}.dump());
  EXPECT_EQ(sale("/api/delivery", body_as_cashier), 401);
}

}  // namespace
}  // namespace tovani
