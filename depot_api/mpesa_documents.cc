/*
 * Turns M-Pesa reconciliation results into JSON documents. MpesaReconciliationJson writes each of
 * its five lists item by item through MpesaItemJson and totals each list. MpesaImportJson reports
 * the counts of an import.
 */
#include "depot_api/mpesa_documents.h"

#include <cmath>

namespace tovani {

TJson MpesaItemJson(const TMpesaItem& item) {
  TJson doc;
  doc["receipt"] = item.receipt;
  doc["amount"] = item.amount;
  doc["time"] = item.time;
  doc["source"] = item.source;
  // A non-empty sale_ref is the only sign of a linked sale, and it gates all six sale members
  // together.
  if (!item.sale_ref.empty()) {
    doc["sale_ref"] = item.sale_ref;
    doc["order_nos"] = item.order_nos;
    doc["sale_time"] = item.sale_time;
    doc["sale_amount"] = item.sale_amount;
    doc["sale_code"] = item.sale_code;
    doc["payment_status"] = item.payment_status;
  }
  if (!item.other_party.empty()) doc["other_party"] = item.other_party;
  if (!item.action.empty()) doc["action"] = item.action;
  if (!item.reason.empty()) {
    doc["reason"] = item.reason;
    doc["explained_by"] = item.explained_by;
  }
  return doc;
}

TJson MpesaReconciliationJson(const TMpesaReconciliation& r, const std::string& from, const std::string& to) {
  TJson doc;
  doc["ok"] = true;
  doc["from"] = from;
  doc["to"] = to;
  TJson totals = TJson::object();
  const std::pair<const char*, const std::vector<TMpesaItem>*> lists[] = {
      {"matched", &r.matched}, {"unrecorded", &r.unrecorded}, {"missing", &r.missing},
      {"suggested", &r.suggested}, {"explained", &r.explained}};
  for (const auto& [name, items] : lists) {
    TJson list = TJson::array();
    int64_t cents = 0;
    for (const TMpesaItem& item : *items) {
      list.push_back(MpesaItemJson(item));
      // Each amount is rounded to whole cents before it is summed, so floating errors do not build
      // up: 0.10 and 0.20 make 30 cents, shown as 0.3.
      cents += std::llround(item.amount * 100);
    }
    totals[name] = {{"count", items->size()}, {"amount", static_cast<double>(cents) / 100}};
    doc[name] = std::move(list);
  }
  doc["totals"] = std::move(totals);
  return doc;
}

TJson MpesaImportJson(const TMpesaImportResult& r) {
  TJson doc;
  doc["ok"] = true;
  doc["imported"] = r.imported;
  doc["duplicates"] = r.duplicates;
  doc["skipped"] = r.skipped;
  return doc;
}

}  // namespace tovani
