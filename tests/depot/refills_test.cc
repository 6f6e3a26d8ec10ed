// Refill batches from suppliers and empties returned against the ledger.
#include "depot/gas_water_db.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// Each test opens a fresh depot with one gas item and one accessory. The AddItem arguments after
// the refill, outright and deposit prices are, as the tests below read them back, full stock,
// empty stock and customer-held empties: 30, 12 and 0 for the gas.
class DepotRefillsTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    // The 2500 deposit is what each owed shell holds, so Owing(4) puts 4 × 2500 = 10000.00 on the
    // ledger line.
    gas_ = AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 2500, 30, 12, 0);
    reg_ = AddItem("ACCS-REG", "Regulator Kit", "Accessory", 1200, 1200, 0, 10, 3, 0);
  }

  // AddRefillBatch's outputs, flattened so they can be compared; -1 marks a count the call never
  // wrote.
  struct TBatchResult {
    bool ok = false;
    TRefillBatchRecord rec;
    int32_t converted = -1, full = -1, empty = -1;
    std::string error;
  };
  // Empty date and notes are passed through as empty, so that the depot's own defaults apply, as
  // BatchRecordCostsAndDefaults checks.
  TBatchResult Batch(int32_t item, int32_t qty, double cost, bool new_purchase,
                     const std::string& supplier = "Plant", const std::string& date = "",
                     const std::string& notes = "") {
    // Outputs start dirty so that a refusal is seen to clear them.
    TRefillBatchResult out{.empties_converted = -1, .new_full_stock = -1, .new_empty_stock = -1};
    TBatchResult r;
    r.ok = Db().AddRefillBatch({.supplier_name = supplier,
                                .cylinder_id = item,
                                .qty = qty,
                                .unit_cost = cost,
                                .batch_date = date,
                                .notes = notes,
                                .new_purchase = new_purchase},
                               out, r.error);
    // The outputs are copied whether the call succeeded or not, so a refusal shows up as rec.id 0
    // and counts of 0 rather than the seeded -1.
    r.rec = std::move(out.batch);
    r.converted = out.empties_converted;
    r.full = out.new_full_stock;
    r.empty = out.new_empty_stock;
    return r;
  }

  struct TReturnResult {
    bool ok = false;
    TEmptiesLedgerRecord rec;
    int32_t empty = -1, held = -1;
    std::string error;
  };
  // Works like Batch for ReturnEmpties: the -1 outputs let a refusal be seen resetting empty stock
  // to 0.
  TReturnResult Return(int32_t ledger_id, int32_t qty, const std::string& notes = "") {
    TEmptiesReturnResult out{.new_empty_stock = -1, .new_customer_held = -1};
    TReturnResult r;
    r.ok = Db().ReturnEmpties({.ledger_id = ledger_id, .qty = qty, .notes = notes}, out, r.error);
    r.rec = std::move(out.ledger);
    r.empty = out.new_empty_stock;
    r.held = out.new_customer_held;
    return r;
  }

  // A ledger line owing `owed` shells of the gas item, booked by a sale.
  int32_t Owing(int32_t owed, const std::string& phone = "0711000001") {
    TDeliveryRequest o = TestOrder();
    o.cylinder_id = gas_;
    o.customer_phone = phone;
    o.sale_type = "credit";
    o.qty = owed;
    // A "credit" sale of the gas books qty shells as owed, since ReturnReleasesDepositInProportion
    // sees 4 customer-held empties after Owing(4).
    EXPECT_TRUE(Sell(o).ok);
    // The ledger line is found by phone alone, so a test that calls Owing twice gives each call
    // its own number.
    return static_cast<int32_t>(QueryInt(
        Conn(), "SELECT id FROM empties_ledger WHERE customer_phone = '" + phone + "';"));
  }

  int32_t gas_ = 0, reg_ = 0;
};

TEST_F(DepotRefillsTest, BatchRefusalsComeInOrder) {
  struct TCase {
    int32_t item, qty;
    double cost;
    const char* message;
  };
  // Where it can, each case breaks several rules at once, so the message shows which check runs
  // first: quantity, then cost, then the item. The first case has qty 0, cost -1 and an unknown
  // item, and it still reports the quantity.
  const TCase cases[] = {
      {999, 0, -1, "Refill batch quantity must be greater than zero."},
      {999, -5, 10, "Refill batch quantity must be greater than zero."},
      {999, 1, -0.01, "Unit cost cannot be negative."},
      {999, 1, 0, "Selected cylinder / water SKU not found."},
      {0, 1, 0, "Selected cylinder / water SKU not found."},
  };
  auto before = DumpTable(Conn(), "cylinders");
  for (const TCase& c : cases) {
    TBatchResult r = Batch(c.item, c.qty, c.cost, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
    // The outputs seeded with -1 come back as 0 on a refusal.
    EXPECT_EQ(r.converted, 0);
    EXPECT_EQ(r.full, 0);
    EXPECT_EQ(r.rec.id, 0);
  }
  // No refused batch may touch stock or leave a batch row.
  EXPECT_EQ(DumpTable(Conn(), "cylinders"), before);
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM refill_batches;"), 0);
}

TEST_F(DepotRefillsTest, BatchConvertsWhatEmptiesThereAre) {
  struct TCase {
    bool accessory;
    int32_t qty;
    bool new_purchase;
    int32_t converted, full, empty;
  };
  // Worked with 30 full, 12 empty and 4 held. Refilling 20 converts all 12 empties, and the other
  // 8 are new units: full 30 + 20 = 50, empty 0. Refilling 5 converts 5: full 35, empty 7. A
  // purchase adds 20 full and keeps the 12 empties. The accessory goes 10 + 2 = 12 either way,
  // with its 3 empties untouched.
  const TCase cases[] = {
      {false, 20, false, 12, 50, 0},  // more than the empties: the rest are new units
      {false, 5, false, 5, 35, 7},
      {false, 20, true, 0, 50, 12},   // bought in: the empties stay
      {true, 2, false, 0, 12, 3},     // accessories have no shells
      {true, 2, true, 0, 12, 3},
  };
  for (const TCase& c : cases) {
    // Every case starts from the same counts.
    AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 2500, 30, 12, 4);
    AddItem("ACCS-REG", "Regulator Kit", "Accessory", 1200, 1200, 0, 10, 3, 0);
    int32_t item = c.accessory ? reg_ : gas_;
    TBatchResult r = Batch(item, c.qty, 100, c.new_purchase);
    ASSERT_TRUE(r.ok) << r.error;
    SCOPED_TRACE(std::to_string(c.qty) + (c.accessory ? " accessory" : " gas"));
    EXPECT_EQ(r.converted, c.converted);
    EXPECT_EQ(r.full, c.full);
    EXPECT_EQ(r.empty, c.empty);
    TCylinderRecord after = Item(item);
    EXPECT_EQ(after.full_stock, c.full);
    EXPECT_EQ(after.empty_stock, c.empty);
    // A batch never moves customer-held empties: they stay at 4 for the gas and 0 for the
    // accessory.
    EXPECT_EQ(after.customer_held_empties, c.accessory ? 0 : 4);
  }
}

TEST_F(DepotRefillsTest, BatchRecordCostsAndDefaults) {
  // A blank supplier, an empty date and padded notes exercise the default supplier, the clock's
  // date and trimming.
  TBatchResult r = Batch(gas_, 3, 33.333, false, "  ", "", "  seals checked ");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.error, "");
  // The total comes from 3 × 33.333 = 99.999 before rounding, while the unit cost is rounded on
  // its own to 33.33. Multiplying the rounded cost, 3 × 33.33, would give 99.99.
  EXPECT_EQ(r.rec.total_cost, 100.00);  // the unrounded product 99.999, rounded
  EXPECT_EQ(r.rec.unit_cost, 33.33);
  EXPECT_EQ(r.rec.supplier_name, "Supplier Bottling Plant");
  EXPECT_EQ(r.rec.batch_date, "2025-03-07");
  EXPECT_EQ(r.rec.notes, "seals checked");
  // Stored columns: id, supplier, item id, item name copied from the catalogue, qty, unit cost,
  // total, date and notes.
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM refill_batches;"),
            std::vector<std::string>{std::to_string(r.rec.id) + "|Supplier Bottling Plant|" +
                                     std::to_string(gas_) +
                                     "|K-Gas 13kg|3|33.33|100.0|2025-03-07|seals checked"});

  // A zero cost passes, because only a negative one is refused. A padded supplier and date are
  // trimmed, not replaced.
  TBatchResult free = Batch(gas_, 4, 0, true, " AquaPure ", " 2025-02-28 ");
  ASSERT_TRUE(free.ok);
  EXPECT_EQ(free.rec.total_cost, 0);
  EXPECT_EQ(free.rec.supplier_name, "AquaPure");
  EXPECT_EQ(free.rec.batch_date, "2025-02-28");
  EXPECT_EQ(free.rec.qty_refilled, 4);
}

TEST_F(DepotRefillsTest, ReturnReleasesDepositInProportion) {
  int32_t line = Owing(4);  // 4 shells at 2500: 10000.00 held
  TCylinderRecord item = Item(gas_);
  ASSERT_EQ(item.customer_held_empties, 4);

  // The deposit is released in proportion, as held × (owed − returned) / owed: 10000 × 3/4 =
  // 7500.00. The generated note and the stamp come from the fixture clock.
  TReturnResult one = Return(line, 1);
  ASSERT_TRUE(one.ok) << one.error;
  EXPECT_EQ(one.rec.empties_owed, 3);
  EXPECT_EQ(one.rec.deposit_held, 7500.00);
  EXPECT_EQ(one.rec.notes, "Returned 1 empty shell(s) on 2025-03-07");
  EXPECT_EQ(one.rec.last_updated, "2025-03-07 14:05:09");
  // Each returned shell moves from customer-held to the depot's empty stock.
  EXPECT_EQ(one.empty, item.empty_stock + 1);
  EXPECT_EQ(one.held, 3);
  EXPECT_EQ(Item(gas_).empty_stock, item.empty_stock + 1);
  EXPECT_EQ(Item(gas_).customer_held_empties, 3);

  // Given notes replace the generated "Returned …" text and are trimmed. The release is 7500 × 2/3
  // = 5000.00.
  TReturnResult third = Return(line, 1, "  at the gate ");
  ASSERT_TRUE(third.ok);
  EXPECT_EQ(third.rec.deposit_held, 5000.00);
  EXPECT_EQ(third.rec.notes, "at the gate");

  // A deposit that does not divide evenly is rounded; returning all releases all.
  Exec("UPDATE empties_ledger SET deposit_held = 10000 WHERE id = " + std::to_string(line) + ";");
  TReturnResult halves = Return(line, 1);
  EXPECT_EQ(halves.rec.deposit_held, 5000.00);
  Exec("UPDATE empties_ledger SET empties_owed = 3, deposit_held = 10000 WHERE id = " +
               std::to_string(line) + ";");
  EXPECT_EQ(Return(line, 1).rec.deposit_held, 6666.67);
  // Returning the last 2 of 2 releases everything left, and empty notes fall back to the generated
  // text.
  TReturnResult rest = Return(line, 2, "");
  ASSERT_TRUE(rest.ok);
  EXPECT_EQ(rest.rec.empties_owed, 0);
  EXPECT_EQ(rest.rec.deposit_held, 0.0);
  EXPECT_EQ(rest.rec.notes, "Returned 2 empty shell(s) on 2025-03-07");
}

TEST_F(DepotRefillsTest, ReturnRefusalsComeInOrder) {
  int32_t owing = Owing(4);
  int32_t settled = Owing(1, "0711000002");
  // The second line owes 1 and returns 1, so it sits at 0 owed.
  ASSERT_TRUE(Return(settled, 1).ok);
  // A line whose item has gone (only possible by writing around the checks).
  TRawConnection raw(DbPath());
  raw.Exec(
      "INSERT INTO empties_ledger (customer_name, cylinder_id, cylinder_name, empties_owed, "
      "deposit_held, last_updated) VALUES ('Ghost', 999, 'Gone', 2, 0, '2025-03-01 10:00:00');");
  int32_t orphan = static_cast<int32_t>(
      QueryInt(Conn(), "SELECT id FROM empties_ledger WHERE customer_name = 'Ghost';"));

  struct TCase {
    int32_t line, qty;
    const char* message;
  };
  // The checks run in this order. The record must exist. It must still owe shells, so a settled
  // line with qty 0 reports that rather than the quantity. The qty must be at least 1 and no more
  // than is owed, so 5 of 4 is refused. Only a valid return on the orphan line gets as far as the
  // item check.
  const TCase cases[] = {
      {999, 0, "Customer empties ledger record not found."},
      {0, 1, "Customer empties ledger record not found."},
      {settled, 0, "This customer already has 0 empties owed."},
      {owing, 0, "Returned empty quantity must be at least 1."},
      {owing, 5, "Cannot return 5 empties when only 4 owed."},
      {orphan, 1, "Associated cylinder SKU not found."},
  };
  auto ledger = DumpTable(Conn(), "empties_ledger");
  auto items = DumpTable(Conn(), "cylinders");
  for (const TCase& c : cases) {
    TReturnResult r = Return(c.line, c.qty);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
    EXPECT_EQ(r.rec.id, 0);
    EXPECT_EQ(r.empty, 0);
  }
  // No refusal may change the ledger or the stock.
  EXPECT_EQ(DumpTable(Conn(), "empties_ledger"), ledger);
  EXPECT_EQ(DumpTable(Conn(), "cylinders"), items);
}

TEST_F(DepotRefillsTest, CustomerHeldNeverGoesBelowZero) {
  int32_t line = Owing(3);
  // A hand count after the sale says customers hold only one shell.
  AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 2500, 27, 12, 1);
  // Returning 2 against 1 held clamps held at 0 instead of going to -1, while empty stock still
  // grows by both shells: 12 + 2 = 14.
  TReturnResult r = Return(line, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.held, 0);
  EXPECT_EQ(r.empty, 14);
  EXPECT_EQ(Item(gas_).customer_held_empties, 0);
}

}  // namespace
}  // namespace tovani::testing
