// The ledger page's query members and its answer.
#include "depot_api/ledger_document.h"

#include "base/json.h"
#include "base/text.h"
#include "depot/tables.h"
#include "http/http_server.h"

namespace tovani {
namespace {

// A whole number from `low` to `high` in the member `name`, or `fallback`
// when the member is missing or empty.
bool WholeParam(const THttpRequest& req, const char* name, int64_t low, int64_t high, int64_t fallback,
                int64_t& out, std::string& error) {
  // A member that is missing or all blanks takes the fallback. Anything else must parse and lie
  // from low to high inclusive, so "page=0" fails with "The page must be a whole number from 1 to
  // …".
  const std::string text = Trim(req.Param(name));
  if (text.empty()) {
    out = fallback;
    return true;
  }
  long long value = 0;
  if (!ParseInt(text, value) || value < low || value > high) {
    error = std::string("The ") + name + " must be a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + ".";
    return false;
  }
  out = value;
  return true;
}

}  // namespace

bool ReadLedgerPageRequest(const THttpRequest& req, TLedgerPageRequest& out, std::string& error) {
  // out is reset first, so every member that is not given keeps TLedgerPageRequest's default. The
  // checks stop at the first failure.
  out = TLedgerPageRequest{};
  out.search = Trim(req.Param("q"));
  // The search length is counted in bytes, after trimming.
  if (out.search.size() > kLedgerSearchMaxLength) {
    error = "The search is too long: type at most " + std::to_string(kLedgerSearchMaxLength) + " characters.";
    return false;
  }
  if (!WholeParam(req, "page", 1, kLedgerPageMaxPage, 1, out.page, error)) return false;
  if (!WholeParam(req, "size", 1, kLedgerPageMaxSize, 50, out.size, error)) return false;
  const std::string sort = Trim(req.Param("sort"));
  if (!sort.empty()) {
    if (!IsLedgerSortKey(sort)) {
      std::string keys;
      // The error lists every allowed key, in kLedgerSortKeys order, separated by commas.
      for (const char* key : kLedgerSortKeys) keys += std::string(keys.empty() ? "" : ", ") + key;
      error = "The ledger cannot be sorted that way: sort by one of " + keys + ".";
      return false;
    }
    out.sort = sort;
  }
  return true;
}

std::string LedgerRequestKey(const TLedgerPageRequest& request) {
  // For example, sort "name", page 2, size 50 and search "kib" give "name/2/50/kib".
  return request.sort + "/" + std::to_string(request.page) + "/" + std::to_string(request.size) + "/" +
         request.search;
}

std::string LedgerPageJson(const TLedgerPageRequest& request, const TLedgerPage& page) {
  std::string out;
  TJsonSpacedWriter w(out);
  w.BeginObject();
  w.Key("ok").Bool(true);
  w.Key("rows").BeginArray();
  for (TEmptiesLedgerRecord row : page.rows) {
    w.BeginObject();
    for (const TColumn& c : kLedgerTable.columns) {
      // Each column writes its name and whichever of text, integer or real its field holds,
      // checked in that order.
      const TFieldRef f = c.field(&row);
      w.Key(c.name);
      if (f.text) w.String(*f.text);
      else if (f.integer) w.Int(*f.integer);
      else w.Double(*f.real);
    }
    w.EndObject();
  }
  w.EndArray();
  w.Key("total_rows").Int(page.total_rows);
  // page, size, sort and q repeat the request as it was read, so the page can show what it asked
  // for.
  w.Key("page").Int(request.page);
  w.Key("size").Int(request.size);
  w.Key("sort").String(request.sort);
  w.Key("q").String(request.search);
  w.Key("totals").BeginObject();
  w.Key("lines").Int(page.totals.lines);
  w.Key("open_lines").Int(page.totals.open_lines);
  w.Key("empties_owed").Int(page.totals.empties_owed);
  w.Key("deposit_held").Double(page.totals.deposit_held);
  w.EndObject();
  w.EndObject();
  return out;
}

}  // namespace tovani
