// The sale routes over real HTTP: a basket answered with its orders, change
// and one receipt; refusals that store nothing; the reused M-Pesa code
// answered 409; the code to follow listed, settled and gone; a sale read
// back, an order from before sales as a one-line sale.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string, so a
// missing -wal file adds nothing.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A 42-column slip line: the label, the value at the right edge.
std::string Kv(const std::string& label, const std::string& value) {
  // Pads between label and value so the line is exactly 42 characters. For example, "Change:" (7)
  // and "KES 350.00" (10) get 25 spaces between them.
  return label + std::string(42 - label.size() - value.size(), ' ') + value;
}

// Each test starts from the fixture's fresh database with three items: gas with 30 full units, an
// accessory with no deposit, and water with a deposit.
class ApiSaleTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    gas_ = AddCylinder({{"sku", "KGAS-13"}, {"refill_price", 1900}, {"full_stock", 30}});
    reg_ = AddCylinder({{"sku", "REG"}, {"brand_name", "Regulator"}, {"category", "Accessory"},
                        {"refill_price", 350}, {"deposit_value", 0}});
    water_ = AddCylinder({{"sku", "W20"}, {"brand_name", "Water 20L"}, {"category", "Water 20L"},
                          {"refill_price", 200}, {"deposit_value", 500}});
  }

  // The household at the counter: a 13 kg refill, a regulator and two 20 L
  // water refills (as two lines), cash.
  TJson Household() const {
    // The lines are 1900 + 350 + 200 + 200 = 2650 against 3000 tendered, so the change is 350. The
    // lines mix cylinder_id/cylinderId and qty/quantity, so both spellings must be accepted.
    return {{"customer_name", "Amina Hassan"},
            {"customer_phone", "0712345678"},
            {"payment_method", "Cash"},
            {"cash_tendered", 3000},
            {"workstation", "Front Till"},
            {"lines",
             {{{"cylinder_id", gas_}, {"qty", 1}},
              {{"cylinderId", reg_}, {"quantity", 1}},
              {{"cylinder_id", water_}, {"qty", 1}, {"sale_type", "refill"}},
              {{"cylinder_id", water_}, {"qty", 1}, {"empties_returned", 0}, {"unit_price", 200}}}}};
  }

  // Joins the main file and its write-ahead log, so a write that has only reached the log still
  // changes the string.
  std::string DatabaseBytes() { return ReadBytes(db_.Path()) + "|" + ReadBytes(db_.Path() + "-wal"); }

  // Set in SetUp. They are zero only before it runs.
  int gas_ = 0, reg_ = 0, water_ = 0;
};

TEST_F(ApiSaleTest, AHouseholdBasketIsOneSaleWithItsChangeAndOneReceipt) {
  TJson sale = PostOk("/api/sale", Household());
  EXPECT_EQ(sale["ok"], true);
  // The sale reference and the order numbers count separately. This first sale is SL-…-001, and
  // its four orders are GW-…-001 to 004.
  EXPECT_EQ(sale["sale_ref"], "SL-2025-001");
  EXPECT_EQ(sale["total_amount"], 2650.0);
  EXPECT_EQ(sale["cash_tendered"], 3000.0);
  EXPECT_EQ(sale["change"], 350.0);
  ASSERT_EQ(sale["orders"].size(), 4u);
  const char* numbers[] = {"GW-2025-001", "GW-2025-002", "GW-2025-003", "GW-2025-004"};
  const double totals[] = {1900, 350, 200, 200};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sale["orders"][i]["order_no"], numbers[i]);
    EXPECT_EQ(sale["orders"][i]["total_amount"], totals[i]);
    // Order ids follow the basket's line order from 1, because no order exists before this sale.
    EXPECT_EQ(sale["orders"][i]["id"], static_cast<int>(i + 1));
  }
  // Every existing document sees four orders of today's kind.
  TJson state = State();
  EXPECT_EQ(state["deliveries"].size(), 4u);
  EXPECT_EQ(state["kpis"]["total_deliveries_count"], 4);

  // One receipt: every line, the fee once, the total, tendered and change.
  const std::string text = sale["escpos"];
  for (const std::string& line :
       {Kv("Sale Ref:", "SL-2025-001"), Kv("Orders:", "GW-2025-001 to 004"), std::string("1. K-Gas 13kg"),
        std::string("2. Regulator"), std::string("3. Water 20L"), std::string("4. Water 20L"),
        Kv("Line Subtotal:", "KES 350.00"), Kv("Item Subtotal:", "KES 2,650.00"), Kv("Delivery Fee:", "KES 0.00"),
        Kv("TOTAL PAYABLE:", "KES 2,650.00"), Kv("Cash Tendered:", "KES 3,000.00"), Kv("Change:", "KES 350.00")})
    EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << text;
  // The first and last match are the same position, so the fee line is printed once even though
  // the basket has four orders.
  EXPECT_EQ(text.find("Delivery Fee:"), text.rfind("Delivery Fee:"));
  const std::string html = sale["receipt_html"];
  // Each line appears once in the HTML receipt too.
  EXPECT_EQ(html.find("4. Water 20L"), html.rfind("4. Water 20L"));
  EXPECT_NE(html.find("<span>Change:</span><span>KES 350.00</span>"), std::string::npos);

  // Read back by its reference or any of its order numbers.
  for (const char* key : {"ref=SL-2025-001", "order_no=GW-2025-003"}) {
    THttpResult r = Get(std::string("/api/sale?") + key);
    ASSERT_EQ(r.status, 200) << r.body;
    TJson back = Parse(r);
    EXPECT_EQ(back["sale_ref"], "SL-2025-001");
    EXPECT_EQ(back["change"], 350.0);
    EXPECT_EQ(back["workstation"], "Front Till");
    EXPECT_EQ(back["escpos"], sale["escpos"]);
  }
}

TEST_F(ApiSaleTest, AnOrderFromBeforeSalesReadsAsAOneLineSaleWithNoTenderedAmount) {
  // An order made through the single-order route, outside any sale.
  TJson order = PostOk("/api/delivery", TJson{{"cylinder_id", gas_}, {"payment_method", "Cash"}});
  THttpResult r = Get("/api/sale?order_no=" + order["order_no"].get<std::string>());
  ASSERT_EQ(r.status, 200) << r.body;
  TJson sale = Parse(r);
  // With no sale of its own, the order number serves as the sale reference.
  EXPECT_EQ(sale["sale_ref"], order["order_no"]);
  EXPECT_EQ(sale["orders"].size(), 1u);
  EXPECT_TRUE(sale["cash_tendered"].is_null());
  EXPECT_TRUE(sale["change"].is_null());
  // An unknown reference is 404, not an empty sale.
  EXPECT_EQ(Get("/api/sale?ref=SL-2025-404").status, 404);
}

TEST_F(ApiSaleTest, RefusalsAre400AndStoreNothing) {
  // This earlier order takes one gas unit, leaving 29, which is the figure in the stock refusal
  // below. It also stores a code, yet the M-Pesa case still expects the missing-code message.
  PostOk("/api/delivery", TJson{{"cylinder_id", gas_}, {"payment_method", "M-Pesa"}, {"mpesa_ref", "QK12AB34CD"}});
  struct TCase {
    std::function<void(TJson&)> change;
    std::string error;
  };
  // Each case changes a fresh copy of the household basket. 2147483648 is one past the largest
  // 32-bit signed int, and 4294967296 is 2^32. The "2000" string is read as a number for the cash
  // comparison.
  const std::vector<TCase> cases = {
      {[](TJson& b) { b.erase("lines"); }, "Add at least one item to the sale."},
      {[](TJson& b) { b["lines"] = "KGAS-13"; }, "Add at least one item to the sale."},
      {[](TJson& b) { b["lines"][1] = 7; }, "Line 2: Please check the entered details and try again."},
      {[](TJson& b) { b["lines"][2]["qty"] = 2147483648.0; }, "Line 3: The number given for qty is out of range."},
      {[](TJson& b) { b["rider_id"] = 4294967296.0; }, "The number given for rider_id is out of range."},
      {[](TJson& b) { b["lines"][3]["qty"] = 0; }, "Line 4: Order quantity must be at least 1."},
      {[](TJson& b) { b["lines"][0]["qty"] = 31; },
       "Line 1: Insufficient FULL stock for K-Gas 13kg: only 29 full unit(s) on hand."},
      {[](TJson& b) { b["cash_tendered"] = "2000"; }, "Cash tendered (KES 2,000.00) is less than the total (KES 2,650.00)."},
      {[](TJson& b) { b["workstation"] = std::string(121, 'w'); },
       "Workstation name is too long (at most 120 characters)."},
      {[](TJson& b) { b["payment_method"] = "M-Pesa"; }, "Enter the M-Pesa code, or mark it as to follow."},
  };
  // Snapshot taken after the setup order, so any write by a refusal shows up as a difference.
  const std::string before = DatabaseBytes();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.error);
    TJson body = Household();
    c.change(body);
    THttpResult r = Post("/api/sale", body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(Parse(r).value("error", std::string("<none>")), c.error);
  }
  // A JSON array instead of an object is also refused.
  EXPECT_EQ(Post("/api/sale", "[1,2]").status, 400);
  EXPECT_TRUE(DatabaseBytes() == before) << "a refused sale changed the database";
}

TEST_F(ApiSaleTest, AReusedCodeIs409UnlessConfirmedAndACodeToFollowIsSettledLater) {
  TJson first = PostOk("/api/delivery", TJson{{"cylinder_id", gas_}, {"payment_method", "M-Pesa"},
                                              {"mpesa_ref", "QK12AB34CD"}});
  TJson body = Household();
  body["payment_method"] = "M-Pesa";
  // Lower case, yet it matches the stored upper-case code, so codes are compared without regard to
  // case.
  body["mpesa_ref"] = "qk12ab34cd";
  THttpResult r = Post("/api/sale", body);
  EXPECT_EQ(r.status, 409) << r.body;
  TJson refused = Parse(r);
  // The refusal carries exactly these keys, in this order.
  EXPECT_EQ(Keys(refused), (std::vector<std::string>{"ok", "error", "reused_code", "order_no", "order_date"}));
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["reused_code"], true);
  EXPECT_EQ(refused["order_no"], first["order_no"]);
  EXPECT_EQ(refused["order_date"], "2025-03-07");
  // With the reuse confirmed, the same basket goes through. The code is stored in upper case.
  body["confirm_reused_code"] = true;
  TJson meant = PostOk("/api/sale", body);
  EXPECT_EQ(meant["mpesa_ref"], "QK12AB34CD");
  EXPECT_NE(meant["escpos"].get<std::string>().find(Kv("M-Pesa Ref:", "QK12AB34CD")), std::string::npos);

  // Paid now, code later.
  body = Household();
  body["payment_method"] = "M-Pesa";
  body["mpesa_to_follow"] = true;
  TJson later = PostOk("/api/sale", body);
  // No change is given on an M-Pesa sale.
  EXPECT_TRUE(later["change"].is_null());
  EXPECT_NE(later["escpos"].get<std::string>().find(Kv("M-Pesa Ref:", "M-Pesa code to follow")), std::string::npos);
  TJson open = Parse(Get("/api/mpesa/open"));
  ASSERT_EQ(open["items"].size(), 1u);
  EXPECT_EQ(open["items"][0]["sale_ref"], later["sale_ref"]);
  // The earlier order took 001 and the confirmed sale took 002 to 005, so this sale's orders are
  // 006 to 009.
  EXPECT_EQ(open["items"][0]["order_nos"], (TJson{"GW-2025-006", "GW-2025-007", "GW-2025-008", "GW-2025-009"}));
  EXPECT_EQ(open["items"][0]["total_amount"], 2650.0);
  EXPECT_EQ(open["items"][0]["created_at"], "2025-03-07 14:05:09");

  TJson settle = {{"sale_ref", later["sale_ref"]}, {"mpesa_ref", "QK12AB34CD"}, {"workstation", "Back Office"}};
  // Settling with a code already used is refused with 409, naming the first order.
  r = Post("/api/mpesa/settle", settle);
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_EQ(Parse(r)["order_no"], first["order_no"]);
  settle["mpesa_ref"] = "RA11BB22CC";
  // A new code settles the sale, which then leaves the open list.
  TJson settled = PostOk("/api/mpesa/settle", settle);
  EXPECT_EQ(settled["settled_by"], "Back Office");
  EXPECT_EQ(Parse(Get("/api/mpesa/open"))["items"].size(), 0u);
  // Reprinting one of the sale's orders shows the code given at settlement.
  EXPECT_EQ(Parse(Get("/api/receipt/GW-2025-008?format=json"))["escpos"].get<std::string>().find("RA11BB22CC") !=
                std::string::npos,
            true);
  // Once settled, the sale has nothing left to follow, so a second settle is 400.
  r = Post("/api/mpesa/settle", settle);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(Parse(r)["error"], "Sale " + later["sale_ref"].get<std::string>() + " has no M-Pesa code to follow.");
}

}  // namespace
}  // namespace tovani::testing
