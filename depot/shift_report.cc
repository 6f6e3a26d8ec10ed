/*
 * Lays a shift's figures out as one JSON document. The shift row's own fields come first, then the
 * per-method objects, the M-Pesa still to follow and the running totals. A corrections object
 * follows only when there were any. ShiftReportText serialises the same document with
 * WriteJsonSpaced, and that is the text CloseShift stores as the Z report. HideExpected works on a
 * document already built and removes the expected side, so a blind count sees only what it
 * entered.
 */
#include "depot/shift_report.h"

#include "depot/vocabulary.h"

namespace tovani {

TJson ShiftReportJson(const TShiftFigures& f) {
  const TShiftRecord& s = f.shift;
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["shift_id"] = s.id;
  doc["status"] = s.status;
  doc["z_no"] = s.z_no;
  doc["workstation"] = s.workstation;
  doc["opened_by"] = s.opened_by;
  doc["opened_at"] = s.opened_at;
  doc["closed_by"] = s.closed_by;
  doc["closed_at"] = s.closed_at;
  doc["supervisor"] = s.supervisor;
  doc["opening_float"] = s.opening_float;
  doc["expected_float"] = s.expected_float;
  // Opening float less what the last close left: 1000.00 opened against 950.00 expected gives
  // 50.00. The result is rounded so a binary floating-point remainder does not show.
  doc["float_difference"] = RoundMoney(s.opening_float - s.expected_float);
  TJson expected = TJson::object(), counted = TJson::object(), difference = TJson::object();
  for (const TShiftMethodLine& line : f.methods) {
    expected[line.payment_method] = line.expected;
    // Every method has an expected amount. Counted and difference appear only for lines with
    // counted_given set, which ComputeFigures sets only for a closed shift and CloseShift sets on
    // the lines it counts.
    if (!line.counted_given) continue;
    counted[line.payment_method] = line.counted;
    difference[line.payment_method] = line.difference;
  }
  doc["expected"] = std::move(expected);
  doc["counted"] = std::move(counted);
  doc["difference"] = std::move(difference);
  TJson to_follow = TJson::object();
  to_follow["count"] = f.mpesa_to_follow_count;
  to_follow["total"] = f.mpesa_to_follow_total;
  to_follow["sale_refs"] = f.mpesa_to_follow_refs;
  doc["mpesa_to_follow"] = std::move(to_follow);
  doc["sales_count"] = f.sales_count;
  doc["sales_total"] = f.sales_total;
  doc["items_sold"] = f.items_sold;
  doc["cash_sales"] = f.cash_sales;
  doc["change_given"] = f.change_given;
  doc["cash_in"] = f.cash_in;
  doc["cash_out"] = f.cash_out;
  doc["mpesa_late"] = f.mpesa_late;
  doc["deposits_taken"] = f.deposits_taken;
  doc["deposits_released"] = f.deposits_released;
  doc["deposits_paid"] = f.deposits_paid;
  doc["deposits_paid_back"] = f.deposits_paid_back;
  doc["rider_cash"] = f.rider_cash;
  doc["cash_left"] = s.cash_left;
  // Only a shift that had corrections shows them, so every report of a
  // depot without any reads as it always did.
  if (f.corrections_count > 0) {
    TJson corrections = TJson::object();
    corrections["count"] = f.corrections_count;
    corrections["total"] = f.corrections_total;
    corrections["cash_refunded"] = f.corrections_cash;
    corrections["mpesa_refunded"] = f.corrections_mpesa;
    corrections["refunds_to_follow"] = f.corrections_to_follow;
    doc["corrections"] = std::move(corrections);
  }
  return doc;
}

std::string ShiftReportText(const TShiftFigures& f) { return WriteJsonSpaced(ShiftReportJson(f)); }

void HideExpected(TJson& report) {
  for (const char* name : {"expected", "difference", "expected_float", "float_difference"}) report.erase(name);
}

}  // namespace tovani
