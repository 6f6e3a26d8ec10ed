// TReportStream: one report or export written in pieces as its rows are
// read, so that no form of it is ever held whole: the paper (HTML), the
// report document (JSON), the CSV and the spreadsheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "depot/gas_water_db.h"
#include "depot_api/report_query.h"

namespace tovani {

// kCsvWithMark: the CSV behind a UTF-8 byte-order mark, for spreadsheet
// programs that otherwise guess another encoding.
enum class TDocumentForm { kPaper, kReportJson, kCsv, kSpreadsheet, kCsvWithMark };

class TReportStream {
 public:
  // How much Next appends at least, unless the document ends first.
  static constexpr size_t kPieceBytes = 64u << 10;

  // Reads the settings and, for the forms that show totals before the rows,
  // the totals (a first pass over the rows); raises TDbError. The rows are
  // read again as pieces are asked for: `db` must see the same snapshot
  // throughout (a read transaction) for the totals and rows to agree, and
  // must outlive this object.
  TReportStream(TGasWaterDB& db, TDocumentForm form, std::string_view kind, std::string_view from,
                std::string_view to);

  // Appends the next piece (about kPieceBytes) to `out`; false once the
  // document's last bytes have been appended. Raises TDbError.
  bool Next(std::string& out);
  // The rest of the document in one text.
  std::string ReadAll();

 private:
  // How the rows are written between two fixed texts.
  enum class TRowForm { kNone, kPaper, kPaperInJson, kJson, kCsv };
  struct TStep {
    std::string text;  // written first
    TRowForm rows;     // then the rows in this form
  };

  // The paper's two steps, between `before` and `after`; `in_json`: as the
  // content of a JSON string.
  void AddPaper(const std::string& before, const std::string& head, const std::string& tail,
                const std::string& after, bool in_json, bool any_rows);
  void WriteRow(TRowForm form, std::string& out);

  TGasWaterDB& db_;
  const TReportKind kind_;
  const std::string from_, to_;  // after ReportDateParam
  std::string currency_;
  bool for_spreadsheet_ = false;  // texts that begin a cell must not run as formulas
  std::vector<TStep> steps_;
  size_t step_ = 0;
  std::optional<TRowCursor> rows_;  // the rows of the current step, once opened
  bool first_row_ = true;
  std::string scratch_;  // a paper row before it is escaped into the JSON
};

}  // namespace tovani
