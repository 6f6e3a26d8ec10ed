// The M-Pesa reconciliation over real HTTP: a day of 200 sales posted as
// the counter posts them, the till's statement uploaded as text/csv, the
// lists read back, the same file again changing nothing, the owner's
// answers emptying the lists; a bad file refused with its line and nothing
// stored; the money view closed to a cashier.
#include <gtest/gtest.h>

#include <tuple>

#include "depot/depot_fixture.h"
#include "depot/mpesa_day_fixture.h"
#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

// Each test starts with one catalogue row, `gas_`, and signs requests by putting a session token
// in the `_tvn_tok` query parameter, because the statement upload's body is CSV, not JSON.
class ApiMpesaTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    // This runs after the base SetUp because the row is created through the API, which must
    // already answer. A stock of 1000 covers a day of sales that each take one cylinder.
    gas_ = AddCylinder({{"sku", "KGAS-13"}, {"refill_price", 1900}, {"full_stock", 1000}});
  }

  THttpResult Upload(const std::string& csv, const std::string& token = "") {
    // An empty token adds no parameter, so the request goes unsigned.
    return HttpCall(port_, "POST", "/api/mpesa/statement" + (token.empty() ? "" : "?_tvn_tok=" + token), csv,
                    "text/csv");
  }
  THttpResult Lists(const std::string& token = "") {
    // The range is fixed to 7 March 2025, the day MakeMpesaDay builds and the fixture clock's day.
    return Get("/api/mpesa/reconciliation?from=2025-03-07&to=2025-03-07" +
               (token.empty() ? "" : "&_tvn_tok=" + token));
  }

  TJson Sell(const TPlannedSale& s) {
    // The server clock is moved to the planned time first, so each sale is stamped when the day's
    // plan says it happened.
    now_ = s.at;
    TJson body = {{"payment_method", s.mpesa ? "M-Pesa" : "Cash"},
                  {"workstation", "Till 1"},
                  {"lines", {{{"cylinder_id", gas_}, {"qty", 1}, {"empties_returned", 1}, {"unit_price", s.price}}}}};
    // A sale whose code will follow carries only that flag, any other M-Pesa sale carries its
    // receipt code, and a cash sale carries neither.
    if (s.to_follow) body["mpesa_to_follow"] = true;
    else if (s.mpesa) body["mpesa_ref"] = s.code;
    return PostOk("/api/sale", body);
  }

  int gas_ = 0;
};

TEST_F(ApiMpesaTest, TheOwnerImportsTheDayReadsTheListsAndResolvesThem) {
  const TMpesaDay day = MakeMpesaDay(2025, 3, 7);
  std::vector<TJson> sales;
  for (const TPlannedSale& s : day.sales) sales.push_back(Sell(s));

  THttpResult first = Upload(day.statement);
  ASSERT_EQ(first.status, 200) << first.body;
  // Comparing the dumps requires exactly these four keys in this order with these values.
  // `skipped` counts the statement lines that were withdrawals or failed payments.
  EXPECT_EQ(Parse(first).dump(), TJson({{"ok", true},
                                        {"imported", day.receipts.size()},
                                        {"duplicates", 0},
                                        {"skipped", day.withdrawn_or_failed}})
                                     .dump());
  const THttpResult lists = Lists();
  ASSERT_EQ(lists.status, 200) << lists.body;
  const TJson doc = Parse(lists);
  EXPECT_EQ(doc["matched"].size(), day.matched.size());
  EXPECT_EQ(doc["unrecorded"].size(), day.unrecorded.size());
  EXPECT_EQ(doc["missing"].size(), day.missing.size());
  ASSERT_EQ(doc["suggested"].size(), day.suggested.size());
  // Every item in the four lists must carry receipt, amount and time. All lists except
  // "unrecorded" also carry order_nos, since an unrecorded receipt has no sale behind it.
  for (const char* list : {"matched", "unrecorded", "missing", "suggested"})
    for (const TJson& item : doc[list]) {
      for (const char* key : {"receipt", "amount", "time"}) EXPECT_TRUE(item.contains(key)) << list << key;
      EXPECT_EQ(item.contains("order_nos"), std::string(list) != "unrecorded") << list << item.dump();
    }
  // The sale's own answer supplies the order numbers that the fix_code suggestion must name,
  // together with the code the till really received.
  const TJson& mistyped = sales[day.mistyped];
  TJson order_nos = TJson::array();
  for (const TJson& o : mistyped["orders"]) order_nos.push_back(o["order_no"]);
  const TJson wanted = {{"receipt", day.mistyped_true},
                        {"sale_ref", mistyped["sale_ref"]},
                        {"order_nos", order_nos},
                        {"action", "fix_code"}};
  bool offered = false;
  // Any one suggestion matching on these four fields is enough; other fields are ignored.
  for (const TJson& s : doc["suggested"])
    offered = offered || (s["receipt"] == wanted["receipt"] && s["sale_ref"] == wanted["sale_ref"] &&
                          s["order_nos"] == wanted["order_nos"] && s["action"] == wanted["action"]);
  EXPECT_TRUE(offered) << doc["suggested"].dump();

  // The same file again adds nothing, and the lists read the same to the byte.
  EXPECT_EQ(Parse(Upload(day.statement)).dump(), TJson({{"ok", true},
                                                         {"imported", 0},
                                                         {"duplicates", day.receipts.size()},
                                                         {"skipped", day.withdrawn_or_failed}})
                                                      .dump());
  // The second upload must not change the stored data in any way that reaches the answer, down to
  // ordering and formatting.
  EXPECT_EQ(Lists().body, lists.body);

  // Settle both codes to follow and fix the typed one from the offers,
  // explain what is left: only matched and explained items remain.
  for (const TJson& s : doc["suggested"]) {
    TJson body = {{"action", s["action"]}, {"sale_ref", s["sale_ref"]}, {"receipt", s["receipt"]},
                  {"workstation", "Till 1"}};
    // A fix_code resolution is given a reason here; a settle resolution is sent without one.
    // Either way the sale must come back carrying the statement's receipt.
    if (s["action"] == "fix_code") body["reason"] = "Typed O for 0";
    EXPECT_EQ(PostOk("/api/mpesa/resolve", body)["mpesa_ref"], s["receipt"]);
  }
  for (const std::string& receipt : {day.double_second, day.unrecorded_payment})
    PostOk("/api/mpesa/resolve", TJson{{"action", "explain"}, {"receipt", receipt}, {"reason", "Refunded by phone"}});
  const TJson after = Parse(Lists());
  // Three more matches: the two settled codes to follow and the corrected typed code.
  EXPECT_EQ(after["matched"].size(), day.matched.size() + 3);
  EXPECT_EQ(after["unrecorded"].size() + after["missing"].size() + after["suggested"].size(), 0u) << after.dump();
  EXPECT_EQ(after["explained"].size(), 2u);
  EXPECT_EQ(after["explained"][0]["reason"], "Refunded by phone");
}

TEST_F(ApiMpesaTest, ABadFileOrRequestIsRefusedClearlyAndNothingIsStored) {
  const std::string header = "Receipt No.,Completion Time,Details,Transaction Status,Paid In,Withdrawn\n";
  THttpResult bad = Upload(header + "RKA0000001,2025-03-07 09:00:00,Pay,Completed,100,\n"
                                    "RKA0000002,2025-03-07 09:01:00,Pay,Completed,1OO,\n");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Parse(bad).dump(), TJson({{"ok", false},
                                      {"error", "Line 3: the amount paid in \"1OO\" is not a number."},
                                      {"line", 3}})
                                   .dump());
  EXPECT_EQ(Parse(Lists())["unrecorded"].size(), 0u);

  struct TCase {
    std::string method, target, body, type;
    int status;
    const char* error;
  };
  // Unlike the file error, these answers carry only ok and error, with no line member.
  const TCase cases[] = {
      {"POST", "/api/mpesa/statement", header, "application/json", 415, "Send the file as text/csv."},
      {"POST", "/api/mpesa/statement", header, "text/plain", 415, "Send the file as text/csv."},
      {"GET", "/api/mpesa/reconciliation?from=2025-03-08&to=2025-03-07", "", "", 400,
       "Give the dates as yyyy-mm-dd, from on or before to."},
      {"GET", "/api/mpesa/codes?from=07/03/2025", "", "", 400, "Give the dates as yyyy-mm-dd, from on or before to."},
      {"POST", "/api/mpesa/resolve", R"({"action":"refund"})", "application/json", 400,
       "Action must be \"settle\", \"fix_code\" or \"explain\"."},
      {"POST", "/api/mpesa/resolve", R"({"action":"settle","sale_ref":"S-NONE","receipt":"RKA0000001"})",
       "application/json", 400, "Sale S-NONE was not found."},
  };
  for (const TCase& c : cases) {
    // Cases without a type, the GETs, are sent as application/json.
    THttpResult r = HttpCall(port_, c.method, c.target, c.body, c.type.empty() ? "application/json" : c.type);
    EXPECT_EQ(r.status, c.status) << c.target << " -> " << r.body;
    EXPECT_EQ(Parse(r).dump(), TJson({{"ok", false}, {"error", c.error}}).dump()) << c.target;
  }
}

TEST_F(ApiMpesaTest, OnlyStaffWhoMaySeeTheMoneyReconcile) {
  TJson users = TJson::array();
  // Only an owner and a cashier are set up, so the money view is tried with just these two roles.
  for (auto [id, name, role, pin] : {std::tuple{"usr-admin", "Admin / Owner", "admin", "1111"},
                                     std::tuple{"usr-cash", "Carl Cashier", "cashier", "3333"}})
    users.push_back(
        TJson{{"id", id}, {"name", name}, {"username", id}, {"roleId", role}, {"active", true}, {"pin", pin}});
  // Saving the users returns the owner's token; the login returns the cashier's.
  const std::string owner =
      PostOk("/api/tovani/rbac/save", TJson{{"enabled", true}, {"users", users}})["token"].get<std::string>();
  const std::string cashier =
      PostOk("/api/tovani/rbac/login", TJson{{"username", "usr-cash"}, {"pin", "3333"}})["token"].get<std::string>();
  // A statement with just these three columns is accepted, as the owner's upload below shows.
  const std::string csv = "Receipt No.,Completion Time,Paid In\nRKA0000001,2025-03-07 09:00:00,100\n";
  const TJson explain = {{"action", "explain"}, {"receipt", "RKA0000001"}, {"reason", "Test"}};

  EXPECT_EQ(Upload(csv, cashier).status, 403);
  EXPECT_EQ(Lists(cashier).status, 403);
  EXPECT_EQ(Get("/api/mpesa/codes?_tvn_tok=" + cashier).status, 403);
  TJson signed_explain = explain;
  // The JSON resolve call is signed in its body through `_tvnToken` rather than in the query.
  signed_explain["_tvnToken"] = cashier;
  EXPECT_EQ(Post("/api/mpesa/resolve", signed_explain).status, 403);
  // The cashier's refused upload left nothing behind.
  EXPECT_EQ(Parse(Lists(owner))["unrecorded"].size(), 0u);

  EXPECT_EQ(Upload(csv, owner).status, 200);
  signed_explain["_tvnToken"] = owner;
  EXPECT_EQ(Post("/api/mpesa/resolve", signed_explain).status, 200);
  const TJson lists = Parse(Lists(owner));
  ASSERT_EQ(lists["explained"].size(), 1u);
  // explained_by holds the signer's display name, not the username.
  EXPECT_EQ(lists["explained"][0]["explained_by"], "Admin / Owner");
}

}  // namespace
}  // namespace tovani::testing
