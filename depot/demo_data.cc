// The demonstration sample: a small, self-consistent depot written straight
// into an empty database so the dashboard, slips and reports have content.
//
// The rows are absolute values that already agree with each other: each
// rider's counters equal his orders by payment method, each item's
// customer-held shells equal what the ledger says is owed for it, and each
// ledger deposit equals the shells owed times the item's deposit.
#include <cstdio>
#include <iterator>

#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"

namespace tovani {

namespace {

// One catalogue item as the sample writes it: prices, deposit and stock counts are absolute values
// that already agree with the ledger rows below.
struct TDemoItem {
  const char* sku;
  const char* brand_name;
  const char* category;
  double refill_price, outright_price, deposit_value;
  // customer_held_empties is the item's total in kLedger: item 8 has 3 owed by Customer 1 and 4 by
  // Customer 3, so it holds 7.
  int32_t full_stock, empty_stock, customer_held_empties;
};

// The rows below refer to items (1 to 10) and riders (1 to 4) by their
// place in these lists, which is their id on a fresh file.
constexpr TDemoItem kItems[] = {
    {"KGAS-6", "K-Gas 6kg LPG Cylinder", "LPG 6kg", 1350, 3800, 2450, 28, 14, 2},
    {"KGAS-13", "K-Gas 13kg LPG Cylinder", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1},
    {"TOTL-13", "TotalGaz 13kg LPG Cylinder", "LPG 13kg", 2950, 7200, 4250, 19, 9, 1},
    {"PROG-6", "ProGas 6kg LPG Cylinder", "LPG 6kg", 1300, 3600, 2300, 22, 16, 0},
    {"PROG-13", "ProGas 13kg LPG Cylinder", "LPG 13kg", 2800, 6700, 3900, 18, 8, 0},
    {"RUBI-13", "Rubis Gas 13kg LPG Cylinder", "LPG 13kg", 2900, 7000, 4100, 15, 10, 0},
    {"COMM-50", "Commercial 50kg LPG Cylinder", "LPG 50kg", 11500, 26500, 15000, 8, 4, 1},
    {"WATR-20L", "Purified Water 20L Dispenser Bottle", "Water 20L", 250, 1150, 900, 64, 30, 7},
    {"WATR-10L", "Spring Water 10L Bottle", "Water 10L", 150, 650, 500, 42, 18, 0},
    {"ACCS-REG", "High-Pressure Regulator & Hose Kit", "Accessory", 1200, 1200, 0, 35, 0, 0},
};

// One rider with his counters already filled in, so they match his rows in kOrders without being
// booked order by order.
struct TDemoRider {
  const char* full_name;
  const char* phone;
  const char* bike_plate;
  const char* route_zone;
  int32_t deliveries_count;
  double cash_collected, mpesa_collected;
};

// The counters sum each rider's orders by payment method, dispatched ones included. Rider 1 has
// orders of 2950 and 11650 by M-Pesa and 850 in cash, which gives 3 deliveries, 850 cash and 14600
// M-Pesa.
constexpr TDemoRider kRiders[] = {
    {"Rider 1", "0700000321", "KMFA 101A", "Kilimani / Kileleshwa / Lavington", 3, 850, 14600},
    {"Rider 2", "0700000322", "KMFB 204C", "South B / South C / Nyayo Estate", 2, 1450, 3050},
    {"Rider 3", "0700000323", "KMFC 309D", "Roysambu / Kasarani / TRM", 2, 2900, 1100},
    {"Rider 4", "0700000324", "KMFD 412E", "Westlands / Parklands / Ruaka", 2, 1450, 7000},
};

// Customers are "Customer n" with the phone "07000003" + two digits of n.
struct TDemoOrder {
  // Turned into "Customer n" and the matching phone by CustomerName and CustomerPhone, so the same
  // n always gives the same ledger match.
  int customer;
  const char* estate_address;
  int32_t item_id;
  const char* sale_type;
  int32_t qty, empties_returned;
  double unit_price, delivery_fee, total_amount;
  const char* payment_method;
  const char* mpesa_ref;
  int32_t rider_id;  // 0: counter sale
  const char* status;
  int days_ago;
  const char* time;
};

// total_amount is qty times unit_price plus delivery_fee: 4 × 250 + 100 = 1100 for the fourth row.
// Rows are numbered in list order when seeded, from 1 to 10.
constexpr TDemoOrder kOrders[] = {
    {1, "Kilimani Heights Apt B4", 2, kSaleRefillExchange, 1, 1, 2850, 100, 2950, kPayMpesa,
     "SJK801001A", 1, kStatusDelivered, 6, "09:15:00"},
    {2, "South C Mugoya Est Hse 18", 1, kSaleRefillExchange, 1, 1, 1350, 100, 1450, kPayCash, "",
     2, kStatusDelivered, 5, "11:20:00"},
    {7, "Depot Counter Walk-In", 10, kSaleAccessory, 2, 0, 1200, 0, 2400, kPayMpesa, "SJK801003C",
     0, kStatusCounterSale, 4, "14:05:00"},
    {3, "Roysambu Lumumba Dr Plot 12", 8, kSaleRefillExchange, 4, 2, 250, 100, 1100, kPayMpesa,
     "SJK801004D", 3, kStatusDelivered, 3, "10:40:00"},
    {1, "Kilimani Heights Apt B4", 8, kSaleRefillExchange, 3, 3, 250, 100, 850, kPayCash, "", 1,
     kStatusDelivered, 2, "16:10:00"},
    {6, "Ruaka Joyland Court C2", 2, kSaleOutright, 1, 0, 6900, 100, 7000, kPayMpesa, "SJK801006F",
     4, kStatusDelivered, 2, "17:35:00"},
    {4, "Syokimau Katani Rd Villa 7", 3, kSaleRefillExchange, 1, 1, 2950, 100, 3050, kPayMpesa,
     "SJK801007G", 2, kStatusDelivered, 1, "08:50:00"},
    {8, "Kasarani Seasons Estate C9", 5, kSaleRefillExchange, 1, 1, 2800, 100, 2900, kPayCash, "",
     3, kStatusDelivered, 1, "13:15:00"},
    {5, "Westlands Parkview Suites 205", 7, kSaleRefillExchange, 1, 1, 11500, 150, 11650,
     kPayMpesa, "SJK801009I", 1, kStatusDelivered, 0, "09:30:00"},
    {6, "Ruaka Joyland Court C2", 1, kSaleRefillExchange, 1, 1, 1350, 100, 1450, kPayCash, "", 4,
     kStatusDispatched, 0, "11:05:00"},
};

// One customer's line for one item, with the shells owed and the deposit held against them.
struct TDemoLedgerLine {
  int customer;
  const char* estate_address;
  int32_t item_id;
  int32_t empties_owed;
  double deposit_held;
  int days_ago;
  const char* time;
  const char* notes;
};

// deposit_held is empties_owed times the item's deposit_value: 3 × 900 = 2700 on the first line,
// and 2 × 2450 = 4900 on the last.
constexpr TDemoLedgerLine kLedger[] = {
    {1, "Kilimani Heights Apt B4", 8, 3, 2700, 2, "16:10:00",
     "Standing weekly office water dispenser bottles on refundable deposit"},
    {2, "South C Mugoya Est Hse 18", 2, 1, 4050, 3, "15:00:00",
     "Loaner 13kg cylinder shell issued while kitchen spare awaits return"},
    {3, "Roysambu Lumumba Dr Plot 12", 8, 4, 3600, 3, "10:40:00",
     "2 bottles unreturned from GW-004 plus 2 prior office dispenser bottles"},
    {4, "Syokimau Katani Rd Villa 7", 3, 1, 4250, 1, "08:50:00",
     "Secondary cylinder shell held on deposit for guest wing"},
    {5, "Westlands Parkview Suites 205", 7, 1, 15000, 0, "09:30:00",
     "Commercial kitchen backup 50kg shell held on refundable deposit"},
    {6, "Ruaka Joyland Court C2", 1, 2, 4900, 0, "11:05:00",
     "2x 6kg meko shells issued for catering stall on deposit"},
};

// One supplier refill batch; the total cost is not stored here but worked out when the row is
// written.
struct TDemoBatch {
  const char* supplier_name;
  int32_t item_id;
  int32_t qty_refilled;
  double unit_cost;
  int days_ago;
  const char* notes;
};

// Rows point at items by their place in kItems, as the orders and ledger lines do.
constexpr TDemoBatch kBatches[] = {
    {"K-Gas Bottling Plant Nairobi", 2, 20, 2250, 5, "Bulk plant refill truck #14 \u2014 seals verified"},
    {"AquaPure RO Bottling Plant", 8, 50, 110, 3, "Sanitized & sealed 20L RO dispenser refill batch"},
    {"ProGas Bulk Refill Terminal", 4, 18, 980, 2, "6kg exchange refill batch from depot empties"},
    {"TotalEnergies LPG Terminal", 3, 15, 2320, 1, "13kg refill & valve leak-test clearance"},
};

// Gives "Customer 7" for 7; it must stay in step with CustomerPhone so that each customer keeps a
// single name and phone.
std::string CustomerName(int n) { return "Customer " + std::to_string(n); }

// Pads n to two digits: 7 gives "0700000307". The buffer fits the ten characters plus the
// terminator for any n from 0 to 99.
std::string CustomerPhone(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "07000003%02d", n);
  return buf;
}


// Counts back from `now` in local time, so the sample always ends on the day it is seeded.
std::string DaysAgoDate(std::time_t now, int days) { return LocalDateDaysBefore(now, days); }

// Joins the date and the row's clock time with one space: 0 days back and "09:30:00" gives today's
// date followed by 09:30:00.
std::string DaysAgoStamp(std::time_t now, int days, const char* time) {
  return DaysAgoDate(now, days) + " " + time;
}

}  // namespace

// Every row is written with its final values through the plain insert helpers. No stock, ledger or
// rider booking runs here, so the consistency the tables keep rests entirely on the numbers in the
// lists.
void TGasWaterDB::SeedDemoData() {
  {
    // Only ever into an empty catalogue, so the sample never mixes with
    // real records.
    TStatement st = Prepare("SELECT COUNT(*) AS cnt FROM cylinders;");
    // An empty or unreadable count goes on to seed; any item already present leaves the file
    // untouched.
    if (st.Step() && st.Int64(0) > 0) return;
  }
  // The current time is read once, so every row is dated against the same moment even when the
  // clock ticks over during seeding.
  std::time_t now = Now();
  // Every sample order is numbered under the current year, including orders dated a few days back.
  std::string year = LocalYear(now);

  // The tables refer to items and riders by their place in the lists; the
  // ids actually given are mapped in, as a file whose tables were emptied
  // by a restore does not start counting at 1 again.
  int32_t item_ids[std::size(kItems)] = {};
  // Index i holds the id given to rider i + 1 of kRiders. It is read only for rows whose rider_id
  // is above 0.
  int32_t rider_ids[std::size(kRiders)] = {};
  // Names come from the list and not from the inserted row; they are the same text, since the list
  // is what was inserted.
  auto item_name = [](int32_t n) { return kItems[n - 1].brand_name; };

  // Every insert below shares this scope and is committed together at the end.
  TWriteScope tx(*this);
  // Items go in first, since orders, ledger lines and batches need the ids stored in item_ids.
  for (size_t i = 0; i < std::size(kItems); ++i) {
    const TDemoItem& it = kItems[i];
    item_ids[i] = InsertRecord(TCylinderRecord{.sku = it.sku,
                                               .brand_name = it.brand_name,
                                               .category = it.category,
                                               .refill_price = it.refill_price,
                                               .outright_price = it.outright_price,
                                               .deposit_value = it.deposit_value,
                                               .full_stock = it.full_stock,
                                               .empty_stock = it.empty_stock,
                                               .customer_held_empties = it.customer_held_empties,
                                               .active = 1});
  }
  // Riders must be in place before the orders, which take their ids from rider_ids.
  for (size_t i = 0; i < std::size(kRiders); ++i) {
    const TDemoRider& r = kRiders[i];
    rider_ids[i] = InsertRecord(TRiderRecord{.full_name = r.full_name,
                                             .phone = r.phone,
                                             .bike_plate = r.bike_plate,
                                             .route_zone = r.route_zone,
                                             .deliveries_count = r.deliveries_count,
                                             .cash_collected = r.cash_collected,
                                             .mpesa_collected = r.mpesa_collected,
                                             .active = 1});
  }
  // Numbers the orders 1 to 10 in list order. NextOrderSequence goes on from the number of stored
  // orders, so the first real order after the sample gets 11.
  int seq = 0;
  for (const TDemoOrder& o : kOrders) {
    // A rider_id of 0 marks a counter sale: it stores rider 0 and the counter pickup name in place
    // of a rider's.
    InsertDeliveryRow({.order_no = FormatOrderNumber(year, ++seq),
                       .customer_name = CustomerName(o.customer),
                       .customer_phone = CustomerPhone(o.customer),
                       .estate_address = o.estate_address,
                       .cylinder_id = item_ids[o.item_id - 1],
                       .cylinder_name = item_name(o.item_id),
                       .sale_type = o.sale_type,
                       .qty = o.qty,
                       .empties_returned = o.empties_returned,
                       .unit_price = o.unit_price,
                       .delivery_fee = o.delivery_fee,
                       .total_amount = o.total_amount,
                       .payment_method = o.payment_method,
                       .mpesa_ref = o.mpesa_ref,
                       .rider_id = o.rider_id > 0 ? rider_ids[o.rider_id - 1] : 0,
                       .rider_name = o.rider_id > 0 ? kRiders[o.rider_id - 1].full_name : kCounterPickup,
                       .status = o.status,
                       .created_at = DaysAgoStamp(now, o.days_ago, o.time)});
  }
  // Written straight in, with no FindLedgerLine lookup, so each customer and item pair appears
  // only once in kLedger.
  for (const TDemoLedgerLine& l : kLedger) {
    InsertLedgerRow({.customer_name = CustomerName(l.customer),
                     .customer_phone = CustomerPhone(l.customer),
                     .estate_address = l.estate_address,
                     .cylinder_id = item_ids[l.item_id - 1],
                     .cylinder_name = item_name(l.item_id),
                     .empties_owed = l.empties_owed,
                     .deposit_held = l.deposit_held,
                     .last_updated = DaysAgoStamp(now, l.days_ago, l.time),
                     .notes = l.notes});
  }
  // total_cost is qty times unit cost rounded to money: 20 × 2250 gives 45000 for the first batch.
  for (const TDemoBatch& b : kBatches) {
    InsertRefillBatchRow({.supplier_name = b.supplier_name,
                          .cylinder_id = item_ids[b.item_id - 1],
                          .cylinder_name = item_name(b.item_id),
                          .qty_refilled = b.qty_refilled,
                          .unit_cost = b.unit_cost,
                          .total_cost = RoundMoney(b.qty_refilled * b.unit_cost),
                          .batch_date = DaysAgoDate(now, b.days_ago),
                          .notes = b.notes});
  }
  // Nothing is kept unless this runs, so a failure partway through leaves the catalogue empty and
  // the seed can run again.
  tx.Commit();
}

}  // namespace tovani
