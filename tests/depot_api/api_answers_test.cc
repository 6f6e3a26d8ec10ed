// The written form of the POST routes' answers: members in their order,
// the spaced form, money in exponent form and counts as plain integers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

using TNames = std::vector<std::string>;

// Adds nothing to TApiTest; the tests use its Post, Get, Parse, Keys and RawValueOf helpers.
class ApiAnswersTest : public TApiTest {};

TEST_F(ApiAnswersTest, DeliveryAnswerCarriesTheOrderAndBothSlips) {
  // A refill price of 1900 with a qty of 3 gives the 5,700 total checked below. With no customer
  // and no empties field sent, the answer reports 3 empties returned, none owed, and the status
  // Counter Sale.
  int cyl = AddCylinder({{"refill_price", 1900}});
  THttpResult r = Post("/api/delivery", R"({"qty":3,"cylinder_id":)" + std::to_string(cyl) + "}");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  // An rfind at position 0 is a prefix test: the raw text must begin with exactly these spaced
  // members, with money in exponent form and counts as bare integers.
  EXPECT_EQ(r.body.rfind("{ \"ok\" : true, \"id\" : 1, \"order_no\" : \"GW-2025-001\", "
                         "\"total_amount\" : 5.7000000000000000E+003, \"empties_returned\" : 3, "
                         "\"empties_owed_added\" : 0, \"status\" : \"Counter Sale\", \"receipt_html\" : \"<style>",
                         0),
            0u)
      << r.body.substr(0, 300);
  TJson doc = Parse(r);
  // Keys lists members in written order, so this fixes the order of the members as well as the
  // set.
  EXPECT_EQ(Keys(doc), (TNames{"ok", "id", "order_no", "total_amount", "empties_returned", "empties_owed_added",
                               "status", "receipt_html", "escpos"}));
  // The slips in the answer are those the receipt route gives for the order.
  EXPECT_EQ(doc["escpos"], Get("/api/receipt/1?format=escpos").body);
  // The same order fetched as JSON gives the HTML, so both slip forms must match what the receipt
  // route renders for order 1.
  EXPECT_EQ(doc["receipt_html"], Parse(Get("/api/receipt/1?format=json"))["html"]);
  EXPECT_NE(doc["escpos"].get<std::string>().find("KES 5,700.00"), std::string::npos);
}

TEST_F(ApiAnswersTest, StockAnswersListTheirMembersInOrder) {
  // Trace: delivering 3 leaves 7 full. Refilling 6 converts all 4 empties, giving 13 full, 0 empty
  // and a cost of 6 × 1200.5 = 7203. Returning 1 empty then leaves 2 owed, a deposit of 2 × 2500 =
  // 5000, 1 empty in stock and 2 held by the customer.
  int cyl = AddCylinder({{"full_stock", 10}, {"empty_stock", 4}, {"deposit_value", 2500}});
  PostOk("/api/delivery",
         TJson{{"customer_phone", "0711"}, {"qty", 3}, {"empties_returned", 0}, {"cylinder_id", cyl}});
  // The delivery to phone 0711 with no empties returned creates the one ledger row that the
  // empty-return case needs.
  int ledger = State()["empties_ledger"][0].value("id", 0);

  struct TCase {
    const char* route;
    TJson body;
    TNames keys;
    std::vector<std::pair<std::string, std::string>> raw;  // member, written token
  } cases[] = {
      {"/api/refill-batch",
       {{"cylinder_id", cyl}, {"qty", 6}, {"unit_cost", 1200.5}},
       {"ok", "id", "qty_refilled", "total_cost", "empties_converted", "new_full_stock", "new_empty_stock"},
       {{"id", "1"},
        {"qty_refilled", "6"},
        {"total_cost", "7.2030000000000000E+003"},
        {"empties_converted", "4"},
        {"new_full_stock", "13"},
        {"new_empty_stock", "0"}}},
      {"/api/empty-return",
       {{"id", ledger}, {"qty", 1}},
       {"ok", "ledger_id", "empties_owed", "deposit_held", "new_empty_stock", "new_customer_held"},
       {{"ledger_id", std::to_string(ledger)},
        {"empties_owed", "2"},
        {"deposit_held", "5.0000000000000000E+003"},
        {"new_empty_stock", "1"},
        {"new_customer_held", "2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.route);
    THttpResult r = Post(c.route, c.body);
    ASSERT_EQ(r.status, 200) << r.body;
    // Each answer must open with the ok member and close with a spaced brace, so the whole object
    // is written in the spaced form.
    EXPECT_EQ(r.body.rfind("{ \"ok\" : true, ", 0), 0u);
    EXPECT_EQ(r.body.substr(r.body.size() - 2), " }");
    EXPECT_EQ(Keys(Parse(r)), c.keys);
    // RawValueOf reads a token as written, so it checks the exponent form that comparing parsed
    // values would hide.
    for (const auto& [member, token] : c.raw) EXPECT_EQ(RawValueOf(r.body, member), token) << member;
  }
}

TEST_F(ApiAnswersTest, SettingsAnswerWritesTheSettingsObjectSpaced) {
  THttpResult r = Post("/api/settings", R"({"default_delivery_fee":150,"low_full_alert":3})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body.rfind("{ \"ok\" : true, \"settings\" : { \"depot_name\" : \"Tovani Gas: LPG & Water\", ", 0), 0u);
  // 150 is sent as an integer but written back as money in exponent form, while low_full_alert
  // stays a plain count.
  EXPECT_EQ(RawValueOf(r.body, "default_delivery_fee"), "1.5000000000000000E+002");
  EXPECT_EQ(RawValueOf(r.body, "low_full_alert"), "3");
  // The em dash of the preset's footer travels as UTF-8, not as an escape.
  EXPECT_NE(r.body.find("\"receipt_footer\" : \"Safety First \xE2\x80\x94 Verify cylinder seal before accepting.\""),
            std::string::npos);
  EXPECT_EQ(Keys(Parse(r)["settings"]),
            (TNames{"depot_name", "branch_name", "currency", "paybill_no", "till_no", "tax_pin", "phone",
                    "receipt_footer", "default_delivery_fee", "low_full_alert", "preset_type", "brand_color",
                    "address_line", "logo_data_uri", "logoDataURI"}));
  // The answer ends with the last setting's string and then two spaced closing braces, so the
  // nested object is spaced too.
  EXPECT_EQ(r.body.substr(r.body.size() - 5), "\" } }");
}

}  // namespace
}  // namespace tovani::testing
