// The dashboard state document: everything the interface shows, rebuilt
// from the database on every GET /api/state and written straight into the
// spaced JSON form.
#include <array>
#include <string>
#include <vector>

#include "depot/gas_water_db.h"
#include "depot/settings_json.h"
#include "depot/state_queries.h"
#include "depot/vocabulary.h"
#include "depot_api/state_document.h"
#include "base/json.h"
#include "base/text.h"

namespace tovani {
namespace {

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

// An active item at or below the low-stock level.
struct TLowStock {
  int32_t id = 0;
  std::string brand_name, sku;
  int32_t full_stock = 0;
};

// One listing under its table's name: every row an object of all the
// table's columns in column order, REAL columns being money. The catalogue's
// low-stock items go into `low` when given.
void WriteListing(TJsonSpacedWriter& w, TGasWaterDB& db, TListing listing, int32_t low_full_alert,
                  std::vector<TLowStock>* low) {
  TRowCursor rows = db.List(listing);
  const TTable& table = rows.Table();
  // Each name is written once per row, thousands of times for the ledger.
  std::vector<std::string> keys;
  for (const TColumn& c : table.columns) keys.push_back(TJsonSpacedWriter::MakeKeyToken(c.name));
  // Flagged on every catalogue row, inactive ones included.
  const bool flags_low_full = listing == TListing::kCatalogue;
  w.Key(table.name).BeginArray();
  while (rows.Next()) {
    w.BeginObject();
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const int place = static_cast<int>(i);
      w.KeyToken(keys[i]);
      switch (table.columns[i].kind) {
        case TColumnKind::kText: w.String(rows.Text(place)); break;
        case TColumnKind::kInt: w.Int(rows.Int64(place)); break;
        case TColumnKind::kReal: w.Double(rows.Real(place)); break;
      }
    }
    if (flags_low_full) {
      const int32_t full = rows.Get<&TCylinderRecord::full_stock>();
      w.Key("is_low_full").Bool(full <= low_full_alert);
      if (low && full <= low_full_alert && rows.Get<&TCylinderRecord::active>() != 0)
        low->push_back({rows.Get<&TCylinderRecord::id>(), std::string(rows.Get<&TCylinderRecord::brand_name>()),
                        std::string(rows.Get<&TCylinderRecord::sku>()), full});
    }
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
  std::array<std::string, 7> dates;
  for (int i = 0; i < 7; ++i) dates[i] = LocalDateDaysBefore(now, 6 - i);
  const std::array<TDayFigures, 7> figures = db.DailyFlow(dates);
  std::vector<TDayFlow> days(7);
  for (int i = 0; i < 7; ++i)
    days[i] = {dates[i], figures[i].orders, figures[i].units, RoundMoney(figures[i].revenue)};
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

void WriteAlerts(TJsonSpacedWriter& w, const std::vector<TLowStock>& low, int32_t low_full_alert) {
  w.Key("alerts").BeginArray();
  for (const TLowStock& item : low) {
    w.BeginObject();
    w.Key("kind").String("low_stock");
    w.Key("cylinder_id").Int(item.id);
    w.Key("brand_name").String(item.brand_name);
    w.Key("sku").String(item.sku);
    w.Key("full_stock").Int(item.full_stock);
    w.Key("low_full_alert").Int(low_full_alert);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

std::string TStateDocumentBuilder::Build(TGasWaterDB& db) { return Write(db, false, last_size_); }

std::string TStateDocumentBuilder::BuildDashboard(TGasWaterDB& db) { return Write(db, true, last_dashboard_size_); }

std::string TStateDocumentBuilder::Write(TGasWaterDB& db, bool dashboard, size_t& last_size) {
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
  std::string out;
  out.reserve(last_size + last_size / 8);
  TJsonSpacedWriter w(out);
  w.BeginObject();
  w.Key("ok").Bool(true);
  w.Key("settings").Value(SettingsToJson(settings));
  w.Key("kpis");
  WriteKpis(w, kpis);
  std::vector<TLowStock> low;
  for (TListing listing : kStateListings) {
    if (dashboard && listing == TListing::kLedgerByDebt) continue;
    WriteListing(w, db, listing, settings.low_full_alert, dashboard ? &low : nullptr);
  }
  WriteDailyFlow(w, days);
  if (dashboard) WriteAlerts(w, low, settings.low_full_alert);
  w.EndObject();
  last_size = out.size();
  return out;
}

}  // namespace tovani
