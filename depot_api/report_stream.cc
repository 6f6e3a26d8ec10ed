// The forms of a report as fixed texts around one or two passes over its
// rows. The totals that head the paper come from a pass of their own before
// anything is written, so only one row is ever held.
#include "depot_api/report_stream.h"

#include "base/clock.h"
#include "base/json.h"
#include "depot_api/receipt_formatter.h"
#include "depot_api/report_parts.h"

namespace tovani {

namespace {

constexpr const char* kSheetHead =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
    "xmlns=\"http://www.w3.org/TR/REC-html40\"><head><meta charset=\"utf-8\"><style>"
    "table{border-collapse:collapse}th,td{border:1px solid #94a3b8;padding:6px 8px;"
    "font-family:Arial,sans-serif;font-size:11pt}th{background:#cffafe;color:#0e7490;"
    "font-weight:bold}</style></head><body>";
constexpr const char* kSheetTail = "</body></html>";

}  // namespace

TReportStream::TReportStream(TGasWaterDB& db, TDocumentForm form, std::string_view kind, std::string_view from,
                             std::string_view to)
    : db_(db),
      kind_(ReportKindOf(TReceiptFormatter::NormalizeReportKind(kind))),
      from_(TReceiptFormatter::ReportDateParam(from)),
      to_(TReceiptFormatter::ReportDateParam(to)) {
  if (form == TDocumentForm::kCsv || form == TDocumentForm::kCsvWithMark) {
    // Opened now, so that a query that cannot run is refused before the
    // first byte rather than cutting the download short.
    rows_.emplace(ReportRows(db_, kind_, from_, to_));
    CheckCsvRows(*rows_, kind_);
    steps_.push_back({(form == TDocumentForm::kCsvWithMark ? "\xEF\xBB\xBF" : "") + CsvHeader(kind_), TRowForm::kCsv});
    return;
  }
  TDepotSettings s;
  db_.GetSettings(s);
  currency_ = s.currency;
  const std::string today = LocalDate(db_.Now());
  TReportTotals totals;
  {
    TRowCursor rows = ReportRows(db_, kind_, from_, to_);
    while (rows.Next()) AddToTotals(rows, kind_, totals);
  }
  const bool any = totals.rows > 0;
  for_spreadsheet_ = form == TDocumentForm::kSpreadsheet;
  const std::string head = PaperHead(s, kind_, from_, to_, today, totals, for_spreadsheet_),
                    tail = PaperTail(s, today, for_spreadsheet_);
  switch (form) {
    case TDocumentForm::kPaper:
      AddPaper("", head, tail, "", false, any);
      return;
    case TDocumentForm::kSpreadsheet:
      AddPaper(kSheetHead, head, tail, kSheetTail, false, any);
      return;
    case TDocumentForm::kReportJson: {
      std::string start;
      TJsonSpacedWriter w(start);
      w.BeginObject().Key("ok").Bool(true);
      w.Key("type").String(TReceiptFormatter::NormalizeReportKind(kind));
      w.Key("from").String(from_).Key("to").String(to_).Key("currency").String(s.currency);
      WriteJsonTitleAndSummary(w, kind_, totals);
      w.Key("rows");
      // The array and the html member are written around the rows by hand,
      // in the writer's spaced form.
      start += any ? "[" : "[]";
      steps_.push_back({std::move(start), any ? TRowForm::kJson : TRowForm::kNone});
      AddPaper(any ? " ], \"html\" : \"" : ", \"html\" : \"", head, tail, "\" }", true, any);
      return;
    }
    case TDocumentForm::kCsv:
    case TDocumentForm::kCsvWithMark:
      return;
  }
}

void TReportStream::AddPaper(const std::string& before, const std::string& head, const std::string& tail,
                             const std::string& after, bool in_json, bool any_rows) {
  // Escaping piece by piece gives the same text as escaping the whole: each
  // piece ends on markup, never inside a character.
  steps_.push_back({before + (in_json ? JsonEscape(head) : head),
                    !any_rows ? TRowForm::kNone : in_json ? TRowForm::kPaperInJson : TRowForm::kPaper});
  steps_.push_back({(in_json ? JsonEscape(tail) : tail) + after, TRowForm::kNone});
}

void TReportStream::WriteRow(TRowForm form, std::string& out) {
  switch (form) {
    case TRowForm::kPaper:
      AppendPaperRow(out, *rows_, kind_, currency_, for_spreadsheet_);
      return;
    case TRowForm::kPaperInJson:
      scratch_.clear();
      AppendPaperRow(scratch_, *rows_, kind_, currency_, for_spreadsheet_);
      AppendJsonEscaped(out, scratch_);
      return;
    case TRowForm::kJson:
      out += first_row_ ? " " : ", ";
      AppendJsonRow(out, *rows_, kind_);
      return;
    case TRowForm::kCsv:
      AppendCsvRow(out, *rows_, kind_);
      return;
    case TRowForm::kNone:
      return;
  }
}

bool TReportStream::Next(std::string& out) {
  const size_t limit = out.size() + kPieceBytes;
  while (step_ < steps_.size()) {
    TStep& step = steps_[step_];
    if (!step.text.empty()) {
      out += step.text;
      std::string().swap(step.text);
    }
    if (step.rows != TRowForm::kNone) {
      if (!rows_) rows_.emplace(ReportRows(db_, kind_, from_, to_));
      while (out.size() < limit) {
        if (!rows_->Next()) {
          step.rows = TRowForm::kNone;
          break;
        }
        WriteRow(step.rows, out);
        first_row_ = false;
      }
      if (step.rows != TRowForm::kNone) return true;  // the piece is full
      rows_.reset();  // the statement goes back before the next pass opens it
      first_row_ = true;
    }
    ++step_;
    if (out.size() >= limit) return step_ < steps_.size();
  }
  return false;
}

std::string TReportStream::ReadAll() {
  std::string out;
  while (Next(out)) {
  }
  return out;
}

}  // namespace tovani
