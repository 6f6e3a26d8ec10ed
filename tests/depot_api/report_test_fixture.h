// A depot on a real SQLite file, seeded through the business operations,
// for the report and export tests. "Today" is 2025-03-07 15:00 local time;
// every sale is stamped by moving the injected clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "depot/gas_water_db.h"
#include "support/depot_seed.h"
#include "support/test_support.h"

namespace tovani {

struct TTestSale {
  std::string customer = "Jane & Co";
  std::string phone = "0711000001";
  std::string estate = "Kilimani <B4>";
  int32_t item = 0;
  std::string sale_type = "Refill Exchange";
  int32_t qty = 1;
  int32_t returned = 1;
  double unit_price = 0;  // 0: the catalogue price
  double fee = 0;
  bool fee_given = true;
  std::string payment = "Cash";
  std::string mpesa_ref = "";
  int32_t rider = 0;
  std::string status = "";
};

class TReportFixture : public ::testing::Test {
 protected:
  TReportFixture()
      : today_(testing::LocalTime(2025, 3, 7, 15, 0, 0)),
        now_(today_),
        db_(dir_.File("data/gas_water.sqlite3"), false, testing::FixedClock(&now_)) {}

  int32_t AddItem(const char* sku, const char* brand, const char* category, double refill,
                  double outright, double deposit, int32_t full, int32_t empty, int32_t held,
                  bool active = true) {
    return testing::SaveTestItem(db_, {.sku = sku,
                                       .brand_name = brand,
                                       .category = category,
                                       .refill_price = refill,
                                       .outright_price = outright,
                                       .deposit_value = deposit,
                                       .full_stock = full,
                                       .empty_stock = empty,
                                       .customer_held_empties = held,
                                       .active = active});
  }

  int32_t AddRider(const char* name, const char* phone, const char* plate, const char* zone,
                   bool active = true) {
    return testing::SaveTestRider(
        db_, {.full_name = name, .phone = phone, .bike_plate = plate, .route_zone = zone, .active = active});
  }

  // Records the sale at local time `at`, then puts the clock back to today.
  TDeliveryRecord Sell(std::time_t at, const TTestSale& s) {
    now_ = at;
    TDeliveryResult sale;
    std::string error;
    EXPECT_TRUE(db_.CreateDelivery({.customer_name = s.customer,
                                    .customer_phone = s.phone,
                                    .estate_address = s.estate,
                                    .cylinder_id = s.item,
                                    .sale_type = s.sale_type,
                                    .qty = s.qty,
                                    .empties_returned = s.returned,
                                    .unit_price = s.unit_price,
                                    .delivery_fee = s.fee,
                                    .fee_given = s.fee_given,
                                    .payment_method = s.payment,
                                    .mpesa_ref = s.mpesa_ref,
                                    .rider_id = s.rider,
                                    .status = s.status},
                                   sale, error))
        << error;
    now_ = today_;
    return sale.delivery;
  }

  // Depot texts holding every character that HTML escaping must handle.
  TDepotSettings UseTestSettings() {
    TDepotSettings s;
    db_.GetSettings(s);
    s.depot_name = "Mama & Sons <Gas>";
    s.branch_name = "Kilimani \"Yard\"";
    s.currency = "KES";
    s.paybill_no = "522000";
    s.till_no = "800280";
    s.tax_pin = "P051";
    s.phone = "0700 000 300";
    s.receipt_footer = "Thank you & welcome";
    s.brand_color = "#112233";
    s.logo_data_uri = "";
    std::string error;
    EXPECT_TRUE(db_.SaveSettings(s, error)) << error;
    db_.GetSettings(s);
    return s;
  }

  // Two items, one rider and two sales on 2025-03-07:
  //  GW-2025-001 09:15  Jane & Co, 2 x K-Gas 13kg refill, 1 returned, fee 100,
  //                     M-Pesa SJK801001A by Otieno Mwangi (Dispatched), 5800
  //  GW-2025-002 10:30  walk-in counter sale, 1 water bottle outright, Cash, 1150
  void SeedTwoSales() {
    kgas_ = AddItem("KGAS-13", "K-Gas 13kg", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1);
    water_ = AddItem("WATR-20L", "Water 20L Bottle", "Water 20L", 250, 1150, 900, 64, 30, 7);
    otieno_ = AddRider("Otieno Mwangi", "0700000321", "KMFA 101A", "Kilimani");
    Sell(testing::LocalTime(2025, 3, 7, 9, 15, 0),
         {.item = kgas_, .qty = 2, .returned = 1, .fee = 100, .payment = "mpesa",
          .mpesa_ref = "sjk801001a", .rider = otieno_});
    Sell(testing::LocalTime(2025, 3, 7, 10, 30, 0),
         {.customer = "", .phone = "", .estate = "", .item = water_, .sale_type = "Outright",
          .returned = 0, .fee_given = false, .payment = "cash"});
  }

  testing::TTempDir dir_;
  std::time_t today_;
  std::time_t now_;
  TGasWaterDB db_;
  int32_t kgas_ = 0, water_ = 0, otieno_ = 0;
};

// The text between the first `open` and the next `close` after it.
inline std::string Between(const std::string& text, const std::string& open,
                           const std::string& close) {
  size_t b = text.find(open);
  if (b == std::string::npos) return "<" + open + " not found>";
  b += open.size();
  size_t e = text.find(close, b);
  if (e == std::string::npos) return "<" + close + " not found>";
  return text.substr(b, e - b);
}

}  // namespace tovani
