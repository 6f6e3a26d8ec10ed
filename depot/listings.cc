// The documents' listings: their statements and the cursor over their rows.
#include "depot/listings.h"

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
    // "+" keeps the planner off the debt index the ledger's pages read, so
    // lines that tie come in the order they always have.
    {TListing::kLedgerByDebt, kLedgerTable,
     "SELECT * FROM empties_ledger ORDER BY +empties_owed DESC, last_updated DESC;"},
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

}  // namespace

const TTable& ListingTable(TListing listing) { return SpecOf(listing).table; }

const char* ListingQuery(TListing listing) { return SpecOf(listing).sql; }

std::vector<const char*> StateListingQueries() {
  std::vector<const char*> out;
  for (TListing listing : kStateListings) out.push_back(ListingQuery(listing));
  return out;
}

const std::string& OrdersQuery(bool from, bool to, bool by_stamp) {
  // Indexed by from + 2 * to + 4 * by_stamp. A stamp's day is on or after
  // F exactly when the stamp sorts at or after F, and on or before T exactly
  // when it sorts before PrefixEnd(T): the same rows as comparing the first
  // ten characters, as ranges the stamp index can serve. "+created_at"
  // keeps the planner off that index, so the rows come in id order with
  // nothing to sort.
  static const std::array<std::string, 8> texts = [] {
    std::array<std::string, 8> out;
    const std::string head = "SELECT * FROM deliveries", tail = " ORDER BY id DESC;";
    for (int i = 0; i < 8; ++i) {
      const bool f = i & 1, t = i & 2;
      const std::string col = (i & 4) ? "created_at" : "+created_at";
      std::string where;
      if (f) where += col + " >= :dfrom";
      if (t) where += std::string(f ? " AND " : "") + col + " < :dend";
      out[i] = head + (where.empty() ? "" : " WHERE " + where) + tail;
    }
    return out;
  }();
  return texts[(from ? 1 : 0) + (to ? 2 : 0) + (by_stamp ? 4 : 0)];
}

// The seven days in one pass over the week's stamps, found through the
// stamp index: day i is the range of stamps that begin with its date (:di
// to :ei), the same rows as comparing their first ten characters. Each sum
// adds whole cents and is rounded to cents, so reading the rows in stamp
// order rather than id order gives the same figures.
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
  // The text after every stamp of the day `to_day`; a day of nothing but
  // bytes 0xFF has none, and bounds nothing.
  std::string end(to_day);
  while (!end.empty() && static_cast<unsigned char>(end.back()) == 0xFF) end.pop_back();
  if (!end.empty()) end = PrefixEnd(end);
  const bool from = !from_day.empty(), to = !end.empty();
  // Through the stamp index the rows must then be sorted by id, which for
  // years of orders would hold them all in memory at once; past a few
  // thousand rows they are read in id order instead and the range tested
  // on each.
  bool by_stamp = false;
  if (from || to) {
    static const std::string count_sql[3] = {
        "SELECT COUNT(*) FROM (SELECT 1 FROM deliveries WHERE created_at >= :dfrom LIMIT 8001);",
        "SELECT COUNT(*) FROM (SELECT 1 FROM deliveries WHERE created_at < :dend LIMIT 8001);",
        "SELECT COUNT(*) FROM (SELECT 1 FROM deliveries WHERE created_at >= :dfrom AND created_at < :dend "
        "LIMIT 8001);"};
    TStatement count = Prepare(count_sql[(from ? 1 : 0) + (to ? 2 : 0) - 1]);
    if (from) count.Bind(":dfrom", from_day);
    if (to) count.Bind(":dend", end);
    by_stamp = count.Step() && count.Int64(0) <= 8000;
  }
  TStatement st = Prepare(OrdersQuery(from, to, by_stamp));
  if (from) st.Bind(":dfrom", from_day);
  if (to) st.Bind(":dend", end);
  return TRowCursor(std::move(st), kDeliveriesTable);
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
  // Revenue is net of what corrections gave back, on the day they gave it.
  TStatement back = Prepare(
      "SELECT substr(created_at, 1, 10), SUM(amount) FROM corrections WHERE created_at >= :from AND "
      "created_at < :to GROUP BY 1;");
  back.Bind(":from", days[0]).Bind(":to", PrefixEnd(days[6]));
  while (back.Step()) {
    const std::string day = back.Text(0);
    for (int i = 0; i < 7; ++i)
      if (days[i] == day) out[i].revenue -= back.Double(1);
  }
  return out;
}

TGasWaterDB::TOrdersAfter TGasWaterDB::OrdersAfter(const std::string& stamp) {
  TStatement st = Prepare(
      "SELECT COUNT(*), IFNULL(SUM(total_amount), 0) FROM deliveries WHERE created_at >= :stamp;");
  st.Bind(":stamp", stamp);
  TOrdersAfter out;
  if (st.Step()) {
    out.orders = st.Int64(0);
    out.amount = st.Double(1);
  }
  return out;
}

}  // namespace tovani
