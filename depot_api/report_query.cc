/*
 * Turns a kind word into a TReportKind and opens that kind's rows. Sales rows come from ListOrders
 * with the two bounds; every other kind reads a fixed listing chosen by the kind's index.
 */
#include "depot_api/report_query.h"

#include "depot_api/receipt_formatter.h"

namespace tovani {

namespace {

// Indexed by TReportKind. The sales rows come from ListOrders, filtered.
constexpr TListing kReportListings[] = {TListing::kLatestOrders, TListing::kActiveCatalogue,
                                        TListing::kLedgerByDebt, TListing::kRidersByDrops};

}  // namespace

// Matches exact words only, so callers pass a trimmed, lowercased word (NormalizeReportKind);
// "Riders" would fall through to sales.
TReportKind ReportKindOf(std::string_view kind_word) {
  if (kind_word == "cylinder_audit") return TReportKind::kCylinderAudit;
  if (kind_word == "empties_owed") return TReportKind::kEmptiesOwed;
  if (kind_word == "riders") return TReportKind::kRiders;
  return TReportKind::kSales;
}

TRowCursor ReportRows(TGasWaterDB& db, TReportKind kind, std::string_view from, std::string_view to) {
  // kReportListings is indexed by the enum's value, so its order must follow TReportKind; its
  // sales slot is never read here.
  if (kind != TReportKind::kSales) return db.List(kReportListings[static_cast<int>(kind)]);
  // A bound that fails ReportDateParam arrives as an empty string, which leaves that side of the
  // range open.
  return db.ListOrders(TReceiptFormatter::ReportDateParam(from), TReceiptFormatter::ReportDateParam(to));
}

}  // namespace tovani
