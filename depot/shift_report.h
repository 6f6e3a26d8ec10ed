// A shift's figures as the report document that the shift routes answer
// and that a closed shift keeps as its Z report.
#pragma once

#include <string>

#include "base/json.h"
#include "depot/requests.h"

namespace tovani {

// The members, in this order: "ok", "shift_id", "status", "z_no",
// "workstation", "opened_by", "opened_at", "closed_by", "closed_at",
// "supervisor", "opening_float", "expected_float", "float_difference",
// "expected", "counted", "difference" (objects by payment method; counted
// and difference empty while open), "mpesa_to_follow" (count, total,
// sale_refs), "sales_count", "sales_total", "items_sold", "cash_sales",
// "change_given", "cash_in", "cash_out", "mpesa_late",
// "deposits_taken", "deposits_released", "deposits_paid",
// "deposits_paid_back", "rider_cash", "cash_left", and, only for a shift
// with corrections, "corrections" (count, total, cash_refunded,
// mpesa_refunded, refunds_to_follow): the sales figures stay as taken, the
// expected amounts are net of what was paid back.
TJson ShiftReportJson(const TShiftFigures& f);

// The same as text, as the close stores it and every later read answers it.
std::string ShiftReportText(const TShiftFigures& f);

// Leaves out what a blind count must not show while the shift is open:
// "expected", "difference", "expected_float" and "float_difference".
void HideExpected(TJson& report);

}  // namespace tovani
