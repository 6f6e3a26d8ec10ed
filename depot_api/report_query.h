// The four report kinds and the rows each of them reads. The report papers,
// the report documents and the CSV exports all read their rows through
// ReportRows, so each kind's listing is chosen once.
#pragma once

#include <cstdint>
#include <string_view>

#include "depot/gas_water_db.h"

namespace tovani {

enum class TReportKind { kSales, kCylinderAudit, kEmptiesOwed, kRiders };

// The report a normalised kind word selects; any word but "cylinder_audit",
// "empties_owed" and "riders" selects the sales report.
TReportKind ReportKindOf(std::string_view kind_word);

// The kind's rows: orders newest first, filtered by whichever of the two
// bounds pass ReportDateParam; the active catalogue by category and brand;
// the ledger with the largest debts first; riders by drops. Only the sales
// rows are filtered by the bounds. Errors raise TDbError.
TRowCursor ReportRows(TGasWaterDB& db, TReportKind kind, std::string_view from, std::string_view to);

}  // namespace tovani
