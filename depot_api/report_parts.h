// The pieces every report form is put together from, for each kind: the
// totals of a first pass over the rows, the paper's text before and after
// its table rows, one row of the paper, of the report document and of the
// CSV. TReportStream (report_stream.h) writes them in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "depot/gas_water_db.h"
#include "depot_api/report_query.h"

namespace tovani {

// What the first pass adds up; which slots a kind uses is its own:
//  sales:          counts {units}, sums {delivery fees, revenue}
//  cylinder_audit: counts {full, empty, customer-held}
//  empties_owed:   counts {open accounts, shells owed}, sums {deposits}
//  riders:         counts {drops}, sums {cash, M-Pesa}
// Counts are 64-bit so that large stock figures add up instead of wrapping;
// money is summed as doubles in the rows' order.
struct TReportTotals {
  int64_t rows = 0;
  int64_t counts[3] = {0, 0, 0};
  double sums[2] = {0, 0};
};

// Adds the current row to the kind's totals.
void AddToTotals(TRowCursor& rows, TReportKind kind, TReportTotals& totals);

// The paper up to and including the table head, with the stat tiles of
// `totals`; when the totals count no row, also the kind's empty-table row.
// `from` and `to` are bounds that passed ReportDateParam (or are empty).
// `for_spreadsheet`: every text that begins a cell goes through
// TReceiptFormatter::SpreadsheetText (numbers and amounts stay as they are);
// the same for the two functions below.
std::string PaperHead(const TDepotSettings& s, TReportKind kind, const std::string& from,
                      const std::string& to, const std::string& today, const TReportTotals& totals,
                      bool for_spreadsheet);
// The paper after its table rows: the table's close and the stamped footer.
std::string PaperTail(const TDepotSettings& s, const std::string& today, bool for_spreadsheet);

// Appends the current row as a table row of the paper.
void AppendPaperRow(std::string& out, TRowCursor& rows, TReportKind kind, const std::string& currency,
                    bool for_spreadsheet);
// Appends the current row as an object of the report document's "rows".
void AppendJsonRow(std::string& out, TRowCursor& rows, TReportKind kind);
// Writes the report document's "title" and "summary" members.
void WriteJsonTitleAndSummary(TJsonSpacedWriter& w, TReportKind kind, const TReportTotals& totals);

// The kind's report title, as the report document's "title" gives it.
const char* ReportTitle(TReportKind kind);
// The period a report covers, as plain text: `from` and `to` passed
// ReportDateParam (or are empty); `today` is named when neither is given.
std::string PeriodText(const std::string& from, const std::string& to, const std::string& today);

// How a column of the kind's export table is written in a workbook.
enum class TExportCell { kText, kDateTime, kCount, kMoney };
struct TExportColumn {
  std::string header;  // as in the CSV header line
  TExportCell cell;
  bool totalled;  // the report adds the column up
};
// The kind's export columns, in the CSV's order.
std::vector<TExportColumn> ExportColumns(TReportKind kind);
// The current row's value in export column `i`: ExportText for text and
// date-time columns (valid until the next row), ExportNumber for the others.
std::string_view ExportText(TRowCursor& rows, TReportKind kind, size_t i);
double ExportNumber(TRowCursor& rows, TReportKind kind, size_t i);

// The CSV header line of the kind, CR LF included.
std::string CsvHeader(TReportKind kind);
// Raises std::logic_error when `rows` do not come from the kind's table.
void CheckCsvRows(const TRowCursor& rows, TReportKind kind);
// Appends the current row as a CSV line, CR LF included.
void AppendCsvRow(std::string& out, TRowCursor& rows, TReportKind kind);

}  // namespace tovani
