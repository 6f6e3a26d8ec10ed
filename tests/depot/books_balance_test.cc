// The books balance: a long, seeded mix of sales, returns and refills keeps
// stock, the empties ledger and the riders' money in agreement with what
// was booked, and refused operations change nothing.
#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "depot/gas_water_db.h"
#include "depot_fixture.h"
#include "base/text.h"

namespace tovani::testing {
namespace {

// The counts the test expects for one item, updated by each successful operation and compared with
// the database in CheckBooks. The accessory flag makes every sale of the item count as Accessory.
struct TModelItem {
  int32_t full = 0, empty = 0, held = 0;
  bool accessory = false;
};

// The deliveries and money the test expects one rider to have collected.
struct TModelRider {
  int32_t count = 0;
  double cash = 0, mpesa = 0;
};

// Customers are chosen so that every ledger lookup has one possible line:
// names used without a phone are never used with one.
struct TCustomer {
  const char* name;
  const char* phone;
};
// Some customers share a key on purpose. "Jane" and "jane w." share a phone. "AB-12" and "ab-12"
// differ only in case, and LineKey lowercases them. "Baraka" and "BARAKA" have no phone and match
// by lowercased name. The blank entry becomes Walk-In Customer.
const TCustomer kCustomers[] = {
    {"Customer 1", "0700000301"}, {"Customer 3", "0700000303"}, {"Jane", "0711000001"},
    {"jane w.", "0711000001"},    {"Shop", "AB-12"},            {"Shop Owner", "ab-12"},
    {"Baraka", ""},               {"BARAKA", ""},               {"", ""},
};

struct TSaleText {
  const char* text;
  const char* label;
};
// Each sale text typed in is paired with the label the engine must store for it. For example, ""
// is stored as Refill Exchange and "loan" as Credit Empty.
const TSaleText kSaleTexts[] = {
    {"refill", "Refill Exchange"},   {"", "Refill Exchange"},     {"Credit Empty", "Credit Empty"},
    {"loan", "Credit Empty"},        {"outright", "Outright + Cylinder"},
    {"accessory", "Accessory"},
};

// These are raw payment inputs, including lowercase and blank ones. The stored names Cash, M-Pesa,
// Bank and Credit are checked only at the end of the test.
const char* const kPayments[] = {"cash", "M-Pesa", "bank", "credit", ""};

class DepotBooksTest : public TDepotTest {
 protected:
  // Every choice comes from the seeded engine, so every run of the test makes the same sequence of
  // operations.
  uint32_t Pick(uint32_t n) { return rng_() % n; }

  // The key of the ledger line an order or a stored line belongs to.
  static std::string LineKey(const std::string& name, const std::string& phone, int32_t item) {
    std::string who = Trim(phone).empty() ? "n:" + AsciiLower(Trim(name).empty() ? "Walk-In Customer" : Trim(name))
                                          : "p:" + AsciiLower(Trim(phone));
    return who + "#" + std::to_string(item);
  }

  std::vector<std::string> Snapshot() {
    std::vector<std::string> all;
    for (const char* t : {"cylinders", "riders", "deliveries", "empties_ledger", "refill_batches"})
      for (auto& row : DumpTable(Conn(), t)) all.push_back(row);
    return all;
  }

  // A refused operation: the engine's own message, and not a row changed.
  void CheckRefused(bool ok, const std::string& error, const std::string& refusal,
                    const std::vector<std::string>& before) {
    ++refused_;
    ASSERT_FALSE(ok);
    ASSERT_EQ(error, refusal);
    ASSERT_EQ(Snapshot(), before);
  }

  // The model starts from whatever Open(true) loaded. owed_ adds up lines that share a key, and
  // CheckBooks then reports such a duplicate.
  void LoadModel() {
    TStatement items(Conn(), "SELECT id, full_stock, empty_stock, customer_held_empties, category FROM cylinders;");
    while (items.Step())
      items_[items.Int(0)] = {items.Int(1), items.Int(2), items.Int(3), items.Text(4) == "Accessory"};
    TStatement riders(Conn(), "SELECT id, deliveries_count, cash_collected, mpesa_collected FROM riders;");
    while (riders.Step()) riders_[riders.Int(0)] = {riders.Int(1), riders.Double(2), riders.Double(3)};
    TStatement ledger(Conn(), "SELECT customer_name, customer_phone, cylinder_id, empties_owed FROM empties_ledger;");
    while (ledger.Step()) owed_[LineKey(ledger.Text(0), ledger.Text(1), ledger.Int(2))] += ledger.Int(3);
  }

  void Sale() {
    const TCustomer& c = kCustomers[Pick(std::size(kCustomers))];
    // One time in twelve the item is 99, which no item has. Otherwise it is 1 to 10, and items_
    // decides whether that id exists.
    int32_t item = Pick(12) == 0 ? 99 : static_cast<int32_t>(1 + Pick(10));
    const TSaleText& sale = kSaleTexts[Pick(std::size(kSaleTexts))];
    TDeliveryRequest o = TestOrder();
    o.customer_name = c.name;
    o.customer_phone = c.phone;
    o.cylinder_id = item;
    o.sale_type = sale.text;
    o.qty = static_cast<int32_t>(Pick(7));  // 0 is refused
    // Empties returned range from −1 to 7, so they can be negative or more than the quantity. The
    // model clamps them.
    o.empties_returned = static_cast<int32_t>(Pick(9)) - 1;
    uint32_t rider_pick = Pick(7);
    // A pick of 0 or 1 means no rider, 2 to 5 give ids 1 to 4, and 6 gives 9. riders_ decides
    // which of these exist.
    o.rider_id = rider_pick < 2 ? 0 : (rider_pick == 6 ? 9 : static_cast<int32_t>(rider_pick - 1));
    o.payment_method = kPayments[Pick(std::size(kPayments))];
    o.fee_given = Pick(2) == 0;
    o.delivery_fee = static_cast<double>(Pick(300)) - 20;
    o.unit_price = Pick(3) == 0 ? static_cast<double>(Pick(500000)) / 100 : 0;

    std::string refusal;
    // The refusal checks follow the engine's order: quantity, then item, then full stock, then
    // rider. The first failing check gives the message.
    auto it = items_.find(item);
    if (o.qty < 1) {
      refusal = "Order quantity must be at least 1.";
    } else if (it == items_.end()) {
      refusal = "Selected cylinder or water SKU was not found.";
    } else if (it->second.full < o.qty) {
      refusal = "Insufficient FULL stock for " + Item(item).brand_name + ": only " +
                std::to_string(it->second.full) + " full unit(s) on hand.";
    } else if (o.rider_id > 0 && !riders_.count(o.rider_id)) {
      refusal = "Selected delivery rider not found.";
    }

    // The tables are dumped only when a refusal is expected, because only a refusal is compared
    // against this snapshot.
    auto before = refusal.empty() ? std::vector<std::string>{} : Snapshot();
    TOrderResult r = Sell(o);
    if (!refusal.empty()) return CheckRefused(r.ok, r.error, refusal, before);
    ASSERT_TRUE(r.ok) << r.error;
    TModelItem& m = it->second;
    // An accessory item is stored as Accessory whatever sale text was typed.
    std::string label = m.accessory ? "Accessory" : sale.label;
    ASSERT_EQ(r.rec.sale_type, label);
    int32_t returned = 0, unreturned = 0;
    // Refill exchange example with qty 3: 5 returned clamps to 3, leaving 0 unreturned; −1
    // returned clamps to 0, leaving 3. Credit Empty leaves every unit unreturned. Outright and
    // Accessory sales touch neither empty stock nor held stock.
    if (label == "Refill Exchange") {
      returned = std::clamp(o.empties_returned, 0, o.qty);
      unreturned = o.qty - returned;
    } else if (label == "Credit Empty") {
      unreturned = o.qty;
    }
    m.full -= o.qty;
    m.empty += returned;
    m.held += unreturned;
    if (unreturned > 0) owed_[LineKey(o.customer_name, o.customer_phone, item)] += unreturned;
    ASSERT_EQ(r.owed_added, unreturned);
    if (o.rider_id > 0) {
      TModelRider& rider = riders_[o.rider_id];
      ++rider.count;
      // Only the stored method decides the money counters. Bank and credit sales raise the rider's
      // count but add no money.
      if (r.rec.payment_method == "Cash") rider.cash += r.rec.total_amount;
      if (r.rec.payment_method == "M-Pesa") rider.mpesa += r.rec.total_amount;
    }
    ++sales_;
  }

  void Return() {
    std::vector<std::pair<int32_t, std::string>> lines;
    {
      TStatement st(Conn(), "SELECT id, customer_name, customer_phone, cylinder_id FROM empties_ledger;");
      while (st.Step()) lines.emplace_back(st.Int(0), LineKey(st.Text(1), st.Text(2), st.Int(3)));
    }
    // One time in ten, or when the ledger is empty, the return names id 9999, which no line has.
    bool bogus = lines.empty() || Pick(10) == 0;
    int32_t id = 9999;
    std::string key;
    if (!bogus) std::tie(id, key) = lines[Pick(static_cast<uint32_t>(lines.size()))];
    int32_t owed = bogus ? 0 : owed_[key];
    // qty runs from 0 to owed + 1, so both the zero refusal and the over-return refusal can occur.
    // When owed is 0, the "already 0" refusal is checked first.
    int32_t qty = static_cast<int32_t>(Pick(static_cast<uint32_t>(owed + 2)));  // 0 to owed + 1

    std::string refusal;
    if (bogus) {
      refusal = "Customer empties ledger record not found.";
    } else if (owed <= 0) {
      refusal = "This customer already has 0 empties owed.";
    } else if (qty < 1) {
      refusal = "Returned empty quantity must be at least 1.";
    } else if (qty > owed) {
      refusal = "Cannot return " + std::to_string(qty) + " empties when only " + std::to_string(owed) + " owed.";
    }
    auto before = refusal.empty() ? std::vector<std::string>{} : Snapshot();
    TEmptiesReturnResult out;
    std::string error;
    bool ok = Db().ReturnEmpties({.ledger_id = id, .qty = qty}, out, error);
    if (!refusal.empty()) return CheckRefused(ok, error, refusal, before);
    ASSERT_TRUE(ok) << error;
    // The item is taken from the ledger line the engine returns, not from the picked key.
    TModelItem& m = items_[out.ledger.cylinder_id];
    m.empty += qty;
    m.held -= qty;
    owed_[key] -= qty;
    ASSERT_EQ(out.ledger.empties_owed, owed_[key]);
    ASSERT_EQ(out.new_empty_stock, m.empty);
    ASSERT_EQ(out.new_customer_held, m.held);
    ++returns_;
  }

  void Refill() {
    // One time in twelve the item is id 0, which is never found. Quantities run from −1 to 25, and
    // one cost in fifteen is −1.
    int32_t item = Pick(12) == 0 ? 0 : static_cast<int32_t>(1 + Pick(10));
    int32_t qty = static_cast<int32_t>(Pick(27)) - 1;
    double cost = Pick(15) == 0 ? -1 : static_cast<double>(Pick(300000)) / 100;
    bool new_purchase = Pick(3) == 0;

    std::string refusal;
    auto it = items_.find(item);
    if (qty <= 0) {
      refusal = "Refill batch quantity must be greater than zero.";
    } else if (cost < 0) {
      refusal = "Unit cost cannot be negative.";
    } else if (it == items_.end()) {
      refusal = "Selected cylinder / water SKU not found.";
    }
    auto before = refusal.empty() ? std::vector<std::string>{} : Snapshot();
    TRefillBatchResult out;
    std::string error;
    bool ok = Db().AddRefillBatch(
        {.supplier_name = "Plant", .cylinder_id = item, .qty = qty, .unit_cost = cost, .new_purchase = new_purchase},
        out, error);
    if (!refusal.empty()) return CheckRefused(ok, error, refusal, before);
    ASSERT_TRUE(ok) << error;
    TModelItem& m = it->second;
    // A refill of shells on hand converts empties up to the quantity. A new purchase or an
    // accessory converts none. For example, with 4 empty and qty 10, 4 are converted, full rises
    // by 10 and empty ends at 0.
    int32_t expected = (new_purchase || m.accessory) ? 0 : std::min(m.empty, qty);
    ASSERT_EQ(out.empties_converted, expected);
    m.full += qty;
    m.empty -= expected;
    ++(new_purchase ? purchases_ : conversions_);
  }

  // Three layers of checks. Stock is compared with the model, and each item's ledger total must
  // equal its held count. Each ledger key may have only one row, deposits may not be negative, and
  // a row owing nothing must hold no deposit. Each rider's counters must match both the model and
  // the sums over that rider's orders.
  void CheckBooks() {
    for (auto& [id, m] : items_) {
      TCylinderRecord c = Item(id);
      SCOPED_TRACE(c.sku);
      EXPECT_EQ(c.full_stock, m.full);
      EXPECT_EQ(c.empty_stock, m.empty);
      EXPECT_EQ(c.customer_held_empties, m.held);
      EXPECT_EQ(QueryInt(Conn(), "SELECT COALESCE(SUM(empties_owed), 0) FROM empties_ledger WHERE cylinder_id = " +
                                     std::to_string(id) + ";"),
                c.customer_held_empties);
    }
    {
      TStatement st(Conn(), "SELECT customer_name, customer_phone, cylinder_id, empties_owed, deposit_held FROM empties_ledger;");
      std::map<std::string, int32_t> stored;
      while (st.Step()) {
        std::string key = LineKey(st.Text(0), st.Text(1), st.Int(2));
        EXPECT_EQ(stored.count(key), 0u) << "two ledger lines for " << key;
        stored[key] = st.Int(3);
        EXPECT_GE(st.Double(4), 0) << key;
        if (st.Int(3) == 0) {
          EXPECT_EQ(st.Double(4), 0) << key;
        }
      }
      // A key the model holds at 0 that has no row passes, because stored[] reads a missing key as
      // 0.
      for (auto& [key, owed] : owed_) EXPECT_EQ(stored[key], owed) << key;
    }
    for (auto& [id, m] : riders_) {
      TRiderRecord r = Rider(id);
      SCOPED_TRACE(r.full_name);
      EXPECT_EQ(r.deliveries_count, m.count);
      EXPECT_NEAR(r.cash_collected, m.cash, 1e-6);
      EXPECT_NEAR(r.mpesa_collected, m.mpesa, 1e-6);
      TStatement st(Conn(),
                    "SELECT COUNT(*), COALESCE(SUM(CASE WHEN payment_method = 'Cash' THEN total_amount END), 0), "
                    "COALESCE(SUM(CASE WHEN payment_method = 'M-Pesa' THEN total_amount END), 0) "
                    "FROM deliveries WHERE rider_id = :id;");
      st.Bind(":id", id);
      ASSERT_TRUE(st.Step());
      EXPECT_EQ(st.Int(0), r.deliveries_count);
      EXPECT_NEAR(st.Double(1), r.cash_collected, 1e-6);
      EXPECT_NEAR(st.Double(2), r.mpesa_collected, 1e-6);
    }
  }

  // The coverage thresholds at the end of the test hold for this seed.
  std::mt19937 rng_{20250307};
  std::map<int32_t, TModelItem> items_;
  std::map<int32_t, TModelRider> riders_;
  std::map<std::string, int32_t> owed_;
  int sales_ = 0, returns_ = 0, conversions_ = 0, purchases_ = 0, refused_ = 0;
};

TEST_F(DepotBooksTest, MixedOperationsKeepTheBooksBalanced) {
  Open(true);  // the sample agrees with itself: a consistent start
  LoadModel();
  CheckBooks();
  for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
    // Out of 20, picks 0 to 10 make a sale, 11 to 14 a return and 15 to 19 a refill.
    uint32_t kind = Pick(20);
    if (kind < 11) {
      Sale();
    } else if (kind < 15) {
      Return();
    } else {
      Refill();
    }
    // Checking every 50 steps catches a drift close to the operation that caused it.
    if (step % 50 == 49) CheckBooks();
  }
  CheckBooks();
  // The mix really covered every kind of operation.
  EXPECT_GT(sales_, 100);
  EXPECT_GT(returns_, 20);
  EXPECT_GT(conversions_, 20);
  EXPECT_GT(purchases_, 10);
  EXPECT_GT(refused_, 40);
  // Only rider orders are counted per label, so each label must have appeared on at least one
  // rider's order.
  for (const char* label : {"Refill Exchange", "Credit Empty", "Outright + Cylinder", "Accessory"})
    EXPECT_GT(QueryInt(Conn(), std::string("SELECT COUNT(*) FROM deliveries WHERE rider_id > 0 AND sale_type = '") +
                                   label + "';"),
              0)
        << label;
  for (const char* method : {"Cash", "M-Pesa", "Bank", "Credit"})
    EXPECT_GT(QueryInt(Conn(), std::string("SELECT COUNT(*) FROM deliveries WHERE payment_method = '") + method + "';"), 0)
        << method;
  // This counts orders that have no rider.
  EXPECT_GT(QueryInt(Conn(), "SELECT COUNT(*) FROM deliveries WHERE rider_id = 0;"), 10);
}

}  // namespace
}  // namespace tovani::testing
