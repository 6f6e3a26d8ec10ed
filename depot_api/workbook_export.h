// The .xlsx workbook of a report's export table: the depot's name and the
// period at the top, a header row held in place, numbers, dates and money as
// a spreadsheet keeps them, and a totals row of formulas. Written row by row
// to a file beside the database (the writer holds one row at a time), then
// handed out in pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "depot/gas_water_db.h"

namespace tovani {

class TWorkbookFile {
 public:
  // How much Next appends at most.
  static constexpr size_t kPieceBytes = 64u << 10;

  // Writes the workbook of `kind` (a report kind word, as the exports take
  // it) from `db`, which should be inside a read transaction so the rows
  // and the totals agree. The file is made in the database's folder and
  // removed from it at once: it lives only as long as this object. Raises
  // TDbError when the rows cannot be read, std::runtime_error when the
  // workbook cannot be written.
  TWorkbookFile(TGasWaterDB& db, std::string_view kind, std::string_view from, std::string_view to);
  ~TWorkbookFile();
  TWorkbookFile(const TWorkbookFile&) = delete;
  TWorkbookFile& operator=(const TWorkbookFile&) = delete;

  // Appends the next piece to `out`; false once the last has been appended.
  // Raises std::runtime_error on a read failure.
  bool Next(std::string& out);
  // The rest of the workbook in one text.
  std::string ReadAll();

  uint64_t Size() const { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace tovani
