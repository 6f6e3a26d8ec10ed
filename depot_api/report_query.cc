#include "depot_api/report_query.h"

#include "depot_api/receipt_formatter.h"

namespace tovani {

namespace {

// Newest orders first; the catalogue by category and brand; the ledger
// with the largest debts first; riders by drops.
constexpr const char* kSalesQueryHead = "SELECT * FROM deliveries";
constexpr const char* kSalesQueryTail = " ORDER BY id DESC;";
constexpr const char* kCylinderAuditQuery =
    "SELECT * FROM cylinders WHERE active = 1 ORDER BY category ASC, brand_name ASC;";
constexpr const char* kEmptiesOwedQuery =
    "SELECT * FROM empties_ledger ORDER BY empties_owed DESC, last_updated DESC;";
constexpr const char* kRidersQuery =
    "SELECT * FROM riders ORDER BY deliveries_count DESC, full_name ASC;";

std::string QueryText(TReportKind kind, std::string_view from, std::string_view to) {
  switch (kind) {
    case TReportKind::kCylinderAudit:
      return kCylinderAuditQuery;
    case TReportKind::kEmptiesOwed:
      return kEmptiesOwedQuery;
    case TReportKind::kRiders:
      return kRidersQuery;
    case TReportKind::kSales:
      break;
  }
  return std::string(kSalesQueryHead) + DateRangeWhere("created_at", from, to) + kSalesQueryTail;
}

}  // namespace

TReportKind ReportKindOf(std::string_view kind_word) {
  if (kind_word == "cylinder_audit") return TReportKind::kCylinderAudit;
  if (kind_word == "empties_owed") return TReportKind::kEmptiesOwed;
  if (kind_word == "riders") return TReportKind::kRiders;
  return TReportKind::kSales;
}

std::string DateRangeWhere(std::string_view column, std::string_view from, std::string_view to) {
  const bool has_from = !TReceiptFormatter::ReportDateParam(from).empty();
  const bool has_to = !TReceiptFormatter::ReportDateParam(to).empty();
  if (!has_from && !has_to) return {};
  const std::string day = "substr(" + std::string(column) + ", 1, 10)";
  std::string where = " WHERE ";
  if (has_from) where += day + " >= :dfrom";
  if (has_from && has_to) where += " AND ";
  if (has_to) where += day + " <= :dto";
  return where;
}

TReportQuery::TReportQuery(TGasWaterDB& db, TReportKind kind, std::string_view from,
                           std::string_view to)
    : st_(db.Prepare(QueryText(kind, from, to))) {
  if (kind != TReportKind::kSales) return;
  const std::string f = TReceiptFormatter::ReportDateParam(from);
  const std::string t = TReceiptFormatter::ReportDateParam(to);
  if (!f.empty()) st_.Bind(":dfrom", f);
  if (!t.empty()) st_.Bind(":dto", t);
}

int64_t ReportRowBound(TGasWaterDB& db, TReportKind kind) {
  static constexpr const char* kMaxId[] = {
      "SELECT MAX(id) AS n FROM deliveries;", "SELECT MAX(id) AS n FROM cylinders;",
      "SELECT MAX(id) AS n FROM empties_ledger;", "SELECT MAX(id) AS n FROM riders;"};
  TStatement st = db.Prepare(kMaxId[static_cast<int>(kind)]);
  return st.Step() ? st.Int64(0) : 0;
}

int ReportColumn(TStatement& st, std::string_view name) {
  int i = st.ColumnIndex(name);
  if (i < 0) throw TDbError("no column named " + std::string(name));
  return i;
}

}  // namespace tovani
