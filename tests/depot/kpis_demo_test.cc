// The dashboard's key figures, on the demonstration sample and on edge rows.
#include "depot/gas_water_db.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

using DepotKpisTest = TDepotTest;

TEST_F(DepotKpisTest, DemonstrationSampleFigures) {
  now_ = LocalTime(2025, 1, 2, 18, 0, 0);  // the sample reaches back into 2024
  Open(true);
  TDepotKpis k;
  Db().ComputeKpis(k);
  EXPECT_EQ(k.active_skus_count, 10);
  EXPECT_EQ(k.active_riders_count, 4);
  EXPECT_EQ(k.total_deliveries_count, 10);
  EXPECT_EQ(k.sales_revenue, 34800.00);
  EXPECT_EQ(k.rider_cash_total, 6650.00);
  EXPECT_EQ(k.rider_mpesa_total, 25750.00);
  EXPECT_EQ(k.deposit_held_total, 34500.00);
  EXPECT_EQ(k.refill_cost_total, 102940.00);
  EXPECT_EQ(k.deliveries_today, 2);
  EXPECT_EQ(k.sales_today, 13100.00);
  EXPECT_EQ(k.low_full_count, 1);  // COMM-50 with 8 full units
  EXPECT_EQ(k.full_stock_total, 275);
  EXPECT_EQ(k.empty_stock_total, 120);
  EXPECT_EQ(k.empties_out_total, 12);

  // Numbers carry the current year whatever the order's date.
  EXPECT_EQ(QueryRows(Conn(), "SELECT order_no, created_at FROM deliveries WHERE id IN (1, 10) ORDER BY id;"),
            (std::vector<std::string>{"GW-2025-001|2024-12-27 09:15:00",
                                      "GW-2025-010|2025-01-02 11:05:00"}));
  EXPECT_EQ(QueryRows(Conn(), "SELECT batch_date FROM refill_batches ORDER BY id;"),
            (std::vector<std::string>{"2024-12-28", "2024-12-30", "2024-12-31", "2025-01-01"}));
  // One order on each of the last seven days.
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(DISTINCT substr(created_at, 1, 10)) FROM deliveries;"), 7);
}

TEST_F(DepotKpisTest, DemonstrationSampleAgreesWithItself) {
  Open(true);
  // Customer-held shells per item equal what the ledger says is owed.
  EXPECT_EQ(QueryRows(Conn(),
                      "SELECT c.id FROM cylinders c WHERE c.customer_held_empties <> (SELECT "
                      "COALESCE(SUM(empties_owed), 0) FROM empties_ledger l WHERE l.cylinder_id = "
                      "c.id);"),
            std::vector<std::string>{});
  // Each deposit is the shells owed times the item's deposit.
  EXPECT_EQ(QueryRows(Conn(),
                      "SELECT l.id FROM empties_ledger l JOIN cylinders c ON c.id = l.cylinder_id "
                      "WHERE l.deposit_held <> l.empties_owed * c.deposit_value;"),
            std::vector<std::string>{});
  // Rider counters equal their orders by payment method.
  EXPECT_EQ(QueryRows(Conn(),
                      "SELECT r.id FROM riders r WHERE r.deliveries_count <> (SELECT COUNT(*) FROM "
                      "deliveries d WHERE d.rider_id = r.id) OR r.cash_collected <> (SELECT "
                      "COALESCE(SUM(total_amount), 0) FROM deliveries d WHERE d.rider_id = r.id AND "
                      "payment_method = 'Cash') OR r.mpesa_collected <> (SELECT "
                      "COALESCE(SUM(total_amount), 0) FROM deliveries d WHERE d.rider_id = r.id AND "
                      "payment_method = 'M-Pesa');"),
            std::vector<std::string>{});
  // Order totals are quantity times price plus fee.
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM deliveries WHERE total_amount <> qty * unit_price + delivery_fee;"),
            0);
  EXPECT_EQ(QueryRows(Conn(), "SELECT rider_name FROM deliveries WHERE rider_id = 0;"),
            std::vector<std::string>{"Counter Pickup"});
}

TEST_F(DepotKpisTest, DemonstrationDataOnlyIntoAnEmptyCatalogue) {
  Open();
  AddItem("OWN-1", "Own Item", "13kg", 1, 1, 1, 1);
  Close();
  Open(true);
  EXPECT_EQ(QueryRows(Conn(), "SELECT sku FROM cylinders;"), std::vector<std::string>{"OWN-1"});
  for (const char* table : {"riders", "deliveries", "empties_ledger", "refill_batches"})
    EXPECT_EQ(QueryInt(Conn(), std::string("SELECT COUNT(*) FROM ") + table + ";"), 0) << table;

  // A second start with the flag on a demonstration file adds nothing either.
  TTempDir other;
  std::string path = other.File("d/gas_water.sqlite3");
  { TGasWaterDB first(path, true, FixedClock(&now_)); }
  TGasWaterDB again(path, true, FixedClock(&now_));
  EXPECT_EQ(QueryInt(TGasWaterDBTestAccess::Connection(again), "SELECT COUNT(*) FROM deliveries;"), 10);
  EXPECT_EQ(QueryInt(TGasWaterDBTestAccess::Connection(again), "SELECT COUNT(*) FROM cylinders;"), 10);
}

TEST_F(DepotKpisTest, EdgeRowsCountAsDocumented) {
  Open();
  int32_t at_threshold = AddItem("A-10", "At Threshold", "13kg", 100, 200, 50, 10, 2, 0);
  AddItem("B-11", "Above", "13kg", 100, 200, 50, 11, 3, 0);
  int32_t id = 0;
  std::string error;
  ASSERT_TRUE(Db().SaveCylinder({.sku = "C-OFF",
                                 .brand_name = "Inactive",
                                 .category = "13kg",
                                 .refill_price = 1,
                                 .outright_price = 1,
                                 .deposit_value = 1,
                                 .full_stock = 1,
                                 .empty_stock = 9,
                                 .customer_held_empties = 9,
                                 .active = false},
                                id, error));
  ASSERT_TRUE(Db().SaveRider({.full_name = "Off Rider", .active = false}, id, error));
  int32_t off_rider = id;

  // Yesterday: counts in the totals only.
  now_ = LocalTime(2025, 3, 6, 23, 59, 59);
  TDeliveryRequest o = TestOrder();
  o.cylinder_id = at_threshold;
  o.unit_price = 100;
  o.sale_type = "credit";
  o.qty = 2;  // 2 shells owed, 100.00 deposit
  ASSERT_TRUE(Sell(o).ok);
  now_ = LocalTime(2025, 3, 7, 0, 0, 0);
  o.sale_type = "outright";
  o.qty = 1;
  o.payment_method = "cash";
  o.rider_id = off_rider;  // an inactive rider's money is left out
  o.fee_given = true;
  o.delivery_fee = 50;
  ASSERT_TRUE(Sell(o).ok);
  // A settled line keeping a leftover deposit adds nothing.
  Exec("INSERT INTO empties_ledger (customer_name, cylinder_id, cylinder_name, "
               "empties_owed, deposit_held, last_updated) VALUES ('Old', " +
               std::to_string(at_threshold) + ", 'x', 0, 999, '2025-01-01 00:00:00');");

  TDepotKpis k;
  Db().ComputeKpis(k);
  EXPECT_EQ(k.active_skus_count, 2);
  EXPECT_EQ(k.low_full_count, 1);  // 10 - 3 = 7 left, B at 11 is above
  EXPECT_EQ(k.full_stock_total, 7 + 11);
  EXPECT_EQ(k.empty_stock_total, 2 + 3);
  EXPECT_EQ(k.empties_out_total, 2);
  EXPECT_EQ(k.total_deliveries_count, 2);
  EXPECT_EQ(k.sales_revenue, 200 + 150);
  EXPECT_EQ(k.deliveries_today, 1);
  EXPECT_EQ(k.sales_today, 150);
  EXPECT_EQ(k.active_riders_count, 0);
  EXPECT_EQ(k.rider_cash_total, 0);
  EXPECT_EQ(k.deposit_held_total, 100);

  // The threshold comes from the settings row.
  TDepotSettings s;
  Db().GetSettings(s);
  s.low_full_alert = 11;
  ASSERT_TRUE(Db().SaveSettings(s, error));
  Db().ComputeKpis(k);
  EXPECT_EQ(k.low_full_count, 2);
}

}  // namespace
}  // namespace tovani::testing
