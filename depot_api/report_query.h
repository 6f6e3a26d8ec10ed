// The four report kinds and the one query each of them runs. The report
// papers, the report documents and the CSV exports all read their rows
// through TReportQuery, so the four queries exist once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "depot/gas_water_db.h"

namespace tovani {

enum class TReportKind { kSales, kCylinderAudit, kEmptiesOwed, kRiders };

// The report a normalised kind word selects; any word but "cylinder_audit",
// "empties_owed" and "riders" selects the sales report.
TReportKind ReportKindOf(std::string_view kind_word);

// The inclusive date filter on the first ten characters of `column`
// (a fixed column name, never outside text), for whichever of the two
// bounds pass ReportDateParam: " WHERE substr(col, 1, 10) >= :dfrom AND
// substr(col, 1, 10) <= :dto", one side of it, or empty text. The bounds are
// bound as :dfrom and :dto by TReportQuery, never written into the SQL.
std::string DateRangeWhere(std::string_view column, std::string_view from, std::string_view to);

// The kind's query, prepared and bound, positioned before its first row.
// Only the sales query is filtered by the bounds. Errors raise TDbError.
class TReportQuery {
 public:
  TReportQuery(TGasWaterDB& db, TReportKind kind, std::string_view from, std::string_view to);
  TStatement& Rows() { return st_; }

 private:
  TStatement st_;
};

// The highest id in the kind's table (0 when empty): an upper bound of its
// rows, read from the end of the id b-tree without a scan, for sizing
// output buffers.
int64_t ReportRowBound(TGasWaterDB& db, TReportKind kind);

// The index of a result column; raises TDbError when the query lacks it.
int ReportColumn(TStatement& st, std::string_view name);

}  // namespace tovani
