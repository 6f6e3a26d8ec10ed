// The reader of an M-Pesa statement file: the CSV the business portal
// exports, the statement sent by e-mail, or either opened in a spreadsheet
// and saved again as CSV. Columns are found by their header names, so the
// order and the extra columns of each source do not matter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovani {

// How far apart a sale and a payment of the same amount may be for the
// reconciliation to offer one for the other.
inline constexpr int kMpesaSuggestMinutes = 120;

// A statement holds a month of a busy till many times over; more lines
// than this is not a statement.
inline constexpr size_t kMaxStatementLines = 200000;

// One completed payment into the till, as the file gives it.
struct TMpesaStatementRow {
  int32_t line = 0;          // the file's line the row starts on, from 1
  std::string receipt;       // upper case, 10 letters and digits
  std::string completed_at;  // "yyyy-mm-dd hh:nn:ss"
  double amount = 0;         // paid in, rounded to cents, above 0
  std::string details;
  std::string other_party;
};

struct TMpesaStatementRead {
  std::vector<TMpesaStatementRow> rows;
  int32_t skipped = 0;     // rows after the header that are not completed incoming payments
  int32_t error_line = 0;  // on a refusal: the line at fault
  std::string error;
};

// Reads the file: lines above the header are skipped; the header must name
// the receipt number, the completion time and the amount paid in (the
// status, details, withdrawn, balance and other party are read when there).
// Blank lines are skipped anywhere. Refuses the whole file, naming the line,
// when a row cannot be read: a quote left open, fewer values than the
// header's columns it uses, an amount or time that is not one, a receipt
// that is not an M-Pesa code.
bool ReadMpesaStatement(std::string_view text, TMpesaStatementRead& out);

// "yyyy-mm-dd hh:nn:ss" as seconds from a fixed day; false when the text is
// not one. For comparing two stamps, never for the clock.
bool StampSeconds(std::string_view stamp, int64_t& seconds);

}  // namespace tovani
