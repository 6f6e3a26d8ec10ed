// Nothing half-done: an operation that fails after its first write leaves
// no trace, and the next successful operation does not publish one either.
#include "depot/gas_water_db.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// Each test starts from one gas item holding 20 full, 6 empty and 0 customer-held units, and one
// rider. The later expectations ("19|6|0", "20|6") are measured from these counts.
class DepotAtomicTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    gas_ = AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 4050, 20, 6, 0);
    rider_ = AddRider("Otieno");
  }

  // A trigger that makes the given statement kind fail mid-operation.
  void Boom(const std::string& when) {
    // RAISE(ABORT) fails the statement that fires the trigger with the message "boom", and
    // ExpectBoom checks for that message. SQLite refuses a second trigger with the same name, so
    // Defuse must run before the next Boom.
    Exec("CREATE TRIGGER boom " + when + " BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  }
  void Defuse() { Exec("DROP TRIGGER boom;"); }

  // Each table's rows follow a header line, so a row that moved from one table to another still
  // changes the result. sales and sale_payments are not dumped; FailedSaleLeavesNoTrace counts
  // them separately.
  std::vector<std::string> Snapshot(sqlite3* db) {
    std::vector<std::string> all;
    for (const char* t : {"cylinders", "riders", "deliveries", "empties_ledger", "refill_batches"}) {
      all.push_back(std::string("-- ") + t);
      for (auto& row : DumpTable(db, t)) all.push_back(row);
    }
    return all;
  }

  // The helper passes only if op throws TDbError carrying exactly "boom". An op that returns
  // normally records a failure, and any other exception type escapes the test. Afterwards no
  // transaction may still be open on the engine's connection.
  template <typename TOp>
  void ExpectBoom(TOp op) {
    try {
      op();
      ADD_FAILURE() << "the operation did not fail";
    } catch (const TDbError& e) {
      EXPECT_EQ(std::string(e.what()), "boom");
    }
    EXPECT_FALSE(Db().InTransaction());
  }

  int32_t gas_ = 0, rider_ = 0;
};

TEST_F(DepotAtomicTest, FailedDeliveryLeavesNoTrace) {
  // Fail at the ledger (second write) and at the order itself (last write,
  // after stock, ledger and rider were all touched).
  for (const char* when : {"BEFORE INSERT ON empties_ledger", "BEFORE INSERT ON deliveries"}) {
    SCOPED_TRACE(when);
    // The snapshot is taken before the trigger exists, so the trigger's own row in sqlite_master
    // cannot show up in the comparison.
    auto before = Snapshot(Conn());
    Boom(when);
    TDeliveryRequest o = TestOrder();
    o.cylinder_id = gas_;
    o.qty = 3;
    o.empties_returned = 1;
    o.rider_id = rider_;
    o.payment_method = "cash";
    // This refill-exchange order (3 sold, 1 returned) would write stock, a ledger line for 2 owed,
    // the rider's counters and the order row. Every one of those writes has to roll back.
    ExpectBoom([&] { Sell(o); });
    EXPECT_EQ(Snapshot(Conn()), before);
    // The trigger is dropped inside the loop, so the next Boom can create it again under the same
    // name.
    Defuse();
  }

  // The next successful sale publishes only itself.
  TDeliveryRequest outright = TestOrder();
  outright.cylinder_id = gas_;
  outright.sale_type = "outright";
  outright.rider_id = rider_;
  outright.payment_method = "mpesa";
  outright.unit_price = 7000;
  // This sale is meant to succeed. It must carry no leftover from the two failed attempts.
  TOrderResult r = Sell(outright);
  ASSERT_TRUE(r.ok) << r.error;
  // The order number is 001 after two failed attempts, so a failed operation does not use up a
  // number.
  EXPECT_EQ(r.rec.order_no, "GW-2025-001");
  // A second connection opened on the file sees only committed data. A failed write that was
  // committed together with this sale would show up here.
  TRawConnection other(DbPath());
  EXPECT_EQ(QueryRows(other.Get(), "SELECT full_stock, empty_stock, customer_held_empties FROM cylinders;"),
            std::vector<std::string>{"19|6|0"});
  EXPECT_EQ(QueryRows(other.Get(), "SELECT deliveries_count, cash_collected, mpesa_collected FROM riders;"),
            std::vector<std::string>{"1|0.0|7100.0"});
  EXPECT_EQ(QueryInt(other.Get(), "SELECT COUNT(*) FROM deliveries;"), 1);
  // An outright sale opens no ledger line, so any row here would be the 2 owed by a failed refill
  // exchange.
  EXPECT_EQ(QueryInt(other.Get(), "SELECT COUNT(*) FROM empties_ledger;"), 0);
}

TEST_F(DepotAtomicTest, FailedReturnLeavesNoTrace) {
  TDeliveryRequest credit = TestOrder();
  credit.cylinder_id = gas_;
  credit.sale_type = "credit";
  credit.qty = 4;
  // The credit sale of 4 opens one ledger line owing 4, and full stock falls to 16.
  ASSERT_TRUE(Sell(credit).ok);
  int32_t line = static_cast<int32_t>(QueryInt(Conn(), "SELECT id FROM empties_ledger;"));

  auto before = Snapshot(Conn());
  // When the trigger fires, the ledger line has already been reduced by 2, so the rollback has to
  // restore it.
  Boom("BEFORE UPDATE ON cylinders");  // the return's second write
  TEmptiesReturnResult returned;
  std::string error;
  ExpectBoom([&] { Db().ReturnEmpties({.ledger_id = line, .qty = 2}, returned, error); });
  EXPECT_EQ(Snapshot(Conn()), before);
  Defuse();

  TRefillBatchResult batch;
  // This new purchase of 1 adds one full unit and converts no empties. It is the successful
  // operation that follows the failed return.
  ASSERT_TRUE(Db().AddRefillBatch(
      {.supplier_name = "Plant", .cylinder_id = gas_, .qty = 1, .unit_cost = 10, .new_purchase = true}, batch,
      error));
  TRawConnection other(DbPath());
  EXPECT_EQ(QueryRows(other.Get(), "SELECT empties_owed, deposit_held FROM empties_ledger;"),
            std::vector<std::string>{"4|16200.0"});
  EXPECT_EQ(QueryRows(other.Get(), "SELECT full_stock, empty_stock, customer_held_empties FROM cylinders;"),
            std::vector<std::string>{"17|6|4"});
}

TEST_F(DepotAtomicTest, FailedRefillBatchLeavesNoTrace) {
  auto before = Snapshot(Conn());
  // The stock row is already raised by 5 when the insert fails, so that update is what the
  // rollback has to undo.
  Boom("BEFORE INSERT ON refill_batches");  // after the stock update
  TRefillBatchResult batch;
  std::string error;
  ExpectBoom([&] {
    Db().AddRefillBatch({.supplier_name = "Plant", .cylinder_id = gas_, .qty = 5, .unit_cost = 100}, batch, error);
  });
  EXPECT_EQ(Snapshot(Conn()), before);
  Defuse();

  int32_t rider_id = 0;
  // The next success is a rider save, which does not touch cylinders, so it cannot overwrite a
  // leaked stock change.
  ASSERT_TRUE(Db().SaveRider({.full_name = "Second"}, rider_id, error));
  TRawConnection other(DbPath());
  EXPECT_EQ(QueryRows(other.Get(), "SELECT full_stock, empty_stock FROM cylinders;"),
            std::vector<std::string>{"20|6"});
  EXPECT_EQ(QueryInt(other.Get(), "SELECT COUNT(*) FROM refill_batches;"), 0);
  // There are two riders: Otieno from SetUp and "Second".
  EXPECT_EQ(QueryInt(other.Get(), "SELECT COUNT(*) FROM riders;"), 2);
}

TEST_F(DepotAtomicTest, FailedSaleLeavesNoTrace) {
  // Fail at the third line's order row, at the sale row and at the payment
  // row (the very last write).
  TSaleRequest sale;
  sale.head = TestOrder();
  sale.head.rider_id = rider_;
  // Three lines all for the same gas item. The third is a credit sale.
  sale.lines = {{.cylinder_id = gas_, .qty = 1}, {.cylinder_id = gas_, .qty = 2, .empties_returned = 0},
                {.cylinder_id = gas_, .sale_type = "credit", .qty = 1}};
  // The WHEN clause makes the first trigger fire only on the third order insert, after two order
  // rows and their stock changes are already written.
  for (const char* when : {"BEFORE INSERT ON deliveries WHEN (SELECT COUNT(*) FROM deliveries) = 2",
                           "BEFORE INSERT ON sales", "BEFORE INSERT ON sale_payments"}) {
    SCOPED_TRACE(when);
    auto before = Snapshot(Conn());
    Boom(when);
    TSaleResult out;
    std::string error;
    ExpectBoom([&] { Db().CreateSale(sale, out, error); });
    EXPECT_EQ(Snapshot(Conn()), before);
    // sales and sale_payments are outside Snapshot, so they are counted here and must both be
    // empty.
    EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM sales;") + QueryInt(Conn(), "SELECT COUNT(*) FROM sale_payments;"),
              0);
    Defuse();
  }
  TSaleResult out;
  std::string error;
  ASSERT_TRUE(Db().CreateSale(sale, out, error)) << error;
  TRawConnection other(DbPath());
  // Numbering still starts at 001 after three failed sales.
  EXPECT_EQ(QueryRows(other.Get(), "SELECT order_no FROM deliveries ORDER BY id;"),
            (std::vector<std::string>{"GW-2025-001", "GW-2025-002", "GW-2025-003"}));
  EXPECT_EQ(QueryRows(other.Get(), "SELECT full_stock, customer_held_empties FROM cylinders;"),
            std::vector<std::string>{"16|4"});
  EXPECT_EQ(QueryRows(other.Get(), "SELECT sale_ref, first_order_id, last_order_id FROM sales;"),
            std::vector<std::string>{"SL-2025-001|1|3"});
}

}  // namespace
}  // namespace tovani::testing
