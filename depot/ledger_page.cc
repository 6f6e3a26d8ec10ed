// The ledger's pages: every order a screen may ask for is one of the fixed
// texts below, served by an index (depot/schema.h), so a page costs about
// the same at any length of ledger; the search text is only ever bound.
#include "depot/ledger_page.h"

#include <algorithm>
#include <string>

#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"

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
// its digits as typed, the spaces and dashes a clerk puts in left out.
constexpr const char* kMatch =
    "(customer_name LIKE :name ESCAPE '\\' OR (:phone <> '' AND customer_phone LIKE :phone ESCAPE '\\'))";

std::string LikePattern(std::string_view text) {
  std::string out = "%";
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "%";
}

std::string PhonePart(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' && ch != '-' && ch != '(' && ch != ')') out += ch;
  return out;
}

TLedgerTotals ReadTotals(TGasWaterDB& db) {
  // Whole cents, as the depot's other money totals are added up.
  TStatement st = db.Prepare(
      "SELECT COUNT(*), COALESCE(SUM(empties_owed > 0), 0), COALESCE(SUM(empties_owed), 0), "
      "COALESCE(SUM(CAST(ROUND(deposit_held * 100) AS INTEGER)), 0) FROM empties_ledger;");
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

TLedgerPage ReadLedgerPage(TGasWaterDB& db, const TLedgerPageRequest& request) {
  const TLedgerOrder* order = OrderOf(request.sort);
  if (!order || request.page < 1 || request.page > kLedgerPageMaxPage || request.size < 1 ||
      request.size > kLedgerPageMaxSize || request.search.size() > kLedgerSearchMaxLength)
    throw TDbError("ledger page asked outside its limits");
  const bool searching = !request.search.empty();
  std::string where = searching ? std::string(" WHERE ") + kMatch : std::string();
  const std::string name = LikePattern(request.search);
  const std::string digits = PhonePart(request.search);
  const std::string phone = digits.empty() ? std::string() : LikePattern(digits);

  TLedgerPage page;
  page.totals = ReadTotals(db);
  if (searching) {
    TStatement count = db.Prepare("SELECT COUNT(*) FROM empties_ledger" + where + ";");
    count.Bind(":name", name).Bind(":phone", phone);
    page.total_rows = count.Step() ? count.Int64(0) : 0;
  } else {
    page.total_rows = page.totals.lines;
  }
  if ((request.page - 1) * request.size >= page.total_rows) return page;
  // Walking the order's index finds a page of a broad search at once, but
  // reads every line before it finds a page of a narrow one: those few
  // lines are picked out through the name index first and then sorted.
  if (searching && page.total_rows * 20 < page.totals.lines)
    where = std::string(" WHERE id IN (SELECT id FROM empties_ledger WHERE ") + kMatch + ")";

  TStatement st = db.Prepare("SELECT * FROM empties_ledger" + where + " ORDER BY " + order->order_by +
                             " LIMIT :size OFFSET :skip;");
  if (searching) st.Bind(":name", name).Bind(":phone", phone);
  st.Bind(":size", request.size).Bind(":skip", (request.page - 1) * request.size);
  while (st.Step()) {
    page.rows.emplace_back();
    ReadRecord(st, page.rows.back());
  }
  return page;
}

}  // namespace tovani
