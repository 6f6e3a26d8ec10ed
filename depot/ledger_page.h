// One page of the empties ledger for the screens: searched by customer name
// or phone, in one of a fixed set of orders, with the totals of the whole
// ledger (ledger_page.cc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "depot/records.h"

namespace tovani {

class TGasWaterDB;

inline constexpr int64_t kLedgerPageMaxSize = 200;
inline constexpr int64_t kLedgerPageMaxPage = 1000000;
inline constexpr size_t kLedgerSearchMaxLength = 100;

struct TLedgerPageRequest {
  std::string search;     // part of a name or a phone; empty: every line
  std::string sort = "owed";
  int64_t page = 1;       // from 1
  int64_t size = 50;      // 1 to kLedgerPageMaxSize
};

struct TLedgerTotals {
  int64_t lines = 0;
  int64_t open_lines = 0;  // lines that still owe shells
  int64_t empties_owed = 0;
  double deposit_held = 0;  // rounded to cents
};

struct TLedgerPage {
  std::vector<TEmptiesLedgerRecord> rows;
  int64_t total_rows = 0;  // lines matching the search, over every page
  TLedgerTotals totals;    // of the whole ledger, whatever the search
};

// The sort keys a page may ask for, in the order the error lists them.
inline constexpr const char* kLedgerSortKeys[] = {"owed", "name", "phone", "deposit"};
bool IsLedgerSortKey(std::string_view key);

// Reads the page; the request must already be within the limits above and
// carry a known sort key (raises TDbError otherwise). `totals`: the whole
// ledger's totals when already read at this state of the file.
TLedgerPage ReadLedgerPage(TGasWaterDB& db, const TLedgerPageRequest& request,
                           const TLedgerTotals* totals = nullptr);

// The statements a page runs, for code that must run exactly the same ones
// (the screens benchmark times them raw): the whole ledger's totals, the
// page itself (with a search, each row also carries `matching`, the count
// of the search's lines) and, with a search, that count alone, for a page
// past the end. Parameters: :name and :phone (LedgerSearchPatterns), :size
// and :skip.
struct TLedgerPageQueries {
  std::string totals, page, count;
};
TLedgerPageQueries LedgerPageQueries(const TLedgerPageRequest& request);

// What :name and :phone are bound to for the search text.
struct TLedgerSearchPatterns {
  std::string name, phone;
};
TLedgerSearchPatterns LedgerSearchPatterns(std::string_view search);

}  // namespace tovani
