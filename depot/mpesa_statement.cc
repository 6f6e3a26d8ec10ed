/*
 * Turns an M-Pesa statement saved as CSV into completed incoming payments. ReadMpesaStatement
 * pulls one record at a time from TCsvCursor and skips blank records. The first record that
 * FindColumns accepts becomes the header, and the column places it finds are used to read each
 * later row. Amounts go through ReadAmount and times through ReadStamp, which rewrites them in one
 * fixed form. Rows that are not completed payments in are only counted, and any unreadable row
 * makes Refuse empty the whole result, so callers never get part of a file.
 */
#include "depot/mpesa_statement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace tovani {
namespace {

// Longest cell the cursor accepts, counted in bytes after quotes are removed.
constexpr size_t kMaxCellChars = 2000;
// Details and other-party text are cut to this many bytes after trimming.
constexpr size_t kKeptTextChars = 200;
// Amounts whose absolute value is above this are refused as not money.
constexpr double kMaxAmount = 1e9;

// One CSV record and the line it starts on.
struct TRecord {
  std::vector<std::string> cells;
  int32_t line = 0;
};

// Splits the text into records, one at a time: quoted values may hold
// commas, doubled quotes and line breaks; CRLF, LF and a lone CR end a line.
class TCsvCursor {
 public:
  // A leading UTF-8 byte order mark is dropped, so the first header cell still matches its
  // heading.
  explicit TCsvCursor(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);  // a spreadsheet's byte order mark
  }

  // False at the end; with `error` set when the record cannot be read.
  bool Next(TRecord& out, std::string& error) {
    // Returns true even on a failure, with `error` set and `out.line` at the record's first line,
    // so the caller must check `error` before using the cells. A file ending in a line break
    // yields no empty last record, because the next call starts at the end and returns false.
    out.cells.clear();
    if (pos_ >= text_.size()) return false;
    out.line = line_;
    std::string cell;
    bool quoted = false, was_quoted = false;
    while (pos_ < text_.size()) {
      const char ch = text_[pos_++];
      if (quoted) {
        if (ch == '"') {
          if (pos_ < text_.size() && text_[pos_] == '"') {
            cell += '"';
            ++pos_;
          } else {
            quoted = false;
          }
        } else {
          // Inside quotes CRLF counts once, at its LF, and a lone CR counts too, so `line_` stays
          // right for the records that follow.
          if (ch == '\n' || (ch == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) ++line_;
          cell += ch;
        }
      } else if (ch == '"' && !was_quoted && Trim(cell).empty()) {
        quoted = was_quoted = true;
        cell.clear();
      } else if (ch == ',') {
        out.cells.push_back(std::move(cell));
        cell.clear();
        was_quoted = false;
      } else if (ch == '\r' || ch == '\n') {
        // CRLF is taken as a single line end, so it cannot produce an empty record.
        if (ch == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        ++line_;
        break;
      } else {
        cell += ch;
      }
      // Checked after every character, so a huge value is refused before it grows further.
      if (cell.size() > kMaxCellChars) {
        error = "a value is longer than " + std::to_string(kMaxCellChars) + " characters";
        return true;
      }
    }
    if (quoted) {
      error = "a quoted value is not closed";
      return true;
    }
    out.cells.push_back(std::move(cell));
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int32_t line_ = 1;
};

// A header cell reduced to its letters in lower case: "Receipt No." and
// "RECEIPT NO" read alike, "Paid In (KES)" as "paidinkes".
std::string HeaderKey(std::string_view cell) {
  // Digits and punctuation are dropped as well, so "Paid In (KES)" and "paid-in kes" give the same
  // key.
  std::string key;
  for (unsigned char ch : cell)
    if (std::isalpha(ch)) key += static_cast<char>(std::tolower(ch));
  return key;
}

// kFieldCount sizes the array of column places.
enum TField { kReceipt, kTime, kDetails, kStatus, kPaidIn, kWithdrawn, kOtherParty, kFieldCount };

// The headings each source uses for a column, by their letters.
struct THeading {
  TField field;
  const char* key;
  bool prefix;  // the heading may go on, as "paidinkes" does
};
constexpr THeading kHeadings[] = {
    {kReceipt, "receiptno", false},         {kReceipt, "receiptnumber", false},
    {kReceipt, "receipt", false},           {kReceipt, "transactionid", false},
    {kReceipt, "mpesareceiptnumber", false}, {kTime, "completiontime", false},
    {kTime, "completedtime", false},        {kTime, "completiondate", false},
    {kTime, "transactiontime", false},      {kTime, "transactiondate", false},
    {kDetails, "details", false},           {kDetails, "description", false},
    {kStatus, "transactionstatus", false},  {kStatus, "status", false},
    {kPaidIn, "paidin", true},              {kPaidIn, "moneyin", true},
    {kWithdrawn, "withdrawn", true},        {kWithdrawn, "withdrawal", true},
    {kWithdrawn, "paidout", true},          {kOtherParty, "otherpartyinfo", false},
    {kOtherParty, "otherparty", false},
};

// The place of each field in a header record; false when it is not the
// header (the receipt, time and paid in columns are all needed).
bool FindColumns(const std::vector<std::string>& cells, int (&place)[kFieldCount]) {
  // -1 marks a field with no column, and `cell` in the reader turns that into an empty value.
  for (int& p : place) p = -1;
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string key = HeaderKey(cells[i]);
    for (const THeading& h : kHeadings) {
      // Each cell takes the first heading that matches a field not yet placed. With two "Receipt"
      // columns the leftmost one is used, and a prefix heading such as "paidin" also matches
      // "paidinkes".
      const bool hit = h.prefix ? StartsWith(key, h.key) : key == h.key;
      if (hit && place[h.field] < 0) {
        place[h.field] = static_cast<int>(i);
        break;
      }
    }
  }
  return place[kReceipt] >= 0 && place[kTime] >= 0 && place[kPaidIn] >= 0;
}

// "1,250.00", "KES 1 250", "" (none), "-" (none); false when not money.
bool ReadAmount(std::string_view cell, double& out) {
  std::string digits;
  // "KES 1,250.50" becomes "1,250.50" and then "1250.50", which reads as 1250.5. A unit is removed
  // only when no letter follows it, so "KSHS 200" is not cut to "S 200" by "KSH"; the "KSHS" pass
  // removes it.
  std::string text = AsciiUpper(Trim(cell));
  for (const char* unit : {"KES", "KSH", "KSHS"})
    if (StartsWith(text, unit) && text.size() > std::string_view(unit).size() &&
        !std::isalpha(static_cast<unsigned char>(text[std::string_view(unit).size()])))
      text = Trim(std::string_view(text).substr(std::string_view(unit).size()));
  for (char ch : text)
    if (ch != ',' && ch != ' ') digits += ch;
  // A blank or dash cell reads as 0, so a missing withdrawn column or an empty paid-in cell never
  // refuses a row.
  if (digits.empty() || digits == "-") {
    out = 0;
    return true;
  }
  for (char ch : digits)
    if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-') return false;
  double v = 0;
  if (!ParseDouble(digits, v) || !std::isfinite(v) || std::fabs(v) > kMaxAmount) return false;
  // Rounds to cents: 10.005 is multiplied to about 1000.5, rounded, then divided back.
  out = std::round(v * 100) / 100;
  return true;
}

// Reads up to `max_digits` digits at `at`; false when there is none.
bool ReadNumber(std::string_view s, size_t& at, size_t max_digits, int& out) {
  size_t n = 0;
  out = 0;
  while (at < s.size() && n < max_digits && std::isdigit(static_cast<unsigned char>(s[at]))) {
    out = out * 10 + (s[at] - '0');
    ++at;
    ++n;
  }
  return n > 0;
}

// Moves past one character only when it is one of `allowed`.
bool ReadChar(std::string_view s, size_t& at, std::string_view allowed) {
  if (at >= s.size() || allowed.find(s[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` must be 1 to 12 because it indexes the table; ReadStamp checks the month before it
  // calls this.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "2026-12-14 09:31:05", "2026-12-14T09:31", "14/12/2026 9:31:05" or
// "14-12-2026 09:31", as "yyyy-mm-dd hh:nn:ss".
bool ReadStamp(std::string_view cell, std::string& out) {
  const std::string text = Trim(cell);
  const std::string_view s = text;
  size_t at = 0;
  int a = 0, b = 0, c = 0, hour = 0, minute = 0, second = 0;
  int year = 0, month = 0, day = 0;
  const size_t first_start = at;
  // A first number of four digits means year first. "14/12/2026 9:31:05" gives a=14, b=12, c=2026,
  // so it is read as day 14, month 12, year 2026.
  if (!ReadNumber(s, at, 4, a)) return false;
  const bool year_first = at - first_start == 4;
  if (!ReadChar(s, at, year_first ? "-/" : "/-.") || !ReadNumber(s, at, 2, b) || !ReadChar(s, at, "-/.") ||
      !ReadNumber(s, at, 4, c))
    return false;
  if (year_first) {
    year = a, month = b, day = c;
  } else {
    day = a, month = b, year = c;
  }
  // The date must be followed by a space or a T, and any further spaces are skipped before the
  // hour.
  if (!ReadChar(s, at, " T")) return false;
  while (at < s.size() && s[at] == ' ') ++at;
  if (!ReadNumber(s, at, 2, hour) || !ReadChar(s, at, ":") || !ReadNumber(s, at, 2, minute)) return false;
  // Seconds are optional; a colon followed by no digits is refused.
  if (at < s.size() && s[at] == ':' && !(++at, ReadNumber(s, at, 2, second))) return false;
  // Trailing text such as a zone or " PM" makes the stamp unreadable.
  if (at != s.size()) return false;
  // The short circuit makes sure the month is in range before DaysInMonth indexes its table.
  if (year < 2000 || year > 2999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return false;
  char buf[32];
  // The fixed zero-padded form makes stamps compare correctly as plain text, and it is the form
  // StampSeconds expects.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  out = buf;
  return true;
}

bool IsReceiptCode(const std::string& code) {
  // The caller upper-cases the code first, so lower-case receipts also pass this check.
  if (code.size() != 10) return false;
  for (unsigned char ch : code)
    if (!std::isdigit(ch) && !std::isupper(ch)) return false;
  return true;
}

std::string Kept(std::string_view cell) {
  std::string t = Trim(cell);
  if (t.size() > kKeptTextChars) t.resize(kKeptTextChars);
  return t;
}

// Cells shown in an error: short and on one line.
std::string Shown(std::string_view cell) {
  std::string t;
  // Control characters such as line breaks inside a quoted value become spaces, and only the first
  // 40 bytes are shown.
  for (char ch : Trim(cell).substr(0, 40)) t += static_cast<unsigned char>(ch) < 32 ? ' ' : ch;
  return "\"" + t + "\"";
}

bool IsBlank(const TRecord& r) {
  for (const std::string& cell : r.cells)
    if (!Trim(cell).empty()) return false;
  return true;
}

// Rows and the skipped count are cleared, so a refused file leaves only the error. Returning false
// lets callers `return Refuse(...)` directly.
bool Refuse(TMpesaStatementRead& out, int32_t line, const std::string& what) {
  out.rows.clear();
  out.skipped = 0;
  out.error_line = line;
  out.error = "Line " + std::to_string(line) + ": " + what + ".";
  return false;
}

}  // namespace

bool ReadMpesaStatement(std::string_view text, TMpesaStatementRead& out) {
  // Resets anything left from a previous read.
  out = TMpesaStatementRead{};
  TCsvCursor cursor(text);
  TRecord record;
  std::string error;
  int place[kFieldCount];
  bool header_found = false;
  // One past the highest column place, so indexing `cells` through `place` below stays in range.
  int needed = 0;  // values a row must have: up to the last column read
  size_t rows_seen = 0;
  while (cursor.Next(record, error)) {
    if (!error.empty()) return Refuse(out, record.line, error);
    if (IsBlank(record)) continue;
    if (!header_found) {
      header_found = FindColumns(record.cells, place);
      for (int p : place) needed = std::max(needed, p + 1);
      continue;
    }
    // Skipped rows count toward the limit too.
    if (++rows_seen > kMaxStatementLines)
      return Refuse(out, record.line, "a statement can have at most " + std::to_string(kMaxStatementLines) + " rows");
    const std::vector<std::string>& cells = record.cells;
    if (static_cast<int>(cells.size()) < needed)
      return Refuse(out, record.line,
                    "it has " + std::to_string(cells.size()) + " values where the header has " +
                        std::to_string(needed) + " columns");
    auto cell = [&](TField f) -> std::string_view {
      return place[f] < 0 ? std::string_view() : std::string_view(cells[place[f]]);
    };
    double paid_in = 0, withdrawn = 0;
    if (!ReadAmount(cell(kPaidIn), paid_in))
      return Refuse(out, record.line, "the amount paid in " + Shown(cell(kPaidIn)) + " is not a number");
    if (!ReadAmount(cell(kWithdrawn), withdrawn))
      return Refuse(out, record.line, "the amount withdrawn " + Shown(cell(kWithdrawn)) + " is not a number");
    const std::string status = AsciiLower(Trim(cell(kStatus)));
    // Without a status column every row is treated as completed. Withdrawals and rows with nothing
    // paid in are counted as skipped, not refused.
    if ((place[kStatus] >= 0 && status != "completed") || paid_in <= 0 || withdrawn != 0) {
      ++out.skipped;
      continue;
    }
    // The row is added before the receipt and time are checked, but a refusal clears `rows`
    // anyway.
    TMpesaStatementRow& row = out.rows.emplace_back();
    row.line = record.line;
    row.receipt = AsciiUpper(Trim(cell(kReceipt)));
    if (!IsReceiptCode(row.receipt))
      return Refuse(out, record.line,
                    "the receipt number " + Shown(cell(kReceipt)) + " is not an M-Pesa code of 10 letters and digits");
    if (!ReadStamp(cell(kTime), row.completed_at))
      return Refuse(out, record.line,
                    "the completion time " + Shown(cell(kTime)) + " is not a date and time such as 2026-12-14 09:31:05");
    row.amount = paid_in;
    row.details = Kept(cell(kDetails));
    row.other_party = Kept(cell(kOtherParty));
  }
  if (!header_found)
    return Refuse(out, 1,
                  "no header line names the receipt number, the completion time and the amount paid in; is this an "
                  "M-Pesa statement saved as CSV");
  return true;
}

bool StampSeconds(std::string_view stamp, int64_t& seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (stamp.size() < 19) return false;
  // Only the first 19 characters are read, the length of the form ReadStamp writes.
  const std::string text(stamp.substr(0, 19));
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  // Days from a fixed day by the civil calendar (Howard Hinnant's method).
  y -= mo <= 2;
  // The year is shifted so March is the first month and the leap day ends the year. For 2000-03-01
  // this gives era 5, yoe 0 and doy 0, so days is 730485, counted from a March 1 of year 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe;
  // Seconds go up from there, so subtracting two results gives the seconds between two stamps.
  seconds = days * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

}  // namespace tovani
