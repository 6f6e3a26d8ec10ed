// The documents' listings: their statements and the cursor over their rows.
#include "depot/listings.h"

#include <iterator>

#include "depot/gas_water_db.h"
#include "depot/state_queries.h"
#include "base/text.h"

namespace tovani {

namespace {

struct TListingSpec {
  TListing listing;
  const TTable& table;
  const char* sql;
};

// Indexed by TListing.
const TListingSpec kListings[] = {
    {TListing::kCatalogue, kCylindersTable,
     "SELECT * FROM cylinders ORDER BY active DESC, category ASC, brand_name ASC;"},
    {TListing::kRidersByActive, kRidersTable,
     "SELECT * FROM riders ORDER BY active DESC, deliveries_count DESC, full_name ASC;"},
    {TListing::kLatestOrders, kDeliveriesTable, "SELECT * FROM deliveries ORDER BY id DESC LIMIT 120;"},
    {TListing::kLedgerByDebt, kLedgerTable,
     "SELECT * FROM empties_ledger ORDER BY empties_owed DESC, last_updated DESC;"},
    {TListing::kLatestRefills, kRefillBatchesTable, "SELECT * FROM refill_batches ORDER BY id DESC LIMIT 60;"},
    {TListing::kActiveCatalogue, kCylindersTable,
     "SELECT * FROM cylinders WHERE active = 1 ORDER BY category ASC, brand_name ASC;"},
    {TListing::kRidersByDrops, kRidersTable,
     "SELECT * FROM riders ORDER BY deliveries_count DESC, full_name ASC;"},
};

const TListingSpec& SpecOf(TListing listing) {
  const TListingSpec& spec = kListings[static_cast<int>(listing)];
  if (spec.listing != listing) throw TDbError("listing table out of order");
  return spec;
}

// The table's place in kDepotTableList.
size_t TablePlace(const TTable& table) {
  for (size_t i = 0; i < std::size(kDepotTableList); ++i)
    if (kDepotTableList[i] == &table) return i;
  throw TDbError("not a depot table: " + std::string(table.name));
}

}  // namespace

const TTable& ListingTable(TListing listing) { return SpecOf(listing).table; }

const char* ListingQuery(TListing listing) { return SpecOf(listing).sql; }

std::vector<const char*> StateListingQueries() {
  std::vector<const char*> out;
  for (TListing listing : kStateListings) out.push_back(ListingQuery(listing));
  return out;
}

const std::string& OrdersQuery(bool from, bool to) {
  // Indexed by from + 2 * to.
  static const std::array<std::string, 4> texts = [] {
    const std::string day = "substr(created_at, 1, 10)";
    const std::string head = "SELECT * FROM deliveries", tail = " ORDER BY id DESC;";
    return std::array<std::string, 4>{
        head + tail, head + " WHERE " + day + " >= :dfrom" + tail, head + " WHERE " + day + " <= :dto" + tail,
        head + " WHERE " + day + " >= :dfrom AND " + day + " <= :dto" + tail};
  }();
  return texts[(from ? 1 : 0) + (to ? 2 : 0)];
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

TRowCursor::TRowCursor(TStatement st, const TTable& table) : st_(std::move(st)), table_(table) {
  index_.reserve(table.columns.size());
  for (const TColumn& c : table.columns) {
    const int col = st_.ColumnIndex(c.name);
    if (col < 0) throw TDbError("no column named " + std::string(c.name));
    index_.push_back(col);
  }
}

TRowCursor TGasWaterDB::List(TListing listing) {
  const TListingSpec& spec = SpecOf(listing);
  return TRowCursor(Prepare(spec.sql), spec.table);
}

TRowCursor TGasWaterDB::ListOrders(std::string_view from_day, std::string_view to_day) {
  TStatement st = Prepare(OrdersQuery(!from_day.empty(), !to_day.empty()));
  if (!from_day.empty()) st.Bind(":dfrom", from_day);
  if (!to_day.empty()) st.Bind(":dto", to_day);
  return TRowCursor(std::move(st), kDeliveriesTable);
}

int64_t TGasWaterDB::HighestId(const TTable& table) {
  static const std::array<std::string, std::size(kDepotTableList)> texts = [] {
    std::array<std::string, std::size(kDepotTableList)> out;
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = "SELECT MAX(id) AS n FROM " + std::string(kDepotTableList[i]->name) + ";";
    return out;
  }();
  TStatement st = Prepare(texts[TablePlace(table)]);
  return st.Step() ? st.Int64(0) : 0;
}

std::array<TDayFigures, 7> TGasWaterDB::DailyFlow(const std::array<std::string, 7>& days) {
  static const char* const kDayParams[7][2] = {{":d0", ":e0"}, {":d1", ":e1"}, {":d2", ":e2"}, {":d3", ":e3"},
                                               {":d4", ":e4"}, {":d5", ":e5"}, {":d6", ":e6"}};
  std::array<TDayFigures, 7> out{};
  TStatement st = Prepare(DailyFlowQuery());
  for (int i = 0; i < 7; ++i) st.Bind(kDayParams[i][0], days[i]).Bind(kDayParams[i][1], PrefixEnd(days[i]));
  if (st.Step()) {
    for (int i = 0; i < 7; ++i) {
      out[i].orders = st.Int64(3 * i);
      out[i].units = st.Int64(3 * i + 1);
      out[i].revenue = st.Double(3 * i + 2);
    }
  }
  return out;
}

}  // namespace tovani
