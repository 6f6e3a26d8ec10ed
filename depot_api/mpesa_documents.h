// The documents of the M-Pesa reconciliation routes: the lists of a
// period, the codes of a period and what a statement import came to.
#pragma once

#include <vector>

#include "base/json.h"
#include "depot/requests.h"

namespace tovani {

// One item: "receipt", "amount", "time", "source", and where there is a
// sale "sale_ref", "order_nos", "sale_time", "sale_amount", "sale_code",
// "payment_status"; "other_party" for a statement line; "action"
// ("settle" or "fix_code") for an offer; "reason" and "explained_by" for
// an explained item.
TJson MpesaItemJson(const TMpesaItem& item);

// "ok", "from", "to", "matched", "unrecorded", "missing", "suggested",
// "explained", and "totals" (each list's count and amount).
TJson MpesaReconciliationJson(const TMpesaReconciliation& r, const std::string& from, const std::string& to);

// "ok", "imported", "duplicates", "skipped".
TJson MpesaImportJson(const TMpesaImportResult& r);

}  // namespace tovani
