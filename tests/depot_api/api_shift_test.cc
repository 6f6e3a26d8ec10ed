// The shift routes over real HTTP: open, pay out, the X report, the close
// and its Z read back byte for byte; the sale refused without a shift; the
// blind count and the supervisor's PIN with Staff Access on; sales from
// several connections while the shift closes, each counted in one shift.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "depot_api/api_fixture.h"
#include "depot/depot_fixture.h"

namespace tovani::testing {
namespace {

class ApiShiftTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    // A refill price of 1900 means a cash sale of one unit at 2000 tendered gives 100 change, and
    // the opening float plus sales give the expected figures checked below.
    gas_ = AddCylinder({{"sku", "KGAS-13"}, {"refill_price", 1900}, {"full_stock", 1000}});
  }

  // Builds a cash sale of exactly one gas_ unit at the named till; `tendered` is the cash handed
  // over, from which the server works out the change.
  TJson SaleBody(const std::string& till, double tendered) const {
    return {{"payment_method", "Cash"},
            {"cash_tendered", tendered},
            {"workstation", till},
            {"lines", {{{"cylinder_id", gas_}, {"qty", 1}}}}};
  }

  // Adds the session token as the interface does: in the body for a POST,
  // in the query for a GET.
  static TJson Signed(TJson body, const std::string& token) {
    // An empty token leaves the body untouched, so tests with Staff Access off pass "" and send
    // unsigned requests.
    if (!token.empty()) body["_tvnToken"] = token;
    return body;
  }
  THttpResult Report(const std::string& query, const std::string& token = "") {
    // The query must already be URL-encoded (e.g. "workstation=Till%201"); a non-empty token is
    // added as the _tvn_tok parameter.
    return Get("/api/shift/report?" + query + (token.empty() ? "" : "&_tvn_tok=" + token));
  }

  int gas_ = 0;
};

// Expected cash 3600 = opening float 2000 + sale 1900 (2000 tendered less 100 change) − pay out
// 300; counting 3590 leaves a difference of −10.
TEST_F(ApiShiftTest, OpenPayOutReadTheXCloseAndReadTheZBackByteForByte) {
  const TJson settings_before = State()["settings"];
  EXPECT_EQ(PostOk("/api/shift/settings", R"({"enabled":true,"tolerance":50})").dump(),
            R"({"ok":true,"enabled":true,"tolerance":50.0,"deposits_in_money":false})");
  EXPECT_EQ(Parse(Get("/api/shift/settings")).dump(),
            R"({"ok":true,"enabled":true,"tolerance":50.0,"deposits_in_money":false})");
  // The shift settings are kept apart from the depot settings: changing them leaves the state
  // document's settings member unchanged.
  EXPECT_EQ(State()["settings"], settings_before);

  // With shifts enabled and none open at Till 1, the sale is refused with 409 and the
  // shift_required flag, not with a plain validation error.
  THttpResult refused = Post("/api/sale", SaleBody("Till 1", 2000));
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(Parse(refused).dump(),
            R"({"ok":false,"error":"Open a shift at Till 1 before selling.","shift_required":true})");

  TJson opened = PostOk("/api/shift/open", R"({"workstation":"Till 1","opening_float":2000})");
  EXPECT_EQ(opened["status"], "open");
  // An open shift has z_no 0; the number is given only at close, where the first Z becomes 1.
  EXPECT_EQ(opened["z_no"], 0);
  EXPECT_EQ(PostOk("/api/sale", SaleBody("Till 1", 2000))["change"].get<double>(), 100);
  EXPECT_EQ(PostOk("/api/shift/cash", R"({"workstation":"Till 1","direction":"out","amount":300,)"
                                      R"("reason":"Cleaning supplies"})")["amount"].get<double>(),
            300);

  THttpResult x = Report("workstation=Till%201");
  ASSERT_EQ(x.status, 200) << x.body;
  TJson xd = Parse(x);
  for (const char* member : {"ok", "shift_id", "status", "z_no", "opened_at", "closed_at", "opening_float",
                             "expected", "counted", "difference", "sales_count", "sales_total", "cash_in",
                             "cash_out", "change_given"})
    EXPECT_TRUE(xd.contains(member)) << member;
  EXPECT_EQ(xd["expected"].dump(), R"({"Cash":3600.0,"M-Pesa":0.0})");
  EXPECT_EQ(xd["change_given"].get<double>(), 100);
  // An X report taken before the close has no counts, so counted is an empty object.
  EXPECT_EQ(xd["counted"].dump(), "{}");

  THttpResult z = Post("/api/shift/close", R"({"workstation":"Till 1","counted":{"Cash":3590,"M-Pesa":0}})");
  ASSERT_EQ(z.status, 200) << z.body;
  TJson zd = Parse(z);
  EXPECT_EQ(zd["status"], "closed");
  EXPECT_EQ(zd["z_no"], 1);
  // The close reports the same expected totals the X report showed, so nothing was added between
  // the two calls.
  EXPECT_EQ(zd["expected"], xd["expected"]);
  EXPECT_EQ(zd["difference"].dump(), R"({"Cash":-10.0,"M-Pesa":0.0})");

  // A week and another shift's sales later, the Z reads back byte for byte.
  now_ += 7 * 24 * 3600;
  // A new shift and sale on the same till after the clock moves a week must not change the stored
  // Z.
  PostOk("/api/shift/open", R"({"workstation":"Till 1","opening_float":3590})");
  PostOk("/api/sale", SaleBody("Till 1", 1900));
  // The closed shift is fetched by its id, and its body must equal the close response exactly.
  THttpResult again = Report("shift_id=" + std::to_string(zd["shift_id"].get<int>()));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, z.body);
}

// Deposits taken in money: the sale answers what is due with the deposit
// on its own line, the slip prints it apart, and the shells brought back
// at the till say what to pay back; a depot that only records them sees
// none of these members.
TEST_F(ApiShiftTest, DepositsInMoneyAreDueWithTheSaleAndPaidBackWithTheShells) {
  // With refill 1000 and deposit 3000, one bottle bought with no shell returned owes 1000 for the
  // gas and 3000 in deposit.
  const int bottle = AddCylinder({{"sku", "KGAS-6"}, {"refill_price", 1000}, {"deposit_value", 3000}, {"full_stock", 10}});
  const TJson owed_sale = {{"payment_method", "Cash"}, {"workstation", "Till 1"}, {"customer_name", "Jane"},
                           {"customer_phone", "0712345678"},
                           {"lines", {{{"cylinder_id", bottle}, {"qty", 1}, {"empties_returned", 0}}}}};
  // deposits_in_money is still false here, so the sale charges only the refill and the reply
  // carries no deposit members.
  TJson recorded = PostOk("/api/sale", owed_sale);
  EXPECT_FALSE(recorded.contains("deposit_paid"));
  EXPECT_EQ(recorded["total_amount"], 1000);

  EXPECT_EQ(PostOk("/api/shift/settings", R"({"deposits_in_money":true})")["deposits_in_money"], true);
  PostOk("/api/shift/open", R"({"workstation":"Till 1","opening_float":0})");
  // The same sale, once deposits are taken in money, adds deposit_paid and total_due = 1000 + 3000
  // = 4000.
  TJson paid = PostOk("/api/sale", owed_sale);
  EXPECT_EQ(paid["total_amount"], 1000);
  EXPECT_EQ(paid["deposit_paid"], 3000);
  EXPECT_EQ(paid["total_due"], 4000);
  const std::string slip = paid["escpos"].get<std::string>();
  EXPECT_NE(slip.find("Deposit (refundable):"), std::string::npos) << slip;
  EXPECT_NE(paid["receipt_html"].get<std::string>().find("Paid with Deposit:"), std::string::npos);

  // The ledger row created by the sales without returned shells is used to bring one shell back at
  // Till 1.
  const int ledger = State()["empties_ledger"][0].value("id", 0);
  TJson back = PostOk("/api/empty-return", {{"ledger_id", ledger}, {"qty", 1}, {"workstation", "Till 1"}});
  EXPECT_EQ(back["deposit_paid_back"], 3000) << back.dump();
  TJson x = Parse(Report("workstation=Till%201"));
  EXPECT_EQ(x["deposits_paid"], 3000);
  EXPECT_EQ(x["deposits_paid_back"], 3000);
  EXPECT_EQ(x["sales_total"], 1000);
  // sales_total excludes deposits; expected Cash is 0 float + 1000 sales + 3000 deposit − 3000
  // paid back = 1000.
  EXPECT_EQ(x["expected"]["Cash"], 1000);
}

TEST_F(ApiShiftTest, RefusalsAnswerWithTheirStatusAndReason) {
  // An open shift on Till 1 makes the second case hit "already has an open shift" and lets the
  // cash and close cases reach their own checks.
  PostOk("/api/shift/open", R"({"workstation":"Till 1","opening_float":0})");
  struct TCase {
    const char* method;
    const char* target;
    const char* body;
    int status;
    const char* error;
  };
  const char* counts_object = "Enter the counted amounts as an object by payment method, such as "
                              "{\"Cash\": 5000, \"M-Pesa\": 12000}.";
  const TCase cases[] = {
      {"POST", "/api/shift/open", "{}", 400, "Name the till (workstation) the shift is for."},
      {"POST", "/api/shift/open", R"({"workstation":"Till 1"})", 400,
       "Till 1 already has an open shift, opened by Till 1 at 2025-03-07 14:05:09."},
      {"POST", "/api/shift/cash", R"({"workstation":"Till 1","direction":"up","amount":5,"reason":"x"})", 400,
       "Direction must be \"in\" or \"out\"."},
      {"POST", "/api/shift/close", R"({"workstation":"Till 1","counted":[1,2]})", 400, counts_object},
      {"POST", "/api/shift/close", R"({"workstation":"Till 1","counted":{"Cash":"many","M-Pesa":0}})", 400,
       counts_object},
      {"POST", "/api/shift/close", R"({"workstation":"Till 2","counted":{"Cash":0,"M-Pesa":0}})", 400,
       "Till 2 has no open shift. Open a shift first."},
      {"POST", "/api/shift/settings", R"({"tolerance":-1})", 400, "Tolerance cannot be negative."},
      {"GET", "/api/shift/report", "", 400, "Name the till (workstation) or the shift_id of the report."},
      {"GET", "/api/shift/report?shift_id=99", "", 404, "Shift 99 was not found."},
      {"GET", "/api/shift/report?shift_id=abc", "", 404, "Shift abc was not found."},
      {"GET", "/api/shift/report?workstation=Till%202", "", 404, "Till 2 has no open shift."},
  };
  // The method string picks the call; GET cases ignore the body.
  for (const TCase& c : cases) {
    THttpResult r = std::string(c.method) == "GET" ? Get(c.target) : Post(c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.target << " " << c.body << " -> " << r.body;
    // The whole body is compared as a dump, so a refusal must carry only ok and error, with no
    // extra member such as shift_required.
    EXPECT_EQ(Parse(r).dump(), TJson({{"ok", false}, {"error", c.error}}).dump()) << c.target << " " << c.body;
  }
}

TEST_F(ApiShiftTest, ACashiersCountIsBlindAndAShortBeyondTheToleranceTakesTheOwnersPin) {
  // The returned token is the owner's, the one with the settings right used below.
  const std::string owner = TurnOnStaffAccess();
  const std::string cashier = SignIn("usr-cash", "3333"), manager = SignIn("usr-mgr", "2222");
  // A tolerance of 20 makes the 100 short below too large to close without a supervisor.
  PostOk("/api/shift/settings", Signed({{"tolerance", 20}}, owner));
  // The tolerance is the settings right's: a cashier cannot widen it.
  EXPECT_EQ(Post("/api/shift/settings", Signed({{"tolerance", 5000}}, cashier)).status, 403);

  // Expected cash becomes 500 float + 1900 sale = 2400, the figure the cashier must never see
  // before counting.
  PostOk("/api/shift/open", Signed({{"workstation", "Till 1"}, {"opening_float", 500}}, cashier));
  PostOk("/api/sale", Signed(SaleBody("Till 1", 2000), cashier));

  // With the cashier's token the report is blind: no expected or difference, though sales_count is
  // still given.
  TJson blind = Parse(Report("workstation=Till%201", cashier));
  EXPECT_FALSE(blind.contains("expected"));
  EXPECT_FALSE(blind.contains("difference"));
  EXPECT_EQ(blind["sales_count"], 1);
  EXPECT_EQ(Parse(Report("workstation=Till%201", manager))["expected"].dump(), R"({"Cash":2400.0,"M-Pesa":0.0})");

  // Short by 100: refused without naming any expected figure, then with a
  // PIN that is nobody's, then with the manager's (no settings right).
  const TJson close = {{"workstation", "Till 1"}, {"counted", {{"Cash", 2300}, {"M-Pesa", 0}}}};
  // The empty PIN means none is sent; 9999 matches no one; 2222 is the manager's PIN, which is
  // refused because that role lacks the settings right.
  for (const char* pin : {"", "9999", "2222"}) {
    TJson body = Signed(close, cashier);
    if (*pin) body["supervisor_pin"] = pin;
    THttpResult r = Post("/api/shift/close", body);
    EXPECT_EQ(r.status, 403) << pin;
    EXPECT_EQ(Parse(r)["supervisor_required"], true) << r.body;
    // The refusal must not reveal the expected figure, either as the number 2400 or as an
    // "expected" member.
    EXPECT_EQ(r.body.find("2400"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("expected"), std::string::npos) << r.body;
  }
  // Five wrong PINs from this address lock it out: then even the right one
  // is refused until the lock has run its time.
  TJson body = Signed(close, cashier);
  // Together with 9999 and 2222 above, 4444, 5555 and 6666 make five wrong PINs; 1111 is then
  // refused only because of the lock.
  for (const char* pin : {"4444", "5555", "6666", "1111"}) {
    body["supervisor_pin"] = pin;
    EXPECT_EQ(Post("/api/shift/close", body).status, 403) << pin;
  }
  // Sixteen minutes later the same body, still carrying 1111, closes the shift, so the lock lasts
  // no more than that.
  now_ += 16 * 60;
  THttpResult z = Post("/api/shift/close", body);
  ASSERT_EQ(z.status, 200) << z.body;
  TJson zd = Parse(z);
  // supervisor names the PIN's owner, while closed_by names the user behind the session token.
  EXPECT_EQ(zd["supervisor"], "Admin / Owner");
  EXPECT_EQ(zd["closed_by"], "Carl Cashier");
  // The counts are stored: from here on the cashier sees the figures.
  EXPECT_EQ(zd["difference"].dump(), R"({"Cash":-100.0,"M-Pesa":0.0})");
  // Once the counts are stored, the cashier's own report of the closed shift equals the Z byte for
  // byte.
  EXPECT_EQ(Report("shift_id=" + std::to_string(zd["shift_id"].get<int>()), cashier).body, z.body);

  // The owner's day: every shift with its Z, the over/short per cashier.
  PostOk("/api/shift/open", Signed({{"workstation", "Till 2"}, {"opening_float", 0}}, manager));
  // The day report takes the token in the query, like the other GET routes.
  const std::string day = "/api/shift/day?date=" + LocalDate(now_) + "&_tvn_tok=";
  // A cashier is refused the day report.
  EXPECT_EQ(Get(day + cashier).status, 403);
  TJson owners = Parse(Get(day + owner));
  ASSERT_EQ(owners["ok"], true) << owners.dump();
  // The day holds the cashier's closed Z and the manager's open Till 2 shift.
  ASSERT_EQ(owners["shifts"].size(), 2u);
  EXPECT_EQ(owners["shifts"][0].dump(), zd.dump());
  EXPECT_EQ(owners["shifts"][1]["status"], "open");
  EXPECT_EQ(owners["open_count"], 1);
  // Only the closed shift adds a staff row; the open Till 2 shift adds none and does not change
  // the day's difference.
  EXPECT_EQ(owners["staff"].dump(),
            R"([{"staff":"Carl Cashier","shifts":1,"difference":{"Cash":-100.0,"M-Pesa":0.0}}])");
  EXPECT_EQ(owners["difference"].dump(), R"({"Cash":-100.0,"M-Pesa":0.0})");
  // A month of 13, a word and an unpadded month are each refused with the same message.
  for (const char* bad : {"2025-13-01", "yesterday", "2025-1-01"}) {
    THttpResult r = Get("/api/shift/day?date=" + std::string(bad) + "&_tvn_tok=" + owner);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(Parse(r)["error"], "Give the date as yyyy-mm-dd.");
  }
  // A valid date with no shifts answers with an empty list rather than an error.
  EXPECT_EQ(Parse(Get("/api/shift/day?date=2001-01-01&_tvn_tok=" + owner))["shifts"].dump(), "[]");
}

TEST_F(ApiShiftTest, SalesFromSeveralConnectionsWhileTheShiftClosesAreEachInOneShift) {
  PostOk("/api/shift/settings", R"({"enabled":true})");
  PostOk("/api/shift/open", R"({"workstation":"Till 1","opening_float":0})");
  // Each answer is tallied once: 200 as sold, 409 as refused (no open shift), and any other status
  // as other.
  std::atomic<int> sold{0}, refused{0}, other{0};
  std::vector<std::thread> sellers;
  // Four threads send 15 sales each, 60 in all, and all of them race against the close below.
  for (int t = 0; t < 4; ++t)
    sellers.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        THttpResult r = Post("/api/sale", SaleBody("Till 1", 1900));
        (r.status == 200 ? sold : r.status == 409 ? refused : other)++;
      }
    });
  // Waits until at least 10 sales have gone through, or all 60 have answered, so the close usually
  // lands in the middle of the stream.
  while (sold.load() < 10 && sold.load() + refused.load() + other.load() < 60)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Counted blind at any amount: with Staff Access off the closer is a supervisor.
  THttpResult z1 = Post("/api/shift/close", R"({"workstation":"Till 1","counted":{"Cash":0,"M-Pesa":0}})");
  // Reopening the till lets the remaining sales land in a second shift; sales sent between the
  // close and the reopen get 409.
  PostOk("/api/shift/open", R"({"workstation":"Till 1","opening_float":0})");
  // The threads are joined before the second close so that every sale is counted in z1 or z2.
  for (std::thread& t : sellers) t.join();
  THttpResult z2 = Post("/api/shift/close", R"({"workstation":"Till 1","counted":{"Cash":0,"M-Pesa":0}})");
  ASSERT_EQ(z1.status, 200) << z1.body;
  ASSERT_EQ(z2.status, 200) << z2.body;

  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(sold.load() + refused.load(), 60);
  const TJson a = Parse(z1), b = Parse(z2);
  // The two Z counts must add up to exactly the sales that succeeded, so no sale is lost or
  // counted in both shifts.
  EXPECT_EQ(a["sales_count"].get<int>() + b["sales_count"].get<int>(), sold.load());
  EXPECT_EQ(a["sales_total"].get<double>() + b["sales_total"].get<double>(), 1900.0 * sold.load());
  // The database rows grouped by shift_id must match the Z counts for shifts 1 and 2.
  TRawConnection raw(db_.Path());
  EXPECT_EQ(QueryRows(raw.Get(), "SELECT shift_id, COUNT(*) FROM sales GROUP BY shift_id ORDER BY shift_id;"),
            (std::vector<std::string>{"1|" + std::to_string(a["sales_count"].get<int>()),
                                      "2|" + std::to_string(b["sales_count"].get<int>())}));
}

}  // namespace
}  // namespace tovani::testing
