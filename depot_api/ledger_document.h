// GET /api/ledger: the query members read into a page request, and the
// page written as its answer.
#pragma once

#include <string>

#include "depot/ledger_page.h"

namespace tovani {

struct THttpRequest;

// The whole ledger's totals as last read, with the change stamp of the file
// they were read at: paging and searching read them once per change.
struct TLedgerTotalsMemo {
  std::string stamp;
  TLedgerTotals totals;
};

// q, page, size and sort; false with the error to answer when one of them
// is not what a page may ask for.
bool ReadLedgerPageRequest(const THttpRequest& req, TLedgerPageRequest& out, std::string& error);

// The same request always gives the same text: what the page's tag is made of.
std::string LedgerRequestKey(const TLedgerPageRequest& request);

// {"ok":true,"rows":[...],"total_rows":...,"page":...,"size":...,"sort":...,
// "totals":{...}}, each row carrying every column of the ledger.
std::string LedgerPageJson(const TLedgerPageRequest& request, const TLedgerPage& page);

}  // namespace tovani
