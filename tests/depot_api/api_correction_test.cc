// Corrections over real HTTP: a void answered with its slip, the reprinted
// slip marked VOID with the reason, the dashboard and the X report net of
// it, the corrections report; with Staff Access on, a cashier above the
// limit needs a PIN of someone who may approve, and a wrong one is refused
// and audited.
#include <gtest/gtest.h>

#include <algorithm>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

// Each test starts with one 13kg gas item priced 1900 with 100 in stock. Sale books a cash sale of
// it at Till 1, signed with the staff token when one is given.
class ApiCorrectionTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    gas_ = AddCylinder({{"sku", "KGAS-13"}, {"refill_price", 1900}, {"full_stock", 100}});
  }

  TJson Sale(int qty, const std::string& token = "") {
    TJson body = {{"payment_method", "Cash"},
                  {"workstation", "Till 1"},
                  {"lines", {{{"cylinder_id", gas_}, {"qty", qty}}}}};
    if (!token.empty()) body["_tvnToken"] = token;
    return PostOk("/api/sale", body);
  }

  int gas_ = 0;
};

TEST_F(ApiCorrectionTest, AVoidAnswersItsSlipAndEveryPlaceTheOwnerLooksShowsIt) {
  // The 1000 float lets the X report show the drawer back at that float once the 5700 cash sale is
  // refunded.
  PostOk("/api/shift/open", R"({"workstation":"Till 1","opening_float":1000})");
  // The dashboard is captured before the sale so it can be compared after the void.
  const TJson before = State();
  const TJson sale = Sale(3);
  const std::string order_no = sale["orders"][0]["order_no"];
  // The plain slip is taken before the void, so the reprint can be checked to end with it
  // unchanged.
  const std::string plain_slip = Get("/api/receipt/" + order_no + "?format=escpos").body;

  TJson done = PostOk("/api/correction", TJson{{"kind", "void"},
                                               {"order_no", order_no},
                                               {"reason_code", "wrong_qty"},
                                               {"reason_text", "Typed 3 for 1"},
                                               {"workstation", "Till 1"}});
  EXPECT_EQ(Keys(done), (std::vector<std::string>{"ok", "correction_id", "kind", "sale_ref", "amount", "refund_method",
                                                  "receipt_html", "escpos"}));
  // 3 units at 1900 gives 5700 reversed, and the cash payment gives a cash refund.
  EXPECT_EQ(done["amount"].get<double>(), 5700);
  EXPECT_EQ(done["refund_method"], "cash");
  const std::string slip = done["escpos"];
  // The reason code wrong_qty prints as its label "Wrong quantity", followed by the typed text.
  for (const char* piece : {"*** VOID ***", "TOTAL REVERSED:", "-KES 5,700.00", "Wrong quantity: Typed 3 for 1"})
    EXPECT_NE(slip.find(piece), std::string::npos) << piece << "\n" << slip;
  EXPECT_NE(done["receipt_html"].get<std::string>().find("max-width:80mm"), std::string::npos);

  // The dashboard is as before the sale; the X report keeps the sale and
  // shows the correction apart, the drawer back at its float.
  const TJson after = State();
  EXPECT_EQ(after["kpis"]["sales_revenue"], before["kpis"]["sales_revenue"]);
  EXPECT_EQ(after["kpis"]["sales_today"], before["kpis"]["sales_today"]);
  TJson x = Parse(Get("/api/shift/report?workstation=Till%201"));
  EXPECT_EQ(x["sales_total"].get<double>(), 5700);
  EXPECT_EQ(x["expected"]["Cash"].get<double>(), 1000);
  // This compares serialized text, so member order and the 5700.0 float form are fixed as well as
  // the values.
  EXPECT_EQ(x["corrections"].dump(),
            R"({"count":1,"total":5700.0,"cash_refunded":5700.0,"mpesa_refunded":0.0,"refunds_to_follow":0.0})");

  // The reprint says VOID with the reason, above the slip as it was.
  const std::string reprint = Get("/api/receipt/" + order_no + "?format=escpos").body;
  EXPECT_NE(reprint.find("*** VOID ***"), std::string::npos) << reprint;
  EXPECT_NE(reprint.find("Reason: Wrong quantity: Typed 3 for 1"), std::string::npos) << reprint;
  // The reprint's tail must equal the original slip byte for byte, so the VOID notice may only be
  // added above it.
  EXPECT_EQ(reprint.substr(reprint.size() - plain_slip.size()), plain_slip);
  const TJson lookup = Parse(Get("/api/sale?ref=" + sale["sale_ref"].get<std::string>()));
  EXPECT_NE(lookup["receipt_html"].get<std::string>().find("VOID"), std::string::npos);

  // A second void of the line is refused.
  THttpResult again = Post("/api/correction", TJson{{"kind", "void"}, {"order_no", order_no}, {"reason_code", "duplicate"}});
  // A fully corrected order cannot be voided again, and the error names the order number.
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(Parse(again).dump(), R"({"ok":false,"error":"Order )" + order_no + R"( was already corrected in full."})");

  // The report filters by day in yyyy-mm-dd form. A later start date gives no rows, and a
  // day-first date is refused with 400.
  const TJson report = Parse(Get("/api/corrections?from=2025-03-07&to=2025-03-07"));
  ASSERT_EQ(report["rows"].size(), 1u);
  const TJson& row = report["rows"][0];
  for (const char* member : {"correction_id", "kind", "order_no", "qty", "amount", "reason_code", "staff", "created_at"})
    EXPECT_TRUE(row.contains(member)) << member;
  EXPECT_EQ(row["qty"], 3);
  // Without a signed-in user, the staff column holds the workstation that was sent.
  EXPECT_EQ(row["staff"], "Till 1");
  EXPECT_EQ(report["by_reason"].dump(), R"([{"reason_code":"wrong_qty","count":1,"amount":5700.0}])");
  EXPECT_EQ(Parse(Get("/api/corrections?from=2025-03-08")).at("rows").size(), 0u);
  EXPECT_EQ(Get("/api/corrections?from=7-3-2025").status, 400);
}

TEST_F(ApiCorrectionTest, ACashierAboveTheLimitNeedsTheManagersPin) {
  // TurnOnStaffAccess returns the owner's token. The cashier signs in with PIN 3333 and is refused
  // with 403 when changing the approval limit.
  const std::string owner = TurnOnStaffAccess();
  const std::string cashier = SignIn("usr-cash", "3333");
  EXPECT_EQ(Post("/api/correction/settings", TJson{{"approval_limit", 100000}, {"_tvnToken", cashier}}).status, 403);
  // A limit of 1000 means a single 1900 sale needs a supervisor's approval to be voided.
  EXPECT_EQ(PostOk("/api/correction/settings", TJson{{"approval_limit", 1000}, {"_tvnToken", owner}}).dump(),
            R"({"ok":true,"approval_limit":1000.0})");
  const TJson sale = Sale(1, cashier);
  const TJson void_body = {{"kind", "void"},
                           {"sale_ref", sale["sale_ref"]},
                           {"reason_code", "wrong_item"},
                           {"workstation", "Till 1"},
                           {"_tvnToken", cashier}};
  // A missing PIN and a wrong one are both refused with 403 and supervisor_required, and neither
  // stores a correction.
  for (const char* pin : {"", "9999"}) {
    TJson body = void_body;
    if (*pin) body["supervisor_pin"] = pin;
    THttpResult r = Post("/api/correction", body);
    EXPECT_EQ(r.status, 403) << pin;
    EXPECT_EQ(Parse(r)["supervisor_required"], true) << r.body;
  }
  EXPECT_EQ(db_.ListCorrections("", "").size(), 0u);
  std::vector<std::string> logged;
  for (const TAuditRecord& e : db_.ListAuditEntries(0, 50)) logged.push_back(e.actor + ": " + e.event);
  // Both refusals are audited under the cashier's name, and the missing-PIN entry names the sale
  // and its formatted amount.
  for (const std::string& refusal :
       {"Carl Cashier: Void of sale " + sale["sale_ref"].get<std::string>() + " for KES 1,900.00 refused: no supervisor's PIN",
        std::string("Carl Cashier: Correction refused: the supervisor PIN was not correct")})
    EXPECT_NE(std::find(logged.begin(), logged.end(), refusal), logged.end()) << refusal;

  TJson body = void_body;
  body["supervisor_pin"] = "2222";  // the manager approves corrections
  PostOk("/api/correction", body);
  // The owner reads the list with a token in the query. The single row names both the cashier who
  // asked and the manager whose PIN approved the void.
  const TJson rows = Parse(Get("/api/corrections?_tvn_tok=" + owner))["rows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["staff"], "Carl Cashier");
  EXPECT_EQ(rows[0]["supervisor"], "Mary Manager");
}

}  // namespace
}  // namespace tovani::testing
