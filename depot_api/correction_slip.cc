/*
 * Renders a correction (a void or a return) as a plain-text slip and as an HTML slip, and stamps
 * an already rendered sale slip with one mark per correction. The shared details (kind, refund
 * method and code, reason, staff, supervisor, time) are always read from a correction's first
 * record, so all of its rows are expected to agree on them. Reversed amounts are shown negated, as
 * money going back. Text output is built from TReceiptFormatter's width-bound helpers and joined
 * with CRLF, and HTML output passes stored texts through HtmlEscape.
 */
#include "depot_api/correction_slip.h"

#include <map>

#include "base/text.h"
#include "depot/vocabulary.h"
#include "depot_api/receipt_formatter.h"

namespace tovani {

namespace {

using F = TReceiptFormatter;

// FormatMoney falls back to KES when the settings' currency is blank.
std::string Money(double amount, const TDepotSettings& s) { return FormatMoney(amount, s.currency); }

// Any method other than cash, mpesa or to_follow, including none and unknown values, reads as
// nothing to pay back.
std::string RefundLabel(const std::string& method) {
  if (method == kRefundCash) return "Cash paid back";
  if (method == kRefundMpesa) return "M-Pesa reversal";
  if (method == kRefundToFollow) return "Refund to follow";
  return "Nothing to pay back";
}

// "VOID" or "RETURNED": what the slip of a corrected line is stamped with.
std::string Word(const std::string& kind) { return kind == kCorrectionVoid ? "VOID" : "RETURNED"; }

// The free text is added only when it has non-blank content, and then untrimmed; e.g. wrong_qty
// with "2 not 3" gives "Wrong quantity: 2 not 3".
std::string ReasonLine(const TCorrectionRecord& c) {
  std::string reason = ReasonLabel(c.reason_code);
  if (!Trim(c.reason_text).empty()) reason += ": " + c.reason_text;
  return reason;
}

// Each line gets a CRLF, then every trailing byte at or below a space is dropped, so the result
// never ends in a line break or blank.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

// One entry per correction, in the order made: its lines share the kind,
// the reason and the stamp.
std::map<int32_t, std::vector<const TCorrectionRecord*>> ByCorrection(const std::vector<TCorrectionRecord>& rows) {
  // The map orders groups by ascending correction_id, while rows inside a group keep their input
  // order; the pointers point into rows, so rows must outlive the result.
  std::map<int32_t, std::vector<const TCorrectionRecord*>> out;
  for (const TCorrectionRecord& c : rows) out[c.correction_id].push_back(&c);
  return out;
}

}  // namespace

// An unknown code is returned unchanged, so it still prints as something readable.
std::string ReasonLabel(const std::string& reason_code) {
  static const std::map<std::string, std::string> kLabels = {
      {"wrong_item", "Wrong item"},         {"wrong_qty", "Wrong quantity"}, {"wrong_price", "Wrong price"},
      {"customer_returned", "Customer returned"}, {"duplicate", "Duplicate entry"}, {"other", "Other"}};
  auto it = kLabels.find(reason_code);
  return it == kLabels.end() ? reason_code : it->second;
}

// Returns an empty slip for a correction without lines, since the header fields all come from the
// first line.
std::string CorrectionSlipText(const TCorrectionResult& c, const TDepotSettings& s) {
  if (c.lines.empty()) return "";
  const TCorrectionRecord& head = c.lines.front();
  std::vector<std::string> lines;
  auto kv = [&](std::string_view label, std::string_view value) { lines.push_back(F::LabelValueLine(label, value)); };
  F::AddWrapped(lines, AsciiUpper(s.depot_name), true);
  F::AddWrapped(lines, s.branch_name, true);
  lines.push_back(std::string(F::kSlipWidth, '='));
  lines.push_back(F::CenterLine(head.kind == kCorrectionVoid ? "*** VOID ***" : "*** RETURN ***"));
  lines.push_back(std::string(F::kSlipWidth, '-'));
  kv("Correction No:", std::to_string(c.correction_id));
  kv("Sale Ref:", head.sale_ref);
  // Keeps the first 16 characters of the stored timestamp; a shorter stamp is kept whole.
  kv("Date/Time:", head.created_at.substr(0, 16));
  // The customer name is taken from the sale's first order only.
  if (!c.sale.orders.empty()) kv("Customer:", c.sale.orders.front().customer_name);
  for (const TCorrectionRecord& line : c.lines) {
    std::string name;
    // The last order with a matching id wins, and a line whose order is not in the sale prints its
    // order number with a blank name.
    for (const TDeliveryRecord& d : c.sale.orders)
      if (d.id == line.order_id) name = d.cylinder_name;
    lines.push_back(std::string(F::kSlipWidth, '-'));
    F::AddWrapped(lines, line.order_no + " " + name, false);
    kv("Qty Reversed:", std::to_string(line.qty));
    // Negating makes the reversal print with a minus sign; an amount that shows as 0.00 prints
    // unsigned, per FormatMoney.
    kv("Amount:", Money(-line.amount, s));
  }
  lines.push_back(std::string(F::kSlipWidth, '='));
  // The total is c.amount as given, not a sum of the lines printed above.
  kv("TOTAL REVERSED:", Money(-c.amount, s));
  lines.push_back(std::string(F::kSlipWidth, '='));
  kv("Refund:", RefundLabel(head.refund_method));
  // The reversal code line appears only when a reference was stored.
  if (!head.refund_ref.empty()) kv("Reversal Code:", head.refund_ref);
  F::AddWrapped(lines, "Reason: " + ReasonLine(head), false);
  kv("By:", head.staff_name);
  if (!head.supervisor.empty()) kv("Approved by:", head.supervisor);
  lines.push_back(std::string(F::kSlipWidth, '-'));
  lines.push_back(F::CenterLine("Customer signature: ____________"));
  return JoinLines(lines);
}

// Same content as the text slip in an 80mm-wide block with inline styles; full_page wraps it in a
// standalone printable document, otherwise the fragment is returned for embedding.
std::string CorrectionSlipHtml(const TCorrectionResult& c, const TDepotSettings& s, bool full_page) {
  if (c.lines.empty()) return "";
  const TCorrectionRecord& head = c.lines.front();
  auto e = [](std::string_view text) { return F::HtmlEscape(text); };
  // kv inserts value_html as it stands, so every stored text is passed through e before reaching
  // it.
  auto kv = [](std::string_view label, const std::string& value_html) {
    return "<div style=\"display:flex;justify-content:space-between;gap:8px;padding:2px 0\"><span>" +
           std::string(label) + "</span><strong>" + value_html + "</strong></div>";
  };
  std::string h =
      "<div class=\"gw-correction-slip\" style=\"width:100%;max-width:80mm;margin:0 auto;padding:12px;"
      "background:#fff;color:#0f172a;border:1px dashed #94a3b8;font-family:system-ui,Arial,sans-serif;"
      "font-size:12px;box-sizing:border-box\">";
  h += "<div style=\"text-align:center;border-bottom:2px solid #b91c1c;padding-bottom:8px;margin-bottom:8px\">";
  h += "<div style=\"font-weight:900;font-size:15px\">" + e(s.depot_name) + "</div>";
  h += "<div>" + e(s.branch_name) + "</div>";
  h += "<div style=\"margin-top:6px;font-weight:900;font-size:16px;color:#b91c1c;letter-spacing:1px\">" +
       std::string(head.kind == kCorrectionVoid ? "VOID" : "RETURN") + "</div></div>";
  h += kv("Correction No:", std::to_string(c.correction_id));
  h += kv("Sale Ref:", e(head.sale_ref));
  h += kv("Date / Time:", e(head.created_at.substr(0, 16)));
  if (!c.sale.orders.empty()) h += kv("Customer:", e(c.sale.orders.front().customer_name));
  for (const TCorrectionRecord& line : c.lines) {
    std::string name;
    for (const TDeliveryRecord& d : c.sale.orders)
      if (d.id == line.order_id) name = d.cylinder_name;
    h += "<div style=\"border-top:1px dashed #cbd5e1;margin-top:6px;padding-top:6px\">";
    h += "<div style=\"font-weight:800\">" + e(line.order_no + " " + name) + "</div>";
    h += kv("Qty reversed:", std::to_string(line.qty));
    h += kv("Amount:", e(Money(-line.amount, s)));
    h += "</div>";
  }
  h += "<div style=\"border-top:2px solid #0f172a;margin-top:8px;padding-top:6px\">";
  h += kv("TOTAL REVERSED", e(Money(-c.amount, s)));
  h += kv("Refund:", e(RefundLabel(head.refund_method)));
  if (!head.refund_ref.empty()) h += kv("Reversal code:", e(head.refund_ref));
  h += kv("Reason:", e(ReasonLine(head)));
  h += kv("By:", e(head.staff_name));
  if (!head.supervisor.empty()) h += kv("Approved by:", e(head.supervisor));
  h += "</div></div>";
  if (!full_page) return h;
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Correction " +
         std::to_string(c.correction_id) + "</title><style>@media print{body{margin:0}}</style></head><body>" + h +
         "</body></html>";
}

// Returns the slip unchanged without corrections; otherwise the stamp blocks, each closed by a '='
// rule, are put above the slip and the CRLF ends the last rule.
std::string MarkCorrectedText(const std::string& slip, const std::vector<TCorrectionRecord>& corrections,
                              const TDepotSettings& s) {
  if (corrections.empty()) return slip;
  std::vector<std::string> lines;
  for (const auto& [id, rows] : ByCorrection(corrections)) {
    const TCorrectionRecord& head = *rows.front();
    double amount = 0;
    // The rows are summed in double and rounded to cents once, so e.g. 0.1 + 0.2 prints as 0.30.
    for (const TCorrectionRecord* r : rows) amount += r->amount;
    lines.push_back(F::CenterLine("*** " + Word(head.kind) + " ***"));
    for (const TCorrectionRecord* r : rows) lines.push_back(F::LabelValueLine(r->order_no, std::to_string(r->qty) + " unit(s)"));
    lines.push_back(F::LabelValueLine("Reversed:", Money(-RoundMoney(amount), s)));
    F::AddWrapped(lines, "Reason: " + ReasonLine(head), false);
    lines.push_back(F::LabelValueLine("On:", head.created_at.substr(0, 16)));
    lines.push_back(std::string(F::kSlipWidth, '='));
  }
  return JoinLines(lines) + "\r\n" + slip;
}

std::string MarkCorrectedHtml(const std::string& slip, const std::vector<TCorrectionRecord>& corrections,
                              const TDepotSettings& s) {
  if (corrections.empty()) return slip;
  auto e = [](std::string_view text) { return F::HtmlEscape(text); };
  std::string mark;
  for (const auto& [id, rows] : ByCorrection(corrections)) {
    const TCorrectionRecord& head = *rows.front();
    double amount = 0;
    std::string orders;
    for (const TCorrectionRecord* r : rows) {
      amount += r->amount;
      if (!orders.empty()) orders += ", ";
      // Builds e.g. "A x2, B x1" for two rows of one correction.
      orders += r->order_no + " x" + std::to_string(r->qty);
    }
    mark += "<div class=\"gw-slip-corrected\" style=\"border:2px solid #b91c1c;color:#b91c1c;border-radius:8px;"
            "padding:6px 8px;margin-bottom:8px;text-align:center\"><div style=\"font-weight:900;font-size:16px;"
            "letter-spacing:1px\">" +
            Word(head.kind) + "</div><div>" + e(orders) + " &bull; " + e(Money(-RoundMoney(amount), s)) +
            "</div><div>Reason: " + e(ReasonLine(head)) + "</div><div>" + e(head.created_at.substr(0, 16)) +
            "</div></div>";
  }
  // The stamps go just inside the first exact opening of the sale slip's box so they render within
  // it; a slip without that opening gets them in front.
  static const std::string kOpen = "<div class=\"gw-slip\">";
  const size_t at = slip.find(kOpen);
  if (at == std::string::npos) return mark + slip;
  std::string out = slip;
  // at + kOpen.size() points just past the opening tag; with the tag at 0 the marks go in at index
  // 21.
  out.insert(at + kOpen.size(), mark);
  return out;
}

}  // namespace tovani
