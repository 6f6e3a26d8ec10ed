// The ledger's pages: every order a screen may ask for is one of the fixed
// texts below, served by an index (depot/schema.h), so a page costs about
// the same at any length of ledger; the search text is only ever bound.
#include "depot/ledger_page.h"

#include <string>

#include "depot/gas_water_db.h"

namespace tovani {
namespace {

struct TLedgerOrder {
  const char* key;
  const char* order_by;
};

// Each ends in the id, so that a line is on exactly one page however many
// lines tie.
constexpr TLedgerOrder kOrders[] = {
    {"owed", "empties_owed DESC, last_updated DESC, deposit_held DESC, id DESC"},
    {"name", "customer_name COLLATE NOCASE, customer_phone, id"},
    {"phone", "customer_phone, id"},
    {"deposit", "deposit_held DESC, id DESC"},
};

const TLedgerOrder* OrderOf(std::string_view key) {
  for (const TLedgerOrder& o : kOrders)
    if (key == o.key) return &o;
  return nullptr;
}

// A name matches on any part of it, upper or lower case alike; a phone on
// its digits, the spaces and dashes a clerk puts in left out of both the
// search and the stored number.
constexpr const char* kMatch =
    "(customer_name LIKE :name ESCAPE '\\' OR (:phone <> '' AND "
    "REPLACE(REPLACE(customer_phone, ' ', ''), '-', '') LIKE :phone ESCAPE '\\'))";

std::string LikePattern(std::string_view text) {
  std::string out = "%";
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "%";
}

// The digits of a search that is a phone number; empty for any other.
std::string PhonePart(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') out += ch;
    else if (ch != ' ' && ch != '-' && ch != '+' && ch != '(' && ch != ')') return "";
  }
  return out;
}

constexpr const char* kTotals =
    "SELECT COUNT(*), COALESCE(SUM(empties_owed > 0), 0), COALESCE(SUM(empties_owed), 0), "
    "COALESCE(SUM(CAST(ROUND(deposit_held * 100) AS INTEGER)), 0) FROM empties_ledger;";

// Whole cents, as the depot's other money totals are added up.
TLedgerTotals ReadTotals(TGasWaterDB& db) {
  TStatement st = db.Prepare(kTotals);
  TLedgerTotals t;
  if (st.Step()) {
    t.lines = st.Int64(0);
    t.open_lines = st.Int64(1);
    t.empties_owed = st.Int64(2);
    t.deposit_held = static_cast<double>(st.Int64(3)) / 100.0;
  }
  return t;
}

}  // namespace

bool IsLedgerSortKey(std::string_view key) { return OrderOf(key) != nullptr; }

TLedgerSearchPatterns LedgerSearchPatterns(std::string_view search) {
  const std::string digits = PhonePart(search);
  return {LikePattern(search), digits.empty() ? std::string() : LikePattern(digits)};
}

TLedgerPageQueries LedgerPageQueries(const TLedgerPageRequest& request) {
  const TLedgerOrder* order = OrderOf(request.sort);
  if (!order) throw TDbError("unknown ledger order");
  TLedgerPageQueries q;
  q.totals = kTotals;
  const std::string tail = std::string(" ORDER BY ") + order->order_by + " LIMIT :size OFFSET :skip;";
  if (request.search.empty()) {
    q.page = "SELECT * FROM empties_ledger" + tail;
    return q;
  }
  // One pass over the name index finds the search's lines; only those are
  // read and sorted, and the count comes with the page.
  q.page = std::string("SELECT *, COUNT(*) OVER () AS matching FROM empties_ledger WHERE id IN (SELECT id FROM "
                       "empties_ledger WHERE ") + kMatch + ")" + tail;
  q.count = std::string("SELECT COUNT(*) FROM empties_ledger WHERE ") + kMatch + ";";
  return q;
}

TLedgerPage ReadLedgerPage(TGasWaterDB& db, const TLedgerPageRequest& request, const TLedgerTotals* totals) {
  if (!OrderOf(request.sort) || request.page < 1 || request.page > kLedgerPageMaxPage || request.size < 1 ||
      request.size > kLedgerPageMaxSize || request.search.size() > kLedgerSearchMaxLength)
    throw TDbError("ledger page asked outside its limits");
  const bool searching = !request.search.empty();
  const TLedgerSearchPatterns patterns = LedgerSearchPatterns(request.search);
  const TLedgerPageQueries queries = LedgerPageQueries(request);

  TLedgerPage page;
  page.totals = totals ? *totals : ReadTotals(db);
  page.total_rows = searching ? 0 : page.totals.lines;
  if (!searching && (request.page - 1) * request.size >= page.total_rows) return page;

  TStatement st = db.Prepare(queries.page);
  if (searching) st.Bind(":name", patterns.name).Bind(":phone", patterns.phone);
  st.Bind(":size", request.size).Bind(":skip", (request.page - 1) * request.size);
  while (st.Step()) {
    page.rows.emplace_back();
    ReadRecord(st, page.rows.back());
    if (searching) page.total_rows = st.Int64("matching");
  }
  // A page past the end of a search has no row to carry the count.
  if (searching && page.rows.empty() && request.page > 1) {
    TStatement count = db.Prepare(queries.count);
    count.Bind(":name", patterns.name).Bind(":phone", patterns.phone);
    page.total_rows = count.Step() ? count.Int64(0) : 0;
  }
  return page;
}

}  // namespace tovani
