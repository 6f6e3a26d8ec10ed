// Counter sales and deliveries: stock movement, pricing, fees, the empties
// ledger, rider collections, numbering and status changes.
#include <sqlite3.h>

#include <sstream>

#include "depot/gas_water_db.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// Joins every field of a delivery record with '|', so a whole record can be compared in a single
// equality check that prints all fields when it fails.
std::string Describe(const TDeliveryRecord& d) {
  std::ostringstream s;
  s << d.id << '|' << d.order_no << '|' << d.customer_name << '|' << d.customer_phone << '|'
    << d.estate_address << '|' << d.cylinder_id << '|' << d.cylinder_name << '|' << d.sale_type
    << '|' << d.qty << '|' << d.empties_returned << '|' << d.unit_price << '|' << d.delivery_fee
    << '|' << d.total_amount << '|' << d.payment_method << '|' << d.mpesa_ref << '|' << d.rider_id
    << '|' << d.rider_name << '|' << d.status << '|' << d.created_at;
  return s.str();
}

// SetUp opens the depot and adds three records. The gas item has a refill price of 2850, an
// outright price of 6900, 4050 per owed empty, and 50 full units. The regulator has a refill price
// of 1200 and 0 per empty. The rider is Otieno.
class DepotDeliveriesTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    gas_ = AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 4050, 50, 5, 0);
    reg_ = AddItem("ACCS-REG", "Regulator Kit", "Kitchen Regulator", 1200, 1500, 0, 20);
    rider_ = AddRider("Otieno");
  }

  // The ledger lines whose phone or name is `key`, ignoring case.
  std::vector<std::string> LedgerOf(const std::string& key) {
    // :k is bound once and used twice. LOWER on both sides makes the match ignore case. Rows come
    // back in id order, as name|phone|estate|item|owed|deposit|notes.
    TStatement st(Conn(),
                  "SELECT customer_name, customer_phone, estate_address, cylinder_id, "
                  "empties_owed, deposit_held, notes FROM empties_ledger "
                  "WHERE LOWER(customer_phone) = LOWER(:k) OR LOWER(customer_name) = LOWER(:k) "
                  "ORDER BY id;");
    st.Bind(":k", key);
    std::vector<std::string> rows;
    while (st.Step()) {
      std::string row;
      for (int i = 0; i < st.ColumnCount(); ++i) row += (i ? "|" : "") + st.Text(i);
      rows.push_back(row);
    }
    return rows;
  }

  int32_t gas_ = 0, reg_ = 0, rider_ = 0;
};

// Example, first case: refill, qty 3, 1 empty returned. Full stock -3, empties +1, held by
// customers +2, and the ledger shows owed 2 with deposit 2×4050 = 8100. Returns are clamped into
// 0..qty (5 becomes 3, -2 becomes 0). Credit and new-cylinder sales store 0 returned, and any sale
// type on the regulator is stored as "Accessory".
TEST_F(DepotDeliveriesTest, StockMovesBySaleType) {
  struct TCase {
    int32_t item;
    const char* sale_type;
    int32_t qty, returned;
    const char* stored_type;
    int32_t stored_returned, d_full, d_empty, d_held;
    const char* ledger;  // owed|deposit, or "" when no ledger line
  };
  const TCase cases[] = {
      {gas_, "refill", 3, 1, "Refill Exchange", 1, -3, 1, 2, "2|8100.0"},
      {gas_, "Refill Exchange", 3, 5, "Refill Exchange", 3, -3, 3, 0, ""},
      {gas_, "", 3, -2, "Refill Exchange", 0, -3, 0, 3, "3|12150.0"},
      {gas_, "credit", 2, 2, "Credit Empty", 0, -2, 0, 2, "2|8100.0"},
      {gas_, "new cylinder", 2, 2, "Outright + Cylinder", 0, -2, 0, 0, ""},
      {gas_, "accessory", 1, 1, "Accessory", 0, -1, 0, 0, ""},
      {reg_, "refill", 2, 2, "Accessory", 0, -2, 0, 0, ""},
  };
  int n = 0;
  for (const TCase& c : cases) {
    // Each case gets its own phone number, so it finds only the ledger line it created itself.
    std::string phone = "07110000" + std::to_string(++n);
    TCylinderRecord before = Item(c.item);
    TDeliveryRequest o = TestOrder();
    o.customer_phone = phone;
    o.cylinder_id = c.item;
    o.sale_type = c.sale_type;
    o.qty = c.qty;
    o.empties_returned = c.returned;
    TOrderResult r = Sell(o);
    ASSERT_TRUE(r.ok) << r.error;
    TCylinderRecord after = Item(c.item);
    SCOPED_TRACE(c.sale_type);
    EXPECT_EQ(r.rec.sale_type, c.stored_type);
    EXPECT_EQ(r.rec.empties_returned, c.stored_returned);
    EXPECT_EQ(after.full_stock - before.full_stock, c.d_full);
    EXPECT_EQ(after.empty_stock - before.empty_stock, c.d_empty);
    EXPECT_EQ(after.customer_held_empties - before.customer_held_empties, c.d_held);
    // The empties added to the ledger equal the change in customer-held empties.
    EXPECT_EQ(r.owed_added, c.d_held);
    std::vector<std::string> ledger = LedgerOf(phone);
    // An empty ledger string means no ledger line is expected. Otherwise the '|' on both sides
    // pins "owed|deposit" to adjacent whole columns.
    if (*c.ledger == '\0') {
      EXPECT_TRUE(ledger.empty());
    } else {
      ASSERT_EQ(ledger.size(), 1u);
      EXPECT_NE(ledger[0].find(std::string("|") + c.ledger + "|"), std::string::npos) << ledger[0];
    }
  }
  // The regulator was priced at its refill price.
  EXPECT_EQ(QueryRows(Conn(), "SELECT unit_price FROM deliveries WHERE cylinder_id = " +
                                  std::to_string(reg_) + ";"),
            std::vector<std::string>{"1200.0"});
}

// The table fixes the order of the checks. Quantity is checked before item, item before stock, and
// stock before rider. So qty 4 of a 3-unit item reports stock even though rider 999 does not
// exist, while qty 3 gets past stock and then fails on the rider.
TEST_F(DepotDeliveriesTest, RefusalsComeInOrderAndWriteNothing) {
  int32_t three = AddItem("PROG-6", "ProGas 6kg", "6kg", 1300, 3600, 2300, 3);
  struct TCase {
    int32_t item, qty, rider;
    const char* message;
  };
  const TCase cases[] = {
      {999, 0, 999, "Order quantity must be at least 1."},
      {999, 1, 999, "Selected cylinder or water SKU was not found."},
      {0, 1, 0, "Selected cylinder or water SKU was not found."},
      {three, 4, 999, "Insufficient FULL stock for ProGas 6kg: only 3 full unit(s) on hand."},
      {three, 3, 999, "Selected delivery rider not found."},
  };
  // Every row of the four tables a sale can write, used to show that no refusal changed anything.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* t : {"cylinders", "riders", "deliveries", "empties_ledger"})
      for (auto& row : DumpTable(Conn(), t)) all.push_back(row);
    return all;
  };
  auto before = snapshot();
  for (const TCase& c : cases) {
    TDeliveryRequest o = TestOrder();
    o.cylinder_id = c.item;
    o.qty = c.qty;
    o.rider_id = c.rider;
    TOrderResult r = Sell(o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
    // A refused order carries no id and no order number.
    EXPECT_EQ(r.rec.id, 0);
    EXPECT_EQ(r.rec.order_no, "");
  }
  EXPECT_EQ(snapshot(), before);

  // Exactly the stock on hand is enough.
  TDeliveryRequest o = TestOrder();
  o.cylinder_id = three;
  o.qty = 3;
  ASSERT_TRUE(Sell(o).ok);
  EXPECT_EQ(Item(three).full_stock, 0);
}

// Prices of 0, 0.001 and -5 fall back to the catalogue price for the sale type (refill 2850,
// outright 6900). A price of 0.002 is kept and stored rounded to cents as 0. Other prices are
// rounded to cents: 1234.567 becomes 1234.57, so qty 2 totals 2469.14.
TEST_F(DepotDeliveriesTest, PriceFallsBackToTheCatalogue) {
  struct TCase {
    const char* sale_type;
    double given;
    double unit, total;  // counter sale, qty 2, no fee
  };
  const TCase cases[] = {
      {"refill", 0, 2850, 5700},          {"refill", 0.001, 2850, 5700},
      {"refill", -5, 2850, 5700},         {"outright", 0, 6900, 13800},
      {"refill", 0.002, 0, 0},            {"refill", 2999.999, 3000, 6000},
      {"credit", 1234.567, 1234.57, 2469.14},
  };
  for (const TCase& c : cases) {
    TDeliveryRequest o = TestOrder();
    o.sale_type = c.sale_type;
    o.qty = 2;
    o.empties_returned = 2;
    o.unit_price = c.given;
    o.cylinder_id = gas_;
    TOrderResult r = Sell(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rec.unit_price, c.unit) << c.given;
    EXPECT_EQ(r.rec.total_amount, c.total) << c.given;
  }
}

// The default fee is set to 75. With a rider and no fee given, the fee is 75 even though
// delivery_fee is 40. A counter sale has fee 0 unless one is given. Given fees are rounded to
// cents (40.006 becomes 40.01), and zero or negative fees become 0. A rider id of 0 or below means
// a counter sale and is stored as 0.
TEST_F(DepotDeliveriesTest, FeeRulesForCounterAndRider) {
  TDepotSettings s;
  Db().GetSettings(s);
  s.default_delivery_fee = 75;
  std::string error;
  ASSERT_TRUE(Db().SaveSettings(s, error));
  struct TCase {
    int32_t rider;
    bool fee_given;
    double fee;
    double stored_fee;
    const char* rider_name;
    const char* status;
  };
  const TCase cases[] = {
      {0, false, 40, 0, "Counter Pickup", "Counter Sale"},
      {-4, false, 40, 0, "Counter Pickup", "Counter Sale"},
      {0, true, 40.006, 40.01, "Counter Pickup", "Counter Sale"},
      {rider_, false, 40, 75, "Otieno", "Dispatched"},
      {rider_, true, 0, 0, "Otieno", "Dispatched"},
      {rider_, true, -20, 0, "Otieno", "Dispatched"},
      {0, true, -20, 0, "Counter Pickup", "Counter Sale"},
  };
  for (const TCase& c : cases) {
    TDeliveryRequest o = TestOrder();
    o.cylinder_id = gas_;
    o.rider_id = c.rider;
    o.fee_given = c.fee_given;
    o.delivery_fee = c.fee;
    o.unit_price = 1000;
    TOrderResult r = Sell(o);
    ASSERT_TRUE(r.ok) << r.error;
    SCOPED_TRACE(std::to_string(c.rider) + " " + std::to_string(c.fee));
    EXPECT_EQ(r.rec.delivery_fee, c.stored_fee);
    // With TestOrder's quantity, the total is the 1000 unit price plus the stored fee.
    EXPECT_EQ(r.rec.total_amount, 1000 + c.stored_fee);
    EXPECT_EQ(r.rec.rider_id, c.rider > 0 ? c.rider : 0);
    EXPECT_EQ(r.rec.rider_name, c.rider_name);
    EXPECT_EQ(r.rec.status, c.status);
  }
}

// Blank name, phone and address fall back to "Walk-In Customer", "" and "Depot Counter". "Debit
// card" maps to Bank. The M-Pesa reference is upper-cased with spaces and hyphens removed. A
// counter sale given "undelivered" is stored as Delivered.
TEST_F(DepotDeliveriesTest, TextsAreNormalisedAndStoredAsReturned) {
  TDeliveryRequest o = TestOrder();
  o.customer_name = "  ";
  o.customer_phone = "  ";
  o.estate_address = "\t";
  o.cylinder_id = gas_;
  o.payment_method = "Debit card";
  o.mpesa_ref = " sjk 801-001a ";
  o.status = "undelivered";
  TOrderResult r = Sell(o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.rec.customer_name, "Walk-In Customer");
  EXPECT_EQ(r.rec.customer_phone, "");
  EXPECT_EQ(r.rec.estate_address, "Depot Counter");
  EXPECT_EQ(r.rec.payment_method, "Bank");
  EXPECT_EQ(r.rec.mpesa_ref, "SJK801001A");  // cleaned whatever the method
  EXPECT_EQ(r.rec.status, "Delivered");
  EXPECT_EQ(r.rec.cylinder_name, "K-Gas 13kg");
  EXPECT_EQ(r.rec.created_at, "2025-03-07 14:05:09");
  EXPECT_EQ(r.rec.order_no, "GW-2025-001");
  TDeliveryRecord stored;
  ASSERT_TRUE(Db().GetDelivery(r.rec.id, stored));
  // The record returned by the sale must match, field for field, the record read back from the
  // database.
  EXPECT_EQ(Describe(r.rec), Describe(stored));

  struct TPay {
    const char* text;
    const char* method;
  };
  // An empty payment text maps to M-Pesa, case and surrounding spaces are ignored, "deni" maps to
  // Credit, and "EFT" maps to Bank.
  for (TPay p : {TPay{"mpesa", "M-Pesa"}, TPay{"", "M-Pesa"}, TPay{" CASH ", "Cash"},
                 TPay{"deni", "Credit"}, TPay{"EFT", "Bank"}}) {
    o.payment_method = p.text;
    TOrderResult pr = Sell(o);
    ASSERT_TRUE(pr.ok);
    EXPECT_EQ(pr.rec.payment_method, p.method) << p.text;
  }
}

// A ledger line is found by phone, ignoring case, together with the item. A second sale adds to
// the same line: 1 + 2 = 3 owed, 3×4050 = 12150 deposit. It updates the name and estate and
// replaces the notes, but keeps the phone as first written.
TEST_F(DepotDeliveriesTest, LedgerLineIsPerCustomerAndItem) {
  TDeliveryRequest o = TestOrder();
  o.customer_name = "Amina";
  o.customer_phone = "AB-0711";
  o.estate_address = "Kilimani";
  o.cylinder_id = gas_;
  o.qty = 1;
  TOrderResult first = Sell(o);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(LedgerOf("AB-0711"),
            std::vector<std::string>{"Amina|AB-0711|Kilimani|" + std::to_string(gas_) +
                                     "|1|4050.0|1 empty shell(s) owed from GW-2025-001 (Refill "
                                     "Exchange)"});

  // Same phone in another case and a new name: the same line, renamed and
  // moved, its phone kept, its notes replaced.
  o.customer_name = "Amina W.";
  o.customer_phone = "ab-0711";
  o.estate_address = "Lavington";
  o.sale_type = "credit";
  o.qty = 2;
  TOrderResult second = Sell(o);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.owed_added, 2);
  EXPECT_EQ(LedgerOf("AB-0711"),
            std::vector<std::string>{"Amina W.|AB-0711|Lavington|" + std::to_string(gas_) +
                                     "|3|12150.0|+2 unreturned shell(s) on GW-2025-002 (Credit "
                                     "Empty)"});

  // Another item is another line.
  int32_t six = AddItem("KGAS-6", "K-Gas 6kg", "6kg", 1350, 3800, 2450, 10);
  o.cylinder_id = six;
  o.qty = 1;
  ASSERT_TRUE(Sell(o).ok);
  EXPECT_EQ(LedgerOf("AB-0711").size(), 2u);

  // Walk-ins without a phone share one line by name; with phones they do not.
  TDeliveryRequest walk_in = TestOrder();
  walk_in.customer_name = "";
  walk_in.customer_phone = "";
  walk_in.estate_address = "";
  walk_in.cylinder_id = gas_;
  ASSERT_TRUE(Sell(walk_in).ok);
  ASSERT_TRUE(Sell(walk_in).ok);
  std::vector<std::string> shared = LedgerOf("Walk-In Customer");
  ASSERT_EQ(shared.size(), 1u);
  // The empty field between name and estate is the missing phone. Two sales of one empty each give
  // owed 2 and deposit 8100.
  EXPECT_NE(shared[0].find("||Depot Counter|" + std::to_string(gas_) + "|2|8100.0|"),
            std::string::npos)
      << shared[0];
  walk_in.customer_phone = "0799000001";
  ASSERT_TRUE(Sell(walk_in).ok);
  walk_in.customer_phone = "0799000002";
  ASSERT_TRUE(Sell(walk_in).ok);
  // The two sales with phones each open their own line, so three lines carry the walk-in name.
  EXPECT_EQ(LedgerOf("Walk-In Customer").size(), 3u);
}

// Every rider order counts a delivery. Only cash and M-Pesa orders add their 1100 to the matching
// collection total; bank and credit orders add to neither.
TEST_F(DepotDeliveriesTest, RiderCountersFollowThePaymentMethod) {
  struct TCase {
    const char* payment;
    double cash, mpesa;
  };
  const TCase cases[] = {
      {"cash", 1100, 0}, {"mpesa", 0, 1100}, {"bank", 0, 0}, {"credit", 0, 0}};
  int count = 0;
  double cash = 0, mpesa = 0;
  for (const TCase& c : cases) {
    TDeliveryRequest o = TestOrder();
    o.cylinder_id = gas_;
    o.rider_id = rider_;
    o.unit_price = 1000;
    o.payment_method = c.payment;
    ASSERT_TRUE(Sell(o).ok);
    cash += c.cash;
    mpesa += c.mpesa;
    TRiderRecord r = Rider(rider_);
    EXPECT_EQ(r.deliveries_count, ++count) << c.payment;
    EXPECT_EQ(r.cash_collected, cash) << c.payment;
    EXPECT_EQ(r.mpesa_collected, mpesa) << c.payment;
  }
  // Counter sales never touch a rider.
  TDeliveryRequest counter = TestOrder();
  counter.cylinder_id = gas_;
  ASSERT_TRUE(Sell(counter).ok);
  EXPECT_EQ(Rider(rider_).deliveries_count, count);
  // An inactive rider can still be given orders.
  int32_t id = 0;
  std::string error;
  // Marks the rider inactive; SaveRider writes the saved id into `id`.
  ASSERT_TRUE(Db().SaveRider({.id = rider_, .full_name = "Otieno", .active = false}, id, error));
  TDeliveryRequest o = TestOrder();
  o.cylinder_id = gas_;
  o.rider_id = rider_;
  EXPECT_TRUE(Sell(o).ok);
}

// Numbers are GW-<year>-<sequence>, with the sequence padded to three digits. The sequence
// continues across years (the fourth order is GW-2026-004) and is skipped forward past numbers
// already in use.
TEST_F(DepotDeliveriesTest, OrderNumbersContinueAcrossYearsAndSkipTaken) {
  TDeliveryRequest o = TestOrder();
  o.cylinder_id = gas_;
  for (const char* expected : {"GW-2025-001", "GW-2025-002", "GW-2025-003"})
    EXPECT_EQ(Sell(o).rec.order_no, expected);

  // Moves the fixture's clock into the next year.
  now_ = LocalTime(2026, 1, 1, 0, 0, 1);
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2026-004");

  // A number already taken (here by hand) is stepped over.
  Exec(
      "INSERT INTO deliveries (order_no, customer_name, cylinder_id, cylinder_name, sale_type, "
      "payment_method, created_at) VALUES ('GW-2026-006', 'x', " +
      std::to_string(gas_) + ", 'x', 'Accessory', 'Cash', '2026-01-01 00:00:00');");
  // Five orders exist, so 006 comes next, but it is taken by hand, so 007 is used.
  EXPECT_EQ(Db().NextOrderNumber(), "GW-2026-007");
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2026-007");

  // Beyond 999 the sequence simply grows.
  Exec(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 993) "
      "INSERT INTO deliveries (order_no, customer_name, cylinder_id, cylinder_name, sale_type, "
      "payment_method, created_at) SELECT 'OLD-' || x, 'x', " +
      std::to_string(gas_) + ", 'x', 'Accessory', 'Cash', '2026-01-01 00:00:00' FROM n;");
  // 6 orders + 993 inserted = 999, so the next number is 1000, written without padding to three
  // digits.
  EXPECT_EQ(Db().NextOrderNumber(), "GW-2026-1000");
}

// Numbering remembers the order count between sales; orders written in
// between by another program (a restore, a hand repair) or by any other
// statement on this connection must still count.
TEST_F(DepotDeliveriesTest, OrderNumbersFollowOrdersWrittenMeanwhile) {
  TDeliveryRequest o = TestOrder();
  o.cylinder_id = gas_;
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2025-001");
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2025-002");

  // A second, independent connection on the same file, which writes orders the fixture's
  // connection never sees being written.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
  auto exec = [other](const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  };
  const std::string insert =
      "INSERT INTO deliveries (order_no, customer_name, cylinder_id, cylinder_name, sale_type, "
      "payment_method, created_at) VALUES ('OLD-%', 'x', " +
      std::to_string(gas_) + ", 'x', 'Accessory', 'Cash', '2025-01-01 00:00:00');";
  // Each insert works on a fresh copy of the template, with '%' replaced by the tag. Four orders
  // now exist, so the next number is 005.
  for (const char* tag : {"1", "2"}) exec(std::string(insert).replace(insert.find('%'), 1, tag));
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2025-005");

  // Fewer orders than before: the count goes down and taken numbers are stepped over.
  exec("DELETE FROM deliveries WHERE order_no LIKE 'OLD-%';");
  // Deleting the two OLD- rows leaves three orders, so the number goes back to 004, which is free.
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2025-004");
  sqlite3_close(other);
  // Four orders exist, so 005 would come next, but it is taken, so 006 is used.
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2025-006");

  // Orders this connection wrote but has not committed yet count too.
  Exec("BEGIN IMMEDIATE;");
  for (const char* tag : {"3", "4"}) Exec(std::string(insert).replace(insert.find('%'), 1, tag));
  // Five GW orders plus two uncommitted inserts make seven, so 008 comes next and then 009.
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2025-008");
  EXPECT_EQ(Sell(o).rec.order_no, "GW-2025-009");
}

// An unknown id fails and overwrites the stale error text.
TEST_F(DepotDeliveriesTest, StatusChangeMovesNothingElse) {
  std::string error = "stale";
  EXPECT_FALSE(Db().UpdateDeliveryStatus(42, "Delivered", error));
  EXPECT_EQ(error, "Delivery order not found.");

  TDeliveryRequest o = TestOrder();
  o.cylinder_id = gas_;
  o.rider_id = rider_;
  o.payment_method = "cash";
  TOrderResult delivery = Sell(o);
  o.rider_id = 0;
  TOrderResult counter = Sell(o);
  ASSERT_TRUE(delivery.ok && counter.ok);
  auto before = DumpTable(Conn(), "cylinders");
  auto riders = DumpTable(Conn(), "riders");

  struct TCase {
    int32_t id;
    const char* text;
    const char* status;
  };
  // An empty status resets a rider order to Dispatched and a counter order to Counter Sale.
  // "dispatched" matches regardless of case. "Undelivered" maps to Delivered.
  const TCase cases[] = {
      {delivery.rec.id, "Delivered", "Delivered"}, {delivery.rec.id, "", "Dispatched"},
      {counter.rec.id, "", "Counter Sale"},        {counter.rec.id, "dispatched", "Dispatched"},
      {counter.rec.id, "Undelivered", "Delivered"},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Db().UpdateDeliveryStatus(c.id, c.text, error));
    // Success clears the error.
    EXPECT_EQ(error, "");
    TDeliveryRecord d;
    ASSERT_TRUE(Db().GetDelivery(c.id, d));
    EXPECT_EQ(d.status, c.status) << c.text;
  }
  // Changing the status leaves stock and rider totals exactly as they were.
  EXPECT_EQ(DumpTable(Conn(), "cylinders"), before);
  EXPECT_EQ(DumpTable(Conn(), "riders"), riders);
}

}  // namespace
}  // namespace tovani::testing
