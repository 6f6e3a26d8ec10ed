// Sales of several lines: each line books exactly what the same order on
// its own would, one fee, one payment as it happened, every refusal leaves
// the file untouched, an M-Pesa code is taken once, a code to follow is
// settled later, and files from before sales were recorded open and read.
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// A unit_price of 0 leaves the item's catalogue price in force, as the basket's totals show: 1200
// for the regulator.
TSaleLine Line(int32_t item, int32_t qty, const char* sale_type = "Refill Exchange", int32_t returned = 0,
               double unit_price = 0) {
  return {.cylinder_id = item, .sale_type = sale_type, .qty = qty, .empties_returned = returned,
          .unit_price = unit_price};
}

class DepotSalesTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    Stock(Db());
  }

  // The same catalogue and rider in any database.
  static void Stock(TGasWaterDB& db) {
    SaveTestItem(db, {.sku = "KGAS-13", .brand_name = "K-Gas 13kg", .category = "13kg", .refill_price = 2850,
                      .outright_price = 6900, .deposit_value = 4050, .full_stock = 50, .empty_stock = 5});
    SaveTestItem(db, {.sku = "ACCS-REG", .brand_name = "Regulator Kit", .category = "Accessory",
                      .refill_price = 1200, .outright_price = 1500, .full_stock = 20});
    SaveTestItem(db, {.sku = "WTR-20", .brand_name = "Water 20L", .category = "Water 20L", .refill_price = 250,
                      .outright_price = 900, .deposit_value = 500, .full_stock = 40, .empty_stock = 2});
    SaveTestRider(db, {.full_name = "Otieno", .phone = "0722000000", .bike_plate = "KMAA 001A", .route_zone = "Z"});
  }

  // Worked totals: gas 2 × 2850 = 5700 plus the 150 fee makes 5850, the regulator 1200, water 2 ×
  // 250 = 500, one gas on Credit Empty 2850. That sums to 10400, so 12000 tendered leaves 1600
  // change. Shells owed per line are 1, 0, 2 and 1.
  static TSaleRequest Basket() {
    TSaleRequest req;
    req.head = TestOrder();
    req.head.rider_id = 1;
    req.head.fee_given = true;
    req.head.delivery_fee = 150;
    req.head.payment_method = "Cash";
    req.lines = {Line(1, 2, "Refill Exchange", 1), Line(2, 1), Line(3, 2, "Refill Exchange", 0),
                 Line(1, 1, "Credit Empty")};
    req.cash_tendered = 12000;
    req.tendered_given = true;
    req.workstation = "Till 1";
    req.staff_name = "Carl Cashier";
    return req;
  }

  // Expects success and puts the error in the failure message. Refusal expects failure, returns
  // the message and, when given out, leaves the reused-code details there to read.
  TSaleResult Sale(const TSaleRequest& req) {
    TSaleResult out;
    std::string error;
    EXPECT_TRUE(Db().CreateSale(req, out, error)) << error;
    return out;
  }

  std::string Refusal(const TSaleRequest& req, TSaleResult* out = nullptr) {
    TSaleResult local;
    std::string error;
    EXPECT_FALSE(Db().CreateSale(req, out ? *out : local, error));
    return error;
  }
};

TEST_F(DepotSalesTest, FourLinesBookWhatFourOrdersWouldWithOneFeeAndOnePayment) {
  const TSaleRequest req = Basket();
  const TSaleResult sale = Sale(req);

  // The same four lines as orders of their own, the fee on the first, in a
  // second depot with the same start.
  TGasWaterDB alone(dir_.File("alone/gas_water.sqlite3"), false, FixedClock(&now_));
  Stock(alone);
  for (size_t i = 0; i < req.lines.size(); ++i) {
    TDeliveryRequest o = req.head;
    o.cylinder_id = req.lines[i].cylinder_id;
    o.sale_type = req.lines[i].sale_type;
    o.qty = req.lines[i].qty;
    o.empties_returned = req.lines[i].empties_returned;
    // The fee goes on the first order only, which is how the sale's single fee is booked.
    o.delivery_fee = i == 0 ? 150 : 0;
    TDeliveryResult r;
    std::string error;
    ASSERT_TRUE(alone.CreateDelivery(o, r, error)) << error;
  }
  sqlite3* other = TGasWaterDBTestAccess::Connection(alone);
  for (const char* table : {"cylinders", "riders", "empties_ledger", "deliveries"})
    EXPECT_EQ(DumpTable(Conn(), table), DumpTable(other, table)) << table;

  ASSERT_EQ(sale.orders.size(), 4u);
  EXPECT_EQ(QueryRows(Conn(), "SELECT order_no, delivery_fee, total_amount FROM deliveries ORDER BY id;"),
            (std::vector<std::string>{"GW-2025-001|150.0|5850.0", "GW-2025-002|0.0|1200.0",
                                      "GW-2025-003|0.0|500.0", "GW-2025-004|0.0|2850.0"}));
  // One ledger line for the gas, though two lines owe shells on it; the
  // sale keeps the 9,100 of deposits it booked, none of it paid in money.
  EXPECT_EQ(QueryRows(Conn(), "SELECT cylinder_id, empties_owed, deposit_held FROM empties_ledger ORDER BY id;"),
            (std::vector<std::string>{"1|2|8100.0", "3|2|1000.0"}));
  // Deposits: gas owes 2 shells at 4050 = 8100 and water 2 at 500 = 1000.
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM sales;"),
            std::vector<std::string>{"1|SL-2025-001|1|4|4|10400.0|150.0|Till 1|Carl Cashier|2025-03-07 14:05:09|0|9100.0|0.0"});
  // One payment for the whole sale: 10400 due, 12000 tendered, 1600 change.
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM sale_payments;"),
            std::vector<std::string>{"1|1|Cash|10400.0|12000.0|1600.0|||0|||"});
  EXPECT_EQ(sale.sale.sale_ref, "SL-2025-001");
  EXPECT_EQ(sale.payment.change_given, 1600);
  // Owed shells are reported per line in line order, so each gas line reports its own 1 although
  // both share one ledger line.
  EXPECT_EQ(sale.empties_owed_added, (std::vector<int32_t>{1, 0, 2, 1}));
}

TEST_F(DepotSalesTest, EveryRefusalNamesItsLineAndLeavesTheFilesAsTheyWere) {
  // Counters near their limits, so that only the sum of two lines passes them.
  Exec("UPDATE riders SET cash_collected = 89999999989000 WHERE id = 1;");
  // Kamau's water line owes 2147483646, one below the int32 maximum, so one Credit Empty line fits
  // and the second overflows.
  Exec("INSERT INTO empties_ledger (customer_name, customer_phone, estate_address, cylinder_id, cylinder_name, "
       "empties_owed, deposit_held, last_updated, notes) VALUES ('Kamau', '0733000001', '', 3, 'Water 20L', "
       "2147483646, 0, '2025-03-07 10:00:00', '');");
  TDeliveryResult earlier;
  std::string error;
  TDeliveryRequest coded = TestOrder();
  coded.payment_method = "M-Pesa";
  coded.mpesa_ref = "QK12AB34CD";
  ASSERT_TRUE(Db().CreateDelivery(coded, earlier, error)) << error;

  struct TCase {
    std::function<void(TSaleRequest&)> change;
    std::string error;
  };
  const std::vector<TCase> cases = {
      {[](TSaleRequest& r) { r.lines.clear(); }, "Add at least one item to the sale."},
      {[](TSaleRequest& r) { r.lines.assign(101, Line(2, 1)); }, "A sale can have at most 100 lines."},
      {[](TSaleRequest& r) { r.head.customer_name = std::string(121, 'a'); },
       "Customer name is too long (at most 120 characters)."},
      {[](TSaleRequest& r) { r.head.delivery_fee = 1e300; },
       "Delivery fee is out of range: enter an amount up to 100,000,000."},
      {[](TSaleRequest& r) { r.head.rider_id = 99; }, "Selected delivery rider not found."},
      {[](TSaleRequest& r) { r.lines[1].qty = 0; }, "Line 2: Order quantity must be at least 1."},
      {[](TSaleRequest& r) { r.lines[2].cylinder_id = 99; },
       "Line 3: Selected cylinder or water SKU was not found."},
      {[](TSaleRequest& r) { r.lines[3].unit_price = 1e12; },
       "Line 4: Unit price is out of range: enter an amount up to 100,000,000."},
      // Stock and counters as the earlier lines leave them.
      {[](TSaleRequest& r) {
         // Without a rider the cash counter is left out, since 60 gas at 2850 would pass the 11000
         // headroom before stock ran out.
         r.head.rider_id = 0;
         r.lines = {Line(1, 30), Line(2, 1), Line(1, 30)};
       },
       "Line 3: Insufficient FULL stock for K-Gas 13kg: only 19 full unit(s) on hand."},
      {[](TSaleRequest& r) {
         r.head.customer_name = "Kamau";
         r.head.customer_phone = "0733000001";
         r.lines = {Line(3, 1, "Credit Empty"), Line(3, 1, "Credit Empty")};
       },
       "Line 2: Empties owed by Kamau would exceed 2,147,483,647."},
      {[](TSaleRequest& r) {
         r.lines = {Line(2, 1, "Accessory", 0, 6000), Line(2, 1, "Accessory", 0, 6000)};
         // Tendered is raised so that the payment check does not refuse first.
         r.cash_tendered = 20000;
       },
       "Line 2: Cash collected by Otieno would exceed 90,000,000,000,000."},
      // The payment.
      {[](TSaleRequest& r) { r.cash_tendered = 10399.99; },
       "Cash tendered (KES 10,399.99) is less than the total (KES 10,400.00)."},
      {[](TSaleRequest& r) { r.cash_tendered = 1e20; },
       "Cash tendered is out of range: enter an amount up to 100,000,000."},
      {[](TSaleRequest& r) { r.head.payment_method = "mpesa"; }, "Enter the M-Pesa code, or mark it as to follow."},
      {[](TSaleRequest& r) {
         r.head.payment_method = "M-Pesa";
         r.head.mpesa_ref = "QK12AB34C";
       },
       "An M-Pesa code is 10 letters and digits, such as QK12AB34CD."},
      {[](TSaleRequest& r) {
         r.head.payment_method = "M-Pesa";
         r.head.mpesa_ref = "QK12AB34CDE";
       },
       "An M-Pesa code is 10 letters and digits, such as QK12AB34CD."},
      {[](TSaleRequest& r) {
         r.head.payment_method = "M-Pesa";
         r.head.mpesa_ref = "RA11BB22CC";
         r.mpesa_to_follow = true;
       },
       "Enter the M-Pesa code or mark it as to follow, not both."},
      {[](TSaleRequest& r) {
         r.head.payment_method = "M-Pesa";
         // Lower case and dashes normalise to QK12AB34CD, which collides with the order booked
         // above.
         r.head.mpesa_ref = "qk12-ab34-cd";
       },
       "M-Pesa code QK12AB34CD was already used on order GW-2025-001 of 2025-03-07. Check the code, or confirm "
       "that one payment covers both sales."},
  };
  // Checked with the depot closed and reopened: what the files hold, not
  // what the connection remembers.
  const std::vector<std::string> tables = {"cylinders", "riders", "empties_ledger", "deliveries", "sales",
                                           "sale_payments"};
  std::vector<std::vector<std::string>> before;
  for (const std::string& t : tables) before.push_back(DumpTable(Conn(), t));
  // After every case, both the bytes on disk and the table contents must match these snapshots.
  const std::string bytes = FilesBytes();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.error);
    // Each case starts from a fresh basket and changes one thing, so the message names the first
    // check that request fails.
    TSaleRequest req = Basket();
    c.change(req);
    EXPECT_EQ(Refusal(req), c.error);
  }
  EXPECT_TRUE(FilesBytes() == bytes) << "a refused sale changed the database files";
  for (size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(DumpTable(Conn(), tables[i]), before[i]) << tables[i];
}

TEST_F(DepotSalesTest, AnMpesaCodeIsTakenOnceAcrossTheWholeHistory) {
  // An order from before sales were recorded carries the code.
  now_ = LocalTime(2024, 11, 2, 9, 0, 0);
  TDeliveryRequest old = TestOrder();
  old.payment_method = "M-Pesa";
  old.mpesa_ref = "qk12ab34cd";
  TDeliveryResult first;
  std::string error;
  ASSERT_TRUE(Db().CreateDelivery(old, first, error)) << error;
  // Thirty orders without a code follow, so the match has to be the old order and not a recent
  // one.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Db().CreateDelivery(TestOrder(), first, error)) << error;
  now_ = LocalTime(2025, 3, 7, 14, 5, 9);

  TSaleRequest req = Basket();
  req.head.payment_method = "M-Pesa";
  req.head.mpesa_ref = "QK12AB34CD";
  TSaleResult refused;
  // The code on the old order was typed in lower case and still collides, so codes are compared in
  // one form.
  EXPECT_EQ(Refusal(req, &refused),
            "M-Pesa code QK12AB34CD was already used on order GW-2024-001 of 2024-11-02. Check the code, or confirm "
            "that one payment covers both sales.");
  EXPECT_EQ(refused.reused.order_no, "GW-2024-001");
  EXPECT_EQ(refused.reused.created_at, "2024-11-02 09:00:00");

  // Meant: stored, with who confirmed it.
  req.confirm_reused_code = true;
  TSaleResult meant = Sale(req);
  EXPECT_EQ(meant.payment.reused_code, 1);
  EXPECT_EQ(meant.payment.reuse_confirmed_by, "Carl Cashier");
  EXPECT_EQ(meant.payment.mpesa_status, kMpesaEntered);
  // Five is the old order plus the sale's four orders. The old lower-case code counts under the
  // upper-case form, so codes are stored normalised.
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM deliveries WHERE mpesa_ref = 'QK12AB34CD';"), 5);

  // A new code, confirmed by the gateway, is stored as such; the next sale
  // with it is refused, naming the first order of the sale that has it.
  req = Basket();
  req.head.payment_method = "M-Pesa";
  req.head.mpesa_ref = "RX99YY88ZZ";
  req.mpesa_confirmed = true;
  // A blank staff name sets up the workstation fallback checked below.
  req.staff_name = "";
  TSaleResult confirmed = Sale(req);
  EXPECT_EQ(confirmed.payment.mpesa_status, kMpesaConfirmed);
  EXPECT_EQ(confirmed.payment.reused_code, 0);
  TSaleResult again;
  Refusal(req, &again);
  // The refusal names the first order of the sale that holds the code.
  EXPECT_EQ(again.reused.order_no, confirmed.orders.front().order_no);
  // Without a signed-in member the workstation is who confirmed.
  req.confirm_reused_code = true;
  EXPECT_EQ(Sale(req).payment.reuse_confirmed_by, "Till 1");

  // The gateway's own reference is longer than a typed code: confirmed by
  // the gateway it is kept whole; typed by hand it is refused.
  req = Basket();
  req.head.payment_method = "M-Pesa";
  req.head.mpesa_ref = "merch_20261214_0042ab";
  req.mpesa_confirmed = true;
  // Confirmed by the gateway, the reference is upper-cased with its underscores dropped and kept
  // at full length.
  EXPECT_EQ(Sale(req).payment.mpesa_ref, "MERCH202612140042AB");
  req.mpesa_confirmed = false;
  req.head.mpesa_ref = "MERCH202612140099CD";
  EXPECT_EQ(Refusal(req), "An M-Pesa code is 10 letters and digits, such as QK12AB34CD.");

  // The look-up goes through the code index, never over the orders.
  TStatement plan(Conn(),
                  "EXPLAIN QUERY PLAN SELECT order_no, created_at FROM deliveries WHERE mpesa_ref = 'X' AND "
                  "mpesa_ref <> '' ORDER BY id LIMIT 1;");
  ASSERT_TRUE(plan.Step());
  EXPECT_NE(plan.Text(3).find("USING INDEX deliveries_by_mpesa_ref"), std::string::npos) << plan.Text(3);
}

TEST_F(DepotSalesTest, ACodeToFollowIsListedUntilSettled) {
  TSaleRequest req = Basket();
  req.head.payment_method = "M-Pesa";
  req.mpesa_to_follow = true;
  const TSaleResult sale = Sale(req);
  EXPECT_EQ(sale.payment.mpesa_status, kMpesaToFollow);
  // While a code is awaited, none of the sale's orders carries one.
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM deliveries WHERE mpesa_ref <> '';"), 0);
  // A code already taken elsewhere.
  TDeliveryRequest coded = TestOrder();
  coded.payment_method = "M-Pesa";
  coded.mpesa_ref = "QK12AB34CD";
  TDeliveryResult other;
  std::string error;
  ASSERT_TRUE(Db().CreateDelivery(coded, other, error)) << error;

  std::vector<TOpenMpesaItem> open = Db().ListOpenMpesa();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].sale_ref, "SL-2025-001");
  EXPECT_EQ(open[0].order_nos, (std::vector<std::string>{"GW-2025-001", "GW-2025-002", "GW-2025-003", "GW-2025-004"}));
  EXPECT_EQ(open[0].total_amount, 10400);
  EXPECT_EQ(open[0].created_at, "2025-03-07 14:05:09");

  struct TCase {
    TMpesaSettleRequest req;
    std::string error;
  };
  // The sale ref is matched in any case, so the lower-case ref reaches the code check. An
  // 8-character code is refused, and a taken code is refused, naming GW-2025-005.
  const TCase refusals[] = {
      {{.sale_ref = "SL-2025-009", .mpesa_ref = "RA11BB22CC"}, "Sale SL-2025-009 was not found."},
      {{.sale_ref = "sl-2025-001", .mpesa_ref = "RA11BB22"}, "An M-Pesa code is 10 letters and digits, such as QK12AB34CD."},
      {{.sale_ref = "SL-2025-001", .mpesa_ref = "QK12AB34CD"},
       "M-Pesa code QK12AB34CD was already used on order GW-2025-005 of 2025-03-07. Check the code, or confirm that "
       "one payment covers both sales."},
  };
  const std::string bytes = FilesBytes();
  for (const TCase& c : refusals) {
    TSaleResult out;
    EXPECT_FALSE(Db().SettleMpesa(c.req, out, error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_TRUE(FilesBytes() == bytes);

  // An hour later, so settled_at shows the settling time, 15:05:09, not the sale's.
  now_ += 3600;
  TSaleResult settled;
  // The spaced lower-case code normalises to RA11BB22CC and is written to all four of the sale's
  // orders.
  ASSERT_TRUE(Db().SettleMpesa({.sale_ref = "SL-2025-001", .mpesa_ref = "ra11 bb22 cc", .workstation = "Till 2",
                                .staff_name = "Mary Manager"},
                               settled, error))
      << error;
  EXPECT_TRUE(Db().ListOpenMpesa().empty());
  EXPECT_EQ(QueryRows(Conn(), "SELECT mpesa_ref, mpesa_status, settled_by, settled_at FROM sale_payments;"),
            std::vector<std::string>{"RA11BB22CC|settled|Mary Manager|2025-03-07 15:05:09"});
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM deliveries WHERE mpesa_ref = 'RA11BB22CC';"), 4);
  // Once settled, the payment no longer awaits a code, so a second settle is refused.
  EXPECT_FALSE(Db().SettleMpesa({.sale_ref = "SL-2025-001", .mpesa_ref = "RB11BB22CC"}, settled, error));
  EXPECT_EQ(error, "Sale SL-2025-001 has no M-Pesa code to follow.");
}

TEST_F(DepotSalesTest, AFileFromBeforeSalesOpensAndItsOrdersReadAsOneLineSales) {
  TDeliveryResult order;
  std::string error;
  ASSERT_TRUE(Db().CreateDelivery(TestOrder(), order, error)) << error;
  // Removing the sales tables and the code index makes the file look as it did before sales were
  // recorded.
  Exec("DROP TABLE sale_payments; DROP TABLE sales; DROP INDEX deliveries_by_mpesa_ref;");
  Close();
  for (int start = 0; start < 2; ++start) {  // the migration runs on every start and changes nothing the second time
    Open();
    EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('sales', 'sale_payments', "
                               "'deliveries_by_mpesa_ref');"),
              3);
    TSaleResult old;
    // Order numbers are looked up in any case. An order from before sales reads as a one-line sale
    // with id 0, its order number as the ref, Cash and 0 tendered.
    ASSERT_TRUE(Db().GetSale("gw-2025-001", old));
    EXPECT_EQ(old.sale.id, 0);
    EXPECT_EQ(old.sale.sale_ref, "GW-2025-001");
    EXPECT_EQ(old.sale.line_count, 1);
    EXPECT_EQ(old.payment.payment_method, "Cash");
    EXPECT_EQ(old.payment.cash_tendered, 0);
    ASSERT_EQ(old.orders.size(), 1u);
    Close();
  }
  Open();
  const TSaleResult sale = Sale(Basket());
  TSaleResult found;
  // Any order inside a sale finds the whole sale. The basket booked GW-2025-002 to 005 after the
  // old 001.
  ASSERT_TRUE(Db().GetSale("GW-2025-004", found));  // a row inside the sale
  EXPECT_EQ(found.sale.sale_ref, sale.sale.sale_ref);
  EXPECT_EQ(found.orders.size(), 4u);
  EXPECT_EQ(found.payment.cash_tendered, 12000);
  // An order number that does not exist gives false.
  EXPECT_FALSE(Db().GetSale("GW-2025-099", found));
}

}  // namespace
}  // namespace tovani::testing
