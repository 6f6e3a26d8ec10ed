// The workbook is written with libxlsxwriter's constant-memory mode: each
// row goes to the writer's own temporary file as soon as it is complete, so
// a million orders take no more memory than one. Everything the writer must
// know about the whole sheet (column widths, the frozen header, the totals'
// ranges) is kept beside it and given at the end.
#include "depot_api/workbook_export.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "base/clock.h"
#include "depot_api/receipt_formatter.h"
#include "depot_api/report_parts.h"
#include "depot_api/report_query.h"

namespace tovani {

namespace {

constexpr lxw_row_t kHeaderRow = 3;  // below the depot's name, the title and the period
constexpr lxw_row_t kFirstDataRow = kHeaderRow + 1;
// The sheet's last row, kept for the totals: more rows go on to another sheet.
constexpr lxw_row_t kLastRow = 1048575;
constexpr double kMaxWidth = 60;
// A spreadsheet cell holds at most this many characters.
constexpr size_t kMaxCellBytes = 32767;

// Indexed by TReportKind.
const char* const kSheetNames[] = {"Sales", "Cylinder audit", "Empties owed", "Riders"};

void Check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string("Cannot write the workbook (") + what + "): " +
                                                    lxw_strerror(err));
}

// Control characters other than tab and line breaks are not allowed in the
// workbook's XML; they become spaces. Over-long texts are cut on a
// character boundary.
const std::string& CellText(std::string_view in, std::string& scratch) {
  if (in.size() > kMaxCellBytes) {
    size_t end = kMaxCellBytes;
    while (end > 0 && (static_cast<unsigned char>(in[end]) & 0xC0) == 0x80) --end;
    in = in.substr(0, end);
  }
  scratch.assign(in);
  for (char& ch : scratch) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if ((u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || u == 0x7F) ch = ' ';
  }
  return scratch;
}

// Characters as a spreadsheet counts them for a column's width.
double DisplayWidth(std::string_view s) {
  double n = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

// "yyyy-mm-dd hh:nn:ss" or "yyyy-mm-dd", as the depot stores its times.
bool ParseStamp(std::string_view s, lxw_datetime& out) {
  auto digits = [&](size_t at, size_t n, int& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  out = lxw_datetime{};
  if (!(s.size() == 10 || s.size() == 19) || !digits(0, 4, out.year) || s[4] != '-' || !digits(5, 2, out.month) ||
      s[7] != '-' || !digits(8, 2, out.day))
    return false;
  if (out.year < 1900 || out.month < 1 || out.month > 12 || out.day < 1 || out.day > 31) return false;
  if (s.size() == 10) return true;
  int sec = 0;
  if (s[10] != ' ' || !digits(11, 2, out.hour) || s[13] != ':' || !digits(14, 2, out.min) || s[16] != ':' ||
      !digits(17, 2, sec) || out.hour > 23 || out.min > 59 || sec > 59)
    return false;
  out.sec = sec;
  return true;
}

// A text between quotes in a number format: quotes and backslashes would
// end or escape it, so they are left out.
std::string QuotedInFormat(std::string_view text) {
  std::string out = "\"";
  for (char ch : text)
    if (ch != '"' && ch != '\\') out += ch;
  return out + " \"";
}

// The writer's handle, closed on every way out so its memory and temporary
// files go back; the file it wrote is removed unless kept.
class TWorkbookWriter {
 public:
  TWorkbookWriter(const std::string& path, const std::string& folder) : path_(path), folder_(folder) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder_.data();
    options.use_zip64 = LXW_TRUE;  // a million rows can pass 4 GiB of XML before it is packed
    book_ = workbook_new_opt(path_.c_str(), &options);
    if (!book_) {
      unlink(path_.c_str());
      throw std::runtime_error("Cannot start the workbook in the data folder.");
    }
  }
  ~TWorkbookWriter() {
    if (book_) workbook_close(book_);
    if (!kept_) unlink(path_.c_str());
  }
  TWorkbookWriter(const TWorkbookWriter&) = delete;
  TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;

  lxw_workbook* Book() { return book_; }

  // Finishes the file; it stays until the caller removes it.
  void Close() {
    lxw_workbook* book = book_;
    book_ = nullptr;
    Check(workbook_close(book), "close");
    kept_ = true;
  }

 private:
  std::string path_, folder_;
  lxw_workbook* book_ = nullptr;
  bool kept_ = false;
};

// One report written into the workbook, sheet after sheet while the rows
// last; the totals row ends the last sheet.
class TReportSheets {
 public:
  TReportSheets(lxw_workbook* book, TReportKind kind, const TDepotSettings& s, std::string period)
      : book_(book),
        kind_(kind),
        columns_(ExportColumns(kind)),
        period_(std::move(period)),
        depot_(s.depot_name),
        currency_width_(DisplayWidth(s.currency) + 1) {
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    title_ = workbook_add_format(book_);
    format_set_bold(title_);
    format_set_font_size(title_, 14);
    head_ = workbook_add_format(book_);
    format_set_bold(head_);
    format_set_bg_color(head_, 0xCFFAFE);
    format_set_bottom(head_, LXW_BORDER_THIN);
    format_set_text_wrap(head_);
    const std::string money_format = (s.currency.empty() ? "" : QuotedInFormat(s.currency)) + "#,##0.00";
    money_ = workbook_add_format(book_);
    format_set_num_format(money_, money_format.c_str());
    count_ = workbook_add_format(book_);
    format_set_num_format(count_, "#,##0");
    date_ = workbook_add_format(book_);
    format_set_num_format(date_, "yyyy-mm-dd hh:mm:ss");
    total_money_ = workbook_add_format(book_);
    format_set_num_format(total_money_, money_format.c_str());
    format_set_bold(total_money_);
    format_set_top(total_money_, LXW_BORDER_DOUBLE);
    total_count_ = workbook_add_format(book_);
    format_set_num_format(total_count_, "#,##0");
    format_set_bold(total_count_);
    format_set_top(total_count_, LXW_BORDER_DOUBLE);
    total_label_ = workbook_add_format(book_);
    format_set_bold(total_label_);
    format_set_top(total_label_, LXW_BORDER_DOUBLE);
    widths_.resize(columns_.size());
    sums_.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) widths_[i] = DisplayWidth(columns_[i].header);
    NewSheet();
  }

  void AddRow(TRowCursor& rows) {
    if (row_ >= kLastRow) NewSheet();
    for (size_t i = 0; i < columns_.size(); ++i) {
      const lxw_col_t col = static_cast<lxw_col_t>(i);
      const TExportColumn& c = columns_[i];
      if (c.cell == TExportCell::kCount || c.cell == TExportCell::kMoney) {
        const double v = ExportNumber(rows, kind_, i);
        sums_[i] += v;
        const bool money = c.cell == TExportCell::kMoney;
        Check(worksheet_write_number(sheet_, row_, col, v, money ? money_ : count_), "number");
        // The money format adds the currency, separators and the cents.
        Widen(i, std::to_string(static_cast<int64_t>(v)).size() * 1.35 + (money ? 4 + currency_width_ : 0));
        continue;
      }
      const std::string_view text = ExportText(rows, kind_, i);
      lxw_datetime when;
      if (c.cell == TExportCell::kDateTime && ParseStamp(text, when)) {
        Check(worksheet_write_datetime(sheet_, row_, col, &when, date_), "date");
        Widen(i, 19);
        continue;
      }
      if (text.empty()) continue;
      const std::string& cell = CellText(text, scratch_);
      Check(worksheet_write_string(sheet_, row_, col, cell.c_str(), nullptr), "text");
      Widen(i, DisplayWidth(cell));
    }
    ++row_;
  }

  // The totals row: a SUM over every sheet's rows of each totalled column,
  // its value given too so that readers that do not calculate see it.
  void Finish() {
    Check(worksheet_write_string(sheet_, row_, 0, "Totals", total_label_), "totals");
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!columns_[i].totalled) continue;
      const lxw_col_t col = static_cast<lxw_col_t>(i);
      lxw_format* format = columns_[i].cell == TExportCell::kMoney ? total_money_ : total_count_;
      std::string formula;
      for (size_t k = 0; k < sheets_.size(); ++k) {
        const lxw_row_t last = k + 1 < sheets_.size() ? kLastRow - 1 : row_ - 1;
        if (last < kFirstDataRow) continue;  // a sheet without rows
        char range[LXW_MAX_CELL_RANGE_LENGTH];
        lxw_rowcol_to_range(range, kFirstDataRow, col, last, col);
        formula += formula.empty() ? "=SUM(" : ",";
        if (sheets_.size() > 1) formula += "'" + sheets_[k].name + "'!";
        formula += range;
      }
      if (formula.empty()) {
        Check(worksheet_write_number(sheet_, row_, col, 0, format), "totals");
        continue;
      }
      formula += ")";
      Check(worksheet_write_formula_num(sheet_, row_, col, formula.c_str(), format, sums_[i]), "totals");
    }
    for (Sheet& sheet : sheets_) {
      for (size_t i = 0; i < columns_.size(); ++i) {
        const lxw_col_t col = static_cast<lxw_col_t>(i);
        Check(worksheet_set_column(sheet.sheet, col, col, std::min(widths_[i] + 2, kMaxWidth), nullptr), "widths");
      }
    }
  }

 private:
  struct Sheet {
    std::string name;
    lxw_worksheet* sheet;
  };

  void Widen(size_t i, double width) { widths_[i] = std::max(widths_[i], width); }

  void NewSheet() {
    std::string name = kSheetNames[static_cast<int>(kind_)];
    if (!sheets_.empty()) name += " " + std::to_string(sheets_.size() + 1);
    sheet_ = workbook_add_worksheet(book_, name.c_str());
    if (!sheet_) throw std::runtime_error("Cannot add a sheet to the workbook");
    sheets_.push_back({name, sheet_});
    Check(worksheet_write_string(sheet_, 0, 0, CellText(depot_, scratch_).c_str(), title_), "name");
    Check(worksheet_write_string(sheet_, 1, 0, ReportTitle(kind_), bold_), "title");
    Check(worksheet_write_string(sheet_, 2, 0, period_.c_str(), nullptr), "period");
    for (size_t i = 0; i < columns_.size(); ++i)
      Check(worksheet_write_string(sheet_, kHeaderRow, static_cast<lxw_col_t>(i), columns_[i].header.c_str(), head_),
            "header");
    worksheet_freeze_panes(sheet_, kFirstDataRow, 0);
    // Printed, the header repeats on every page and the columns fit its width.
    worksheet_set_paper(sheet_, 9);  // A4
    if (columns_.size() > 8) worksheet_set_landscape(sheet_);
    worksheet_fit_to_pages(sheet_, 1, 0);
    Check(worksheet_repeat_rows(sheet_, kHeaderRow, kHeaderRow), "print titles");
    row_ = kFirstDataRow;
  }

  lxw_workbook* book_;
  const TReportKind kind_;
  const std::vector<TExportColumn> columns_;
  const std::string period_, depot_;
  const double currency_width_;
  lxw_format *bold_, *title_, *head_, *money_, *count_, *date_, *total_money_, *total_count_, *total_label_;
  std::vector<Sheet> sheets_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_row_t row_ = kFirstDataRow;
  std::vector<double> widths_, sums_;
  std::string scratch_;
};

}  // namespace

TWorkbookFile::TWorkbookFile(TGasWaterDB& db, std::string_view kind, std::string_view from, std::string_view to) {
  const TReportKind report = ReportKindOf(TReceiptFormatter::NormalizeReportKind(kind));
  const std::string lower = TReceiptFormatter::ReportDateParam(from), upper = TReceiptFormatter::ReportDateParam(to);
  TDepotSettings s;
  db.GetSettings(s);
  std::filesystem::path folder = std::filesystem::path(db.Path()).parent_path();
  if (folder.empty()) folder = ".";
  // mkstemps gives a name nobody else holds; the writer then replaces the
  // empty file it made.
  std::string path = (folder / "export-XXXXXX.xlsx").string();
  const int made = mkstemps(path.data(), 5);
  if (made < 0) throw std::runtime_error("Cannot make a file for the workbook in the data folder.");
  close(made);
  {
    TWorkbookWriter writer(path, folder.string());
    TReportSheets sheets(writer.Book(), report, s, PeriodText(lower, upper, LocalDate(db.Now())));
    TRowCursor rows = ReportRows(db, report, lower, upper);
    while (rows.Next()) sheets.AddRow(rows);
    sheets.Finish();
    writer.Close();
  }
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int open_errno = errno;
  unlink(path.c_str());  // read through the descriptor from here on
  if (fd_ < 0) throw std::runtime_error("Cannot read the workbook back: " + std::string(strerror(open_errno)));
  struct stat st {};
  if (fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
}

TWorkbookFile::~TWorkbookFile() {
  if (fd_ >= 0) close(fd_);
}

bool TWorkbookFile::Next(std::string& out) {
  const size_t at = out.size();
  out.resize(at + kPieceBytes);
  ssize_t n;
  do {
    n = read(fd_, out.data() + at, kPieceBytes);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    out.resize(at);
    throw std::runtime_error("Cannot read the workbook back");
  }
  out.resize(at + static_cast<size_t>(n));
  return n > 0;
}

std::string TWorkbookFile::ReadAll() {
  std::string out;
  out.reserve(size_);
  while (Next(out)) {
  }
  return out;
}

}  // namespace tovani
