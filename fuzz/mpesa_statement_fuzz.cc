// Fuzzes the statement reader with whole files. Besides crashes and
// undefined behaviour it checks what the import relies on: a refusal names
// a line of the file and keeps no row; every row kept is a 10-character
// code in upper case, a valid stamp, an amount above 0 in whole cents, on
// a line of the file, in the file's order.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "depot/mpesa_statement.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "broken check: %s\n", what);
  std::abort();
}

int32_t LinesIn(std::string_view text) {
  int32_t lines = 1;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++lines;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tovani::TMpesaStatementRead read;
  const bool ok = tovani::ReadMpesaStatement(text, read);
  const int32_t lines = LinesIn(text);
  if (!ok) {
    if (read.error_line < 1 || read.error_line > lines) Fail("a refusal names a line outside the file");
    if (!read.rows.empty() || read.error.empty()) Fail("a refusal keeps rows or says nothing");
    return 0;
  }
  int32_t previous = 0;
  for (const tovani::TMpesaStatementRow& row : read.rows) {
    if (row.receipt.size() != 10) Fail("a receipt is not 10 characters");
    for (char ch : row.receipt)
      if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'))) Fail("a receipt holds other than A-Z and 0-9");
    int64_t seconds = 0;
    if (row.completed_at.size() != 19 || !tovani::StampSeconds(row.completed_at, seconds)) Fail("a bad stamp");
    if (!(row.amount > 0) || std::fabs(row.amount * 100 - std::round(row.amount * 100)) > 1e-6)
      Fail("an amount not above 0 in whole cents");
    if (row.line < 1 || row.line > lines || row.line <= previous) Fail("a row's line is outside the file or out of order");
    previous = row.line;
  }
  return 0;
}
