// GET /api/state over real HTTP: the dashboard document's members, their
// order and written form, the row bounds, the low-stock flags and the
// seven-day series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

using TNames = std::vector<std::string>;

// "yyyy-mm-dd" and "ddd dd" (English) of the local day `days_back` before y-m-d.
std::pair<std::string, std::string> DayBefore(int y, int m, int d, int days_back) {
  // Indexed by tm_wday, where 0 is Sunday.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // d - days_back can drop to zero or below, e.g. 3 − 6 = −3 for 3 March; localtime_r then reads
  // the instant back as a real date, 25 February. Noon keeps the instant away from midnight.
  std::time_t t = LocalTime(y, m, d - days_back, 12);
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[40], label[24];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::snprintf(label, sizeof label, "%s %02d", kDays[tm.tm_wday], tm.tm_mday);
  return {date, label};
}

class ApiStateTest : public TApiTest {};

TEST_F(ApiStateTest, EmptyDepotGivesEmptyListsAndSevenQuietDays) {
  THttpResult r = Get("/api/state");
  // The JSON content type with utf-8 and no-cache are part of the contract checked on the empty
  // depot.
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(r.headers["cache-control"], "no-cache");
  TJson doc = Parse(r);
  // Keys gives the members in document order, so this checks both which members are present and
  // the order they come in.
  EXPECT_EQ(Keys(doc), (TNames{"ok", "settings", "kpis", "cylinders", "riders", "deliveries", "empties_ledger",
                               "refill_batches", "daily_flow"}));
  EXPECT_EQ(doc["ok"], true);
  // The body is written with "{ " and " : " spacing; it starts with ok, then settings, whose first
  // member is depot_name.
  EXPECT_EQ(r.body.rfind("{ \"ok\" : true, \"settings\" : { \"depot_name\" : \"Tovani Gas: LPG & Water\", ", 0), 0u);
  EXPECT_NE(r.body.find("\"cylinders\" : [], \"riders\" : [], \"deliveries\" : [], \"empties_ledger\" : [], "
                        "\"refill_batches\" : [], \"daily_flow\" : [ { \"date\" : "),
            std::string::npos);
  // The whole document is written on one line.
  EXPECT_EQ(r.body.find('\n'), std::string::npos);
  // The body must end by closing the last daily_flow day, then the array, then the document.
  EXPECT_EQ(r.body.substr(r.body.size() - 6), " } ] }");
  ASSERT_EQ(doc["daily_flow"].size(), 7u);
  for (const TJson& day : doc["daily_flow"]) {
    EXPECT_EQ(day["orders"], 0);
    EXPECT_EQ(day["units"], 0);
    EXPECT_EQ(day["revenue"], 0.0);
  }
  // A zero amount of money is still written in exponent form with sixteen fraction digits.
  EXPECT_EQ(RawValueOf(r.body, "revenue"), "0.0000000000000000E+000");
}

TEST_F(ApiStateTest, MembersComeInOrderWithMoneyInExponentFormAndCountsAsIntegers) {
  int cyl = AddCylinder({{"refill_price", 1900}, {"deposit_value", 2500}});
  int rider = AddRider("Brian Mwangi");
  // Two units at 1900 plus the default fee of 100 give the 3900 checked below; the batch of 5 at
  // 1200 gives the 6000 refill cost.
  PostOk("/api/delivery", TJson{{"customer_name", "Amina"}, {"qty", 2}, {"empties_returned", 1},
                                {"cylinder_id", cyl}, {"rider_id", rider}, {"payment_method", "cash"}});
  PostOk("/api/refill-batch", TJson{{"cylinder_id", cyl}, {"qty", 5}, {"unit_cost", 1200}});
  THttpResult r = Get("/api/state");
  TJson doc = Parse(r);

  // For each member: the exact key order of its first row (or of the object itself) and which keys
  // hold money.
  struct TListing {
    const char* member;
    TNames keys;
    TNames money;
  } listings[] = {
      {"cylinders",
       {"id", "sku", "brand_name", "category", "refill_price", "outright_price", "deposit_value", "full_stock",
        "empty_stock", "customer_held_empties", "active", "is_low_full"},
       {"refill_price", "outright_price", "deposit_value"}},
      {"riders",
       {"id", "full_name", "phone", "bike_plate", "route_zone", "deliveries_count", "cash_collected",
        "mpesa_collected", "active"},
       {"cash_collected", "mpesa_collected"}},
      {"deliveries",
       {"id", "order_no", "customer_name", "customer_phone", "estate_address", "cylinder_id", "cylinder_name",
        "sale_type", "qty", "empties_returned", "unit_price", "delivery_fee", "total_amount", "payment_method",
        "mpesa_ref", "rider_id", "rider_name", "status", "created_at"},
       {"unit_price", "delivery_fee", "total_amount"}},
      {"empties_ledger",
       {"id", "customer_name", "customer_phone", "estate_address", "cylinder_id", "cylinder_name", "empties_owed",
        "deposit_held", "last_updated", "notes"},
       {"deposit_held"}},
      {"refill_batches",
       {"id", "supplier_name", "cylinder_id", "cylinder_name", "qty_refilled", "unit_cost", "total_cost",
        "batch_date", "notes"},
       {"unit_cost", "total_cost"}},
      {"daily_flow", {"date", "label", "orders", "units", "revenue"}, {"revenue"}},
      {"kpis",
       {"sales_revenue", "sales_today", "full_stock_total", "empty_stock_total", "empties_out_total",
        "deliveries_today", "total_deliveries_count", "rider_cash_total", "rider_mpesa_total", "low_full_count",
        "deposit_held_total", "refill_cost_total", "active_riders_count", "active_skus_count"},
       {"sales_revenue", "sales_today", "rider_cash_total", "rider_mpesa_total", "deposit_held_total",
        "refill_cost_total"}},
  };
  for (const TListing& l : listings) {
    SCOPED_TRACE(l.member);
    // kpis is a single object; every other listed member is an array, and only its first row is
    // checked.
    const TJson& first = doc[l.member].is_array() ? doc[l.member][0] : doc[l.member];
    ASSERT_EQ(Keys(first), l.keys);
    for (auto it = first.begin(); it != first.end(); ++it) {
      SCOPED_TRACE(it.key());
      bool money = std::find(l.money.begin(), l.money.end(), it.key()) != l.money.end();
      // Money members must be floats and every other member must not be, so a count written as a
      // float fails here.
      EXPECT_EQ(it->is_number_float(), money);
      if (it->is_number()) {
        // Besides the parsed type, the written token must be exponent form for money and a plain
        // integer for counts.
        std::string token = RawValueOf(r.body, it.key());
        EXPECT_TRUE(money ? IsExponentForm(token) : IsPlainInteger(token)) << token;
      }
    }
  }
  EXPECT_EQ(RawValueOf(r.body, "total_amount"), "3.9000000000000000E+003");  // 2 x 1900 + the default fee 100
  EXPECT_EQ(RawValueOf(r.body, "is_low_full"), "false");
  // active is written as the integer 1, unlike is_low_full, which is written as a boolean.
  EXPECT_EQ(RawValueOf(r.body, "active"), "1");
  EXPECT_EQ(doc["kpis"]["rider_cash_total"], 3900.0);
  EXPECT_EQ(doc["kpis"]["refill_cost_total"], 6000.0);
  // Posting an empty settings object changes nothing and answers with the same settings the state
  // document holds.
  EXPECT_EQ(doc["settings"], PostOk("/api/settings", TJson::object())["settings"]);
}

TEST_F(ApiStateTest, LowStockIsFlaggedOnEveryCatalogueRowButCountedOnlyWhenActive) {
  // Threshold 10 from the preset; the rows come active first, then by category and brand.
  int at_threshold = AddCylinder({{"sku", "A"}, {"brand_name", "Afrigas"}, {"full_stock", 10}});
  int above = AddCylinder({{"sku", "B"}, {"brand_name", "Bgas"}, {"full_stock", 11}});
  int inactive_empty = AddCylinder({{"sku", "C"}, {"brand_name", "Agas"}, {"full_stock", 0}, {"active", 0}});
  int inactive_full = AddCylinder({{"sku", "D"}, {"brand_name", "Bgas"}, {"full_stock", 50}, {"active", 0}});

  // The inactive rows come after the active ones and still carry the flag (C at 0 is flagged), but
  // only A is counted in low_full_count.
  TJson doc = State();
  struct TRow {
    int id;
    bool low;
  } want[] = {{at_threshold, true}, {above, false}, {inactive_empty, true}, {inactive_full, false}};
  ASSERT_EQ(doc["cylinders"].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(doc["cylinders"][i]["id"], want[i].id);
    EXPECT_EQ(doc["cylinders"][i]["is_low_full"], want[i].low);
  }
  EXPECT_EQ(doc["kpis"]["low_full_count"], 1);

  // The flags follow the threshold of the moment.
  PostOk("/api/settings", TJson{{"low_full_alert", 11}});
  // With the threshold raised to 11, B becomes low and the count is 2 (A and B); D at 50 stays
  // unflagged.
  doc = State();
  EXPECT_EQ(ById(doc["cylinders"], above)["is_low_full"], true);
  EXPECT_EQ(ById(doc["cylinders"], inactive_full)["is_low_full"], false);
  EXPECT_EQ(doc["kpis"]["low_full_count"], 2);
}

TEST_F(ApiStateTest, ListsTheNewest120OrdersNewestFirst) {
  int cyl = AddCylinder({});
  // 130 deliveries, of which only the newest 120 are listed, while the KPI still counts all 130.
  for (int i = 0; i < 130; ++i) PostOk("/api/delivery", TJson{{"cylinder_id", cyl}});
  TJson doc = State();
  const TJson& orders = doc["deliveries"];
  ASSERT_EQ(orders.size(), 120u);
  // Order numbers are zero-padded to three digits; the newest is 130 and the 120th is 011, so
  // orders 001 to 010 are dropped.
  EXPECT_EQ(orders[0]["order_no"], "GW-2025-130");
  EXPECT_EQ(orders[119]["order_no"], "GW-2025-011");
  for (size_t i = 1; i < orders.size(); ++i) EXPECT_LT(orders[i]["id"].get<int>(), orders[i - 1]["id"].get<int>());
  EXPECT_EQ(doc["kpis"]["total_deliveries_count"], 130);
}

TEST_F(ApiStateTest, ListsTheNewest60RefillBatchesNewestFirst) {
  int cyl = AddCylinder({});
  // Batch i refills qty i, so qty identifies each batch: the newest is 65 and the sixtieth is 6.
  for (int i = 1; i <= 65; ++i) PostOk("/api/refill-batch", TJson{{"cylinder_id", cyl}, {"qty", i}});
  const TJson batches = State()["refill_batches"];
  ASSERT_EQ(batches.size(), 60u);
  EXPECT_EQ(batches[0]["qty_refilled"], 65);
  EXPECT_EQ(batches[59]["qty_refilled"], 6);
  for (size_t i = 1; i < batches.size(); ++i) EXPECT_LT(batches[i]["id"].get<int>(), batches[i - 1]["id"].get<int>());
}

TEST_F(ApiStateTest, ListsEveryLedgerRowIncludingThoseOwingNothing) {
  int cyl = AddCylinder({});
  for (const char* phone : {"0711", "0722"})
    PostOk("/api/delivery",
           TJson{{"customer_phone", phone}, {"qty", 2}, {"empties_returned", 0}, {"cylinder_id", cyl}});
  // The first row is taken while both customers still owe 2; after its shells are returned it is
  // listed second, owing 0.
  int settled = State()["empties_ledger"][0].value("id", 0);
  PostOk("/api/empty-return", TJson{{"id", settled}, {"qty", 2}});
  const TJson ledger = State()["empties_ledger"];
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[0]["empties_owed"], 2);
  EXPECT_EQ(ledger[1]["id"], settled);
  EXPECT_EQ(ledger[1]["empties_owed"], 0);
}

TEST_F(ApiStateTest, DailyFlowCoversSevenDaysEndingToday) {
  struct TCase {
    int y, m, d;
  } days[] = {{2025, 3, 7}, {2025, 3, 3}, {2024, 3, 2}, {2025, 1, 4}};
  for (const TCase& c : days) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    now_ = LocalTime(c.y, c.m, c.d, 9, 30);
    const TJson flow = State()["daily_flow"];
    ASSERT_EQ(flow.size(), 7u);
    // The day i days back sits at index 6 − i, so the series runs oldest first and ends with the
    // day labelled "Today".
    for (int i = 6; i >= 0; --i) {
      auto [date, label] = DayBefore(c.y, c.m, c.d, i);
      const TJson& day = flow[static_cast<size_t>(6 - i)];
      EXPECT_EQ(day["date"], date);
      EXPECT_EQ(day["label"], i == 0 ? "Today" : label);
    }
  }
}

TEST_F(ApiStateTest, DailyFlowCountsEachOrderOnTheDayItWasStamped) {
  // Revenue below works out as units × 1000.12: e.g. 6 March has 2 + 1 = 3 units, giving 3000.36.
  int cyl = AddCylinder({{"refill_price", 1000.125}});  // stored 1000.12
  struct TSale {
    std::time_t at;
    int qty;
  } sales[] = {
      {LocalTime(2025, 2, 28, 23, 0), 5},   // eight days back: outside the series
      {LocalTime(2025, 3, 1, 0, 0, 0), 1},  // first entry
      {LocalTime(2025, 3, 6, 23, 59, 0), 2},
      {LocalTime(2025, 3, 6, 23, 59, 59), 1},
      {LocalTime(2025, 3, 7, 0, 0, 0), 3},
      {LocalTime(2025, 3, 7, 14, 0, 0), 1},
  };
  // Each order is stamped at its own clock time: 23:59:59 on 6 March counts on the 6th, 00:00:00
  // on 7 March counts today, and 28 February falls before the first day of the series.
  for (const TSale& s : sales) {
    now_ = s.at;
    PostOk("/api/delivery", TJson{{"qty", s.qty}, {"cylinder_id", cyl}});
  }
  // today_ is the day the table below calls "Today", 2025-03-07, so the series runs from 1 March.
  now_ = today_;
  const TJson flow = State()["daily_flow"];
  ASSERT_EQ(flow.size(), 7u);
  struct TDay {
    const char* date;
    const char* label;
    int orders;
    int units;
    double revenue;
  } want[] = {
      {"2025-03-01", "Sat 01", 1, 1, 1000.12}, {"2025-03-02", "Sun 02", 0, 0, 0},
      {"2025-03-03", "Mon 03", 0, 0, 0},       {"2025-03-04", "Tue 04", 0, 0, 0},
      {"2025-03-05", "Wed 05", 0, 0, 0},       {"2025-03-06", "Thu 06", 2, 3, 3000.36},
      {"2025-03-07", "Today", 2, 4, 4000.48},
  };
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(want[i].date);
    EXPECT_EQ(flow[i]["date"], want[i].date);
    EXPECT_EQ(flow[i]["label"], want[i].label);
    EXPECT_EQ(flow[i]["orders"], want[i].orders);
    EXPECT_EQ(flow[i]["units"], want[i].units);
    EXPECT_DOUBLE_EQ(flow[i]["revenue"].get<double>(), want[i].revenue);
  }
  // Moving the clock on a day moves the series with it.
  now_ = LocalTime(2025, 3, 8, 0, 0, 1);
  const TJson next = State()["daily_flow"];
  EXPECT_EQ(next[5]["label"], "Fri 07");
  EXPECT_EQ(next[5]["orders"], 2);
  EXPECT_EQ(next[6]["orders"], 0);
  EXPECT_EQ(next[0]["date"], "2025-03-02");
}

}  // namespace
}  // namespace tovani::testing
