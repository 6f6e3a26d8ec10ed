// The dashboard state document: everything the interface shows, rebuilt
// from the database on every GET /api/state and written straight into the
// spaced JSON form.
#include <atomic>
#include <vector>

#include "depot/gas_water_db.h"
#include "depot/settings_json.h"
#include "depot/vocabulary.h"
#include "depot_api/state_queries.h"
#include "depot_api/state_document.h"
#include "base/json.h"
#include "base/text.h"

namespace tovani {
namespace {

enum class TCol { kText, kInt, kMoney };

struct TColumnSpec {
  const char* name;
  TCol kind;
};

// One listing: its query and the element members, in column order.
struct TListing {
  const char* member;
  const char* sql;
  bool flags_low_full;  // adds "is_low_full" to every row
  std::initializer_list<TColumnSpec> columns;
};

const TListing kListings[] = {
    {"cylinders",
     "SELECT * FROM cylinders ORDER BY active DESC, category ASC, brand_name ASC;",
     true,
     {{"id", TCol::kInt}, {"sku", TCol::kText}, {"brand_name", TCol::kText}, {"category", TCol::kText},
      {"refill_price", TCol::kMoney}, {"outright_price", TCol::kMoney}, {"deposit_value", TCol::kMoney},
      {"full_stock", TCol::kInt}, {"empty_stock", TCol::kInt}, {"customer_held_empties", TCol::kInt},
      {"active", TCol::kInt}}},
    {"riders",
     "SELECT * FROM riders ORDER BY active DESC, deliveries_count DESC, full_name ASC;",
     false,
     {{"id", TCol::kInt}, {"full_name", TCol::kText}, {"phone", TCol::kText}, {"bike_plate", TCol::kText},
      {"route_zone", TCol::kText}, {"deliveries_count", TCol::kInt}, {"cash_collected", TCol::kMoney},
      {"mpesa_collected", TCol::kMoney}, {"active", TCol::kInt}}},
    {"deliveries",
     "SELECT * FROM deliveries ORDER BY id DESC LIMIT 120;",
     false,
     {{"id", TCol::kInt}, {"order_no", TCol::kText}, {"customer_name", TCol::kText},
      {"customer_phone", TCol::kText}, {"estate_address", TCol::kText}, {"cylinder_id", TCol::kInt},
      {"cylinder_name", TCol::kText}, {"sale_type", TCol::kText}, {"qty", TCol::kInt},
      {"empties_returned", TCol::kInt}, {"unit_price", TCol::kMoney}, {"delivery_fee", TCol::kMoney},
      {"total_amount", TCol::kMoney}, {"payment_method", TCol::kText}, {"mpesa_ref", TCol::kText},
      {"rider_id", TCol::kInt}, {"rider_name", TCol::kText}, {"status", TCol::kText},
      {"created_at", TCol::kText}}},
    {"empties_ledger",
     "SELECT * FROM empties_ledger ORDER BY empties_owed DESC, last_updated DESC;",
     false,
     {{"id", TCol::kInt}, {"customer_name", TCol::kText}, {"customer_phone", TCol::kText},
      {"estate_address", TCol::kText}, {"cylinder_id", TCol::kInt}, {"cylinder_name", TCol::kText},
      {"empties_owed", TCol::kInt}, {"deposit_held", TCol::kMoney}, {"last_updated", TCol::kText},
      {"notes", TCol::kText}}},
    {"refill_batches",
     "SELECT * FROM refill_batches ORDER BY id DESC LIMIT 60;",
     false,
     {{"id", TCol::kInt}, {"supplier_name", TCol::kText}, {"cylinder_id", TCol::kInt},
      {"cylinder_name", TCol::kText}, {"qty_refilled", TCol::kInt}, {"unit_cost", TCol::kMoney},
      {"total_cost", TCol::kMoney}, {"batch_date", TCol::kText}, {"notes", TCol::kText}}},
};

void WriteKpis(TJsonSpacedWriter& w, const TDepotKpis& k) {
  w.BeginObject();
  w.Key("sales_revenue").Double(k.sales_revenue);
  w.Key("sales_today").Double(k.sales_today);
  w.Key("full_stock_total").Int(k.full_stock_total);
  w.Key("empty_stock_total").Int(k.empty_stock_total);
  w.Key("empties_out_total").Int(k.empties_out_total);
  w.Key("deliveries_today").Int(k.deliveries_today);
  w.Key("total_deliveries_count").Int(k.total_deliveries_count);
  w.Key("rider_cash_total").Double(k.rider_cash_total);
  w.Key("rider_mpesa_total").Double(k.rider_mpesa_total);
  w.Key("low_full_count").Int(k.low_full_count);
  w.Key("deposit_held_total").Double(k.deposit_held_total);
  w.Key("refill_cost_total").Double(k.refill_cost_total);
  w.Key("active_riders_count").Int(k.active_riders_count);
  w.Key("active_skus_count").Int(k.active_skus_count);
  w.EndObject();
}

void WriteListing(TJsonSpacedWriter& w, TGasWaterDB& db, const TListing& listing, int32_t low_full_alert) {
  TStatement st = db.Prepare(listing.sql);
  std::vector<int> index;
  int full_stock_col = -1;
  // Each name is written once per row, thousands of times for the ledger.
  std::vector<std::string> keys;
  for (const auto& c : listing.columns) keys.push_back(TJsonSpacedWriter::MakeKeyToken(c.name));
  w.Key(listing.member).BeginArray();
  while (st.Step()) {
    if (index.empty()) {
      for (const auto& c : listing.columns) index.push_back(st.ColumnIndex(c.name));
      full_stock_col = st.ColumnIndex("full_stock");
    }
    w.BeginObject();
    size_t i = 0;
    for (const auto& c : listing.columns) {
      int col = index[i];
      w.KeyToken(keys[i++]);
      switch (c.kind) {
        case TCol::kText: w.String(st.TextView(col)); break;
        case TCol::kInt: w.Int(st.Int64(col)); break;
        case TCol::kMoney: w.Double(st.Double(col)); break;
      }
    }
    // Flagged on every catalogue row, inactive ones included.
    if (listing.flags_low_full) w.Key("is_low_full").Bool(st.Int(full_stock_col) <= low_full_alert);
    w.EndObject();
  }
  w.EndArray();
}

struct TDayFlow {
  std::string date;
  int64_t orders = 0;
  int64_t units = 0;
  double revenue = 0;  // rounded
};

// The seven days ending on the day of `now`, oldest first.
std::vector<TDayFlow> ReadDailyFlow(TGasWaterDB& db, std::time_t now) {
  static const char* const kDayParams[7][2] = {{":d0", ":e0"}, {":d1", ":e1"}, {":d2", ":e2"}, {":d3", ":e3"},
                                               {":d4", ":e4"}, {":d5", ":e5"}, {":d6", ":e6"}};
  std::vector<TDayFlow> days(7);
  TStatement st = db.Prepare(DailyFlowQuery());
  for (int i = 0; i < 7; ++i) {
    days[i].date = LocalDateDaysBefore(now, 6 - i);
    st.Bind(kDayParams[i][0], days[i].date).Bind(kDayParams[i][1], PrefixEnd(days[i].date));
  }
  if (st.Step()) {
    for (int i = 0; i < 7; ++i) {
      days[i].orders = st.Int64(3 * i);
      days[i].units = st.Int64(3 * i + 1);
      days[i].revenue = RoundMoney(st.Double(3 * i + 2));
    }
  }
  return days;
}

void WriteDailyFlow(TJsonSpacedWriter& w, const std::vector<TDayFlow>& days) {
  w.Key("daily_flow").BeginArray();
  for (size_t i = 0; i < days.size(); ++i) {
    const bool today = i + 1 == days.size();
    w.BeginObject();
    w.Key("date").String(days[i].date);
    w.Key("label").String(today ? std::string("Today") : ShortDayLabel(days[i].date));
    w.Key("orders").Int(days[i].orders);
    w.Key("units").Int(days[i].units);
    w.Key("revenue").Double(days[i].revenue);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

std::vector<const char*> StateListingQueries() {
  std::vector<const char*> out;
  for (const TListing& listing : kListings) out.push_back(listing.sql);
  return out;
}

// The seven days in one pass over the table, which has no index on the
// stamp: day i is the range of stamps that begin with its date (:di to
// :ei), the same rows as comparing their first ten characters, and the
// outer range skips the year before. Each sum adds the same rows in the same
// order as a query per day would, so the figures are identical.
const std::string& DailyFlowQuery() {
  static const std::string sql = [] {
    std::string q = "SELECT ";
    for (int i = 0; i < 7; ++i) {
      const std::string n = std::to_string(i);
      const std::string in_day = "created_at >= :d" + n + " AND created_at < :e" + n;
      if (i) q += ", ";
      q += "COUNT(CASE WHEN " + in_day + " THEN 1 END), COALESCE(SUM(CASE WHEN " + in_day +
           " THEN qty END), 0), COALESCE(SUM(CASE WHEN " + in_day + " THEN total_amount END), 0)";
    }
    return q + " FROM deliveries WHERE created_at >= :d0 AND created_at < :e6;";
  }();
  return sql;
}

std::string BuildStateDocument(TGasWaterDB& db) {
  TDepotSettings settings;
  db.GetSettings(settings);
  // Today's two key figures are the last day of the daily flow: the same
  // orders summed in the same order, so the table is read once for both.
  const std::vector<TDayFlow> days = ReadDailyFlow(db, db.Now());
  TDepotKpis kpis;
  db.ComputeKpis(kpis, false);
  kpis.deliveries_today = static_cast<int32_t>(days.back().orders);
  kpis.sales_today = days.back().revenue;

  // Sized like the last document: growing a text of several megabytes by
  // doubling copies it over and over.
  static std::atomic<size_t> last_size{64 * 1024};
  std::string out;
  out.reserve(last_size.load() + last_size.load() / 8);
  TJsonSpacedWriter w(out);
  w.BeginObject();
  w.Key("ok").Bool(true);
  w.Key("settings").Value(SettingsToJson(settings));
  w.Key("kpis");
  WriteKpis(w, kpis);
  for (const TListing& listing : kListings) WriteListing(w, db, listing, settings.low_full_alert);
  WriteDailyFlow(w, days);
  w.EndObject();
  last_size = out.size();
  return out;
}

}  // namespace tovani
