// The delivery slip in its two forms (42-column text for receipt printers,
// HTML for the browser), for one order or a whole sale, and the small text
// pieces they share.
#include <algorithm>
#include <string>
#include <vector>

#include "depot/vocabulary.h"
#include "depot_api/receipt_formatter.h"
#include "base/text.h"

namespace tovani {

namespace {

// Every line built here for the text slip is cut to at most this many bytes, and the rule lines
// are exactly this long.
constexpr size_t kWidth = TReceiptFormatter::kSlipWidth;
// A wrapped line never breaks at a blank before this column (1-based).
constexpr size_t kMinBreak = 13;

// Widths count bytes, but a cut never leaves half a UTF-8 character behind:
// it moves back to the start of the character that would be split.
size_t CutPoint(std::string_view s, size_t n) {
  // When `n` reaches the end of the string nothing needs cutting, so the whole length is returned.
  if (n >= s.size()) return s.size();
  size_t p = n;
  while (p > 0 && n - p < 3 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  // The walk only counts if it stopped on a lead byte (11xxxxxx). A plain ASCII byte here means
  // the continuation bytes were stray.
  bool at_lead = (static_cast<unsigned char>(s[p]) & 0xC0) == 0xC0;
  // Example: with "ab" followed by the two bytes of "é" and n = 3, s[3] is a continuation byte, so
  // p becomes 2, a lead byte, and the cut moves to 2. If p reaches 0, or p == n (the byte at n
  // already starts a character), the cut stays at n.
  return (p > 0 && p < n && at_lead) ? p : n;
}

// The longest prefix of at most `n` bytes that ends on a character boundary, by CutPoint.
std::string Head(std::string_view s, size_t n) { return std::string(s.substr(0, CutPoint(s, n))); }

// True for an empty value and for one that Trim reduces to nothing.
bool Blank(std::string_view s) { return Trim(s).empty(); }

// Full-width rule lines: dashes separate sections, and equals signs frame the header and the
// total.
std::string DashLine() { return std::string(kWidth, '-'); }
std::string EqualsLine() { return std::string(kWidth, '='); }

// Every amount on the slip goes through the depot's currency setting.
std::string Money(double amount, const TDepotSettings& s) { return FormatMoney(amount, s.currency); }

// Quantity times unit price, rounded by RoundMoney. For example, 3 × 850.00 gives 2550.00.
double ItemSubtotal(const TDeliveryRecord& d) { return RoundMoney(static_cast<double>(d.qty) * d.unit_price); }

std::string SlipCss(const std::string& brand) {
  const std::string b = TReceiptFormatter::HtmlEscape(brand);
  // The brand colour is escaped once and spliced into three rules: the header border, the pill
  // background and the total box border. The print rule drops the border and narrows the box to 80
  // mm.
  return "<style>"
         ".gw-slip{width:100%;max-width:320px;margin:0 auto;padding:16px 15px;background:#fff;"
         "color:#0f172a;border:1px dashed #94a3b8;border-radius:10px;"
         "font-family:Inter,'Segoe UI',system-ui,-apple-system,Roboto,Arial,sans-serif;"
         "font-size:12px;line-height:1.42;box-sizing:border-box}"
         ".gw-slip-hdr{text-align:center;border-bottom:2px solid " + b +
         ";padding-bottom:10px;margin-bottom:10px}"
         ".gw-slip-logo{display:flex;justify-content:center;margin-bottom:6px}"
         ".gw-slip-title{margin:0;font-size:15px;font-weight:900;letter-spacing:-0.2px}"
         ".gw-slip-sub{font-size:11px;color:#475569;margin-top:2px}"
         ".gw-slip-pill{display:inline-block;margin-top:7px;padding:3px 10px;border-radius:999px;"
         "background:" + b +
         ";color:#fff;font-weight:800;font-size:10px;letter-spacing:0.6px;text-transform:uppercase}"
         ".gw-slip-sec{border-bottom:1px dashed #cbd5e1;padding:7px 0;margin-bottom:4px}"
         ".gw-kv{display:flex;justify-content:space-between;gap:8px;padding:2px 0;font-size:11.5px}"
         ".gw-kv>span:first-child{color:#475569;font-weight:600}"
         ".gw-kv>span:last-child{color:#0f172a;font-weight:800;text-align:right}"
         ".gw-slip-item{background:#f0fdff;border:1px solid #a5f3fc;border-radius:8px;padding:9px 10px;"
         "margin:8px 0}"
         ".gw-slip-tot{background:#ecfeff;border:1.5px solid " + b +
         ";border-radius:8px;padding:9px 10px;margin:8px 0;display:flex;justify-content:space-between;"
         "align-items:center}"
         ".gw-slip-foot{text-align:center;margin-top:10px;padding-top:8px;border-top:1px dashed #cbd5e1;"
         "font-size:10.5px;color:#475569}"
         "@media print{body{margin:0;background:#fff}.gw-slip{border:none;max-width:80mm;padding:4mm}}"
         "</style>";
}

// One label/value row; `value_html` is already escaped or built from literals.
std::string KvRow(std::string_view label, const std::string& value_html) {
  // Neither the label nor the value is escaped here. Labels come from literals at every call, and
  // values are escaped or literal-built by the caller.
  return "    <div class=\"gw-kv\"><span>" + std::string(label) + "</span><span>" + value_html +
         "</span></div>";
}

// Built from literals only: the count is the one value inside it.
std::string EmptiesBadge(int owed) {
  // Shared inline style pieces. The two badges differ only in colours and wording.
  const std::string pill = "display:inline-block;padding:2px 8px;border-radius:999px;";
  const std::string font = ";font-weight:800;font-size:11px";
  // Amber badge when at least one empty is owed.
  if (owed >= 1)
    return "<span style=\"" + pill + "background:#fef3c7;color:#92400e" + font + "\">" + std::to_string(owed) +
           " Empty Owed</span>";
  // Zero, and any negative balance, shows the cyan settled badge.
  return "<span style=\"" + pill + "background:#cffafe;color:#0e7490" + font + "\">Settled / 0 Owed</span>";
}

// What a slip shows: one order of its own, or a sale of one or more order
// rows with its payment. The customer, delivery and stamp are the first
// row's (every row of a sale carries the same).
struct TSlipView {
  // A reference into the caller's record. The view must not outlive it.
  const TDeliveryRecord& head;
  // Pointers into the caller's records, in slip order. This is never empty as built by OrderView
  // and SaleView.
  std::vector<const TDeliveryRecord*> lines;
  const TSaleRecord* sale = nullptr;        // none: an order of its own
  const TSalePaymentRecord* pay = nullptr;  // with `sale`

  // Chooses the "Sale Ref" header and the sale's payment fields over the order's own.
  bool IsSale() const { return sale != nullptr; }
  // More than one line numbers the items, shows per-line subtotals and says "Orders:".
  bool Several() const { return lines.size() > 1; }
  // Each line subtotal is rounded, then the sum is rounded again. For example, 2550.00 + 300.00
  // gives 2850.00.
  double ItemsSubtotal() const {
    double sum = 0;
    for (const TDeliveryRecord* d : lines) sum += ItemSubtotal(*d);
    return RoundMoney(sum);
  }
  // Fee and total come from the sale row when there is one, otherwise from the lone order.
  double Fee() const { return sale ? sale->delivery_fee : head.delivery_fee; }
  double Total() const { return sale ? sale->total_amount : head.total_amount; }
  // A deposit paid in money with the sale: apart from the sale's total.
  double Deposit() const { return sale ? sale->deposit_paid : 0; }
  // For a sale, the reference comes from the payment row; for a lone order, from the order itself.
  const std::string& Code() const { return pay ? pay->mpesa_ref : head.mpesa_ref; }
  // Only a sale's payment can mark the code as pending; a lone order never shows "to follow".
  bool CodeToFollow() const { return pay && pay->mpesa_status == kMpesaToFollow; }
  // Cash tendered and change appear only for a sale paid by cash.
  bool ShowsTendered() const { return pay && pay->payment_method == kPayCash; }
  // The orders of a sale: "GW-2025-004" or "GW-2025-004 to 007".
  std::string OrderRange() const {
    // Safe to call `back()` because `lines` always holds at least one record.
    const std::string& last = lines.back()->order_no;
    if (!Several()) return last;
    // Keeps the part after the last dash of the last number. A number with no dash gives npos + 1
    // = 0, so the whole last number is shown.
    return lines.front()->order_no + " to " + last.substr(last.rfind('-') + 1);
  }
};

// A lone order: one line pointing at itself, with no sale and no payment.
TSlipView OrderView(const TDeliveryRecord& d) { return TSlipView{d, {&d}}; }

// An order stored before sales were recorded (no sale row) keeps its own slip.
TSlipView SaleView(const TSaleRecord& sale, const TSalePaymentRecord& pay, const std::vector<TDeliveryRecord>& orders) {
  // A non-positive sale id drops the sale and payment and shows only the first order; any other
  // orders are left off.
  if (sale.id <= 0) return OrderView(orders.front());
  // The first order supplies customer, delivery and stamp details for the whole sale.
  TSlipView v{orders.front(), {}, &sale, &pay};
  // Pointers into `orders`. That vector must stay unchanged while the view is in use.
  for (const TDeliveryRecord& d : orders) v.lines.push_back(&d);
  return v;
}

}  // namespace

// Falls back to a fixed teal when the setting is blank after trimming.
std::string SlipBrandColor(const TDepotSettings& s) {
  std::string c = Trim(s.brand_color);
  return c.empty() ? "#0891b2" : c;
}

// The owed count is worked out by EmptiesOwedBy from the sale type, quantity and empties returned.
int SlipEmptiesOwed(const TDeliveryRecord& d) { return EmptiesOwedBy(d.sale_type, d.qty, d.empties_returned); }

std::string TReceiptFormatter::HtmlEscape(std::string_view s) { return MarkupEscape(s); }

// An empty value never counts as a formula.
bool TReceiptFormatter::OpensAsFormula(std::string_view s) {
  return !s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@');
}

std::string TReceiptFormatter::SpreadsheetText(std::string_view s) {
  // A spreadsheet runs a cell beginning with these as a formula; the usual
  // leading apostrophe makes it plain text.
  // Built a character at a time: GCC 12 at -O3 reports a false -Wrestrict
  // for "'" + std::string and for assigning "'".
  std::string v;
  // One extra byte for a possible apostrophe.
  v.reserve(s.size() + 1);
  // For example, "-5" becomes "'-5" and "=SUM(A1)" becomes "'=SUM(A1)".
  if (OpensAsFormula(s)) v.push_back('\'');
  v.append(s);
  return v;
}

std::string TReceiptFormatter::CsvField(std::string_view s) {
  // Formula guarding comes first, so a leading apostrophe ends up inside any quotes.
  std::string v = SpreadsheetText(s);
  // Carriage returns and newlines become spaces, so each field stays on its record's line.
  std::replace(v.begin(), v.end(), '\r', ' ');
  std::replace(v.begin(), v.end(), '\n', ' ');
  // Quotes are added only when a comma or double quote is present. For example, `Ann "B", Ltd`
  // becomes `"Ann ""B"", Ltd"`.
  if (v.find_first_of(",\"") == std::string::npos) return v;
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
  // "\"" + std::string.
  std::string quoted = "\"";
  quoted += ReplaceAll(v, "\"", "\"\"");
  quoted += '"';
  return quoted;
}

std::string TReceiptFormatter::CenterLine(std::string_view s) {
  // Trims first, so the surrounding spaces in the input do not shift the centring.
  std::string t = Trim(s);
  // Text at or over the width is cut instead of centred.
  if (t.size() >= kWidth) return Head(t, kWidth);
  // Left padding is half the spare bytes, rounded down. No right padding is written.
  return std::string((kWidth - t.size()) / 2, ' ') + t;
}

std::string TReceiptFormatter::LabelValueLine(std::string_view label, std::string_view value) {
  // The value is capped at 22 bytes first, so it keeps its room ahead of the label.
  std::string v = Head(Trim(value), 22);
  // The label gets what is left after the value and one space, but never fewer than 4 bytes.
  size_t label_max = std::max<size_t>(kWidth - 1 - v.size(), 4);
  std::string l = Head(Trim(label), label_max);
  size_t used = l.size() + v.size();
  // The gap pushes the value flush to the right edge. For example, "Payment Mode:" (13) and "Cash"
  // (4) get kWidth − 17 spaces. When the two already fill the width, a single space is used.
  size_t gap = used < kWidth ? kWidth - used : 1;
  // The final cut keeps the line within the width even when the 4-byte label floor overshoots.
  return Head(l + std::string(gap, ' ') + v, kWidth);
}

void TReceiptFormatter::AddWrapped(std::vector<std::string>& lines, std::string_view s, bool centred) {
  // Centred pieces go through CenterLine; the others are only cut to width.
  auto add = [&](const std::string& line) { lines.push_back(centred ? CenterLine(line) : Head(line, kWidth)); };
  std::string t = Trim(s);
  while (t.size() > kWidth) {
    size_t p = 0;
    // Looks for the rightmost blank at a 1-based column from kWidth down to kMinBreak. The piece
    // then ends with that blank, which the trim below drops.
    for (size_t pos = kWidth; pos >= kMinBreak; --pos)
      if (t[pos - 1] == ' ') {
        p = pos;
        break;
      }
    // With no usable blank, the piece is cut hard at the width, backed off to a character start.
    // CutPoint never returns 0 here, so every pass shortens `t`.
    if (p == 0) p = CutPoint(t, kWidth);
    add(Trim(t.substr(0, p)));
    // The rest is trimmed, so the next line never starts with the blank it broke at.
    t = Trim(t.substr(p));
  }
  // Blank input adds no line at all, so an empty setting leaves no gap on the slip.
  if (!t.empty()) add(t);
}

namespace {

// The register's mark of line i, or none.
const TCylinderMark* MarkOf(const TSlipRegister& reg, size_t i) {
  // Marks pair with slip lines by index. An index past the end, or a mark with a non-positive
  // cylinder id, means that line has none.
  return i < reg.marks.size() && reg.marks[i].cylinder_id > 0 ? &reg.marks[i] : nullptr;
}

std::string SlipText(const TSlipView& v, const TDepotSettings& s, const TSlipRegister& reg = {}) {
  using F = TReceiptFormatter;
  const TDeliveryRecord& d = v.head;
  std::vector<std::string> lines;
  auto kv = [&](std::string_view label, std::string_view value) { lines.push_back(F::LabelValueLine(label, value)); };

  // The depot name is uppercased; the branch line is always added, while the phone, PIN and
  // licence lines appear only when filled.
  F::AddWrapped(lines, AsciiUpper(s.depot_name), true);
  F::AddWrapped(lines, s.branch_name, true);
  if (!Blank(s.phone)) F::AddWrapped(lines, "Tel: " + s.phone, true);
  if (!Blank(s.tax_pin)) F::AddWrapped(lines, "PIN: " + s.tax_pin, true);
  if (!Blank(reg.licence_no)) F::AddWrapped(lines, "Licence: " + reg.licence_no, true);
  lines.push_back(EqualsLine());
  lines.push_back(F::CenterLine("LPG & WATER DELIVERY / EXCHANGE SLIP"));
  lines.push_back(DashLine());
  // A sale shows its own reference above the order number or range.
  if (v.IsSale()) {
    kv("Sale Ref:", v.sale->sale_ref);
    kv(v.Several() ? "Orders:" : "Order No:", v.OrderRange());
  } else {
    kv("Order No:", d.order_no);
  }
  // The first 16 characters of the creation stamp. A shorter stamp is kept whole.
  kv("Date/Time:", d.created_at.substr(0, 16));
  kv("Status:", d.status);
  kv("Customer:", d.customer_name);
  if (!Blank(d.customer_phone)) kv("Phone:", d.customer_phone);
  // The address is wrapped because it can run past one line.
  F::AddWrapped(lines, "Estate: " + d.estate_address, false);
  kv("Rider:", d.rider_name);
  for (size_t i = 0; i < v.lines.size(); ++i) {
    const TDeliveryRecord& line = *v.lines[i];
    lines.push_back(DashLine());
    // Items are numbered only when a sale has several lines.
    F::AddWrapped(lines, v.Several() ? std::to_string(i + 1) + ". " + line.cylinder_name : line.cylinder_name, false);
    kv("Sale Type:", line.sale_type);
    kv("Qty x Unit:", std::to_string(line.qty) + " x " + Money(line.unit_price, s));
    kv("Empties Returned:", std::to_string(line.empties_returned));
    // Empties owed for this line's order alone.
    kv("Empties Owed (Order):", std::to_string(SlipEmptiesOwed(line)));
    if (const TCylinderMark* m = MarkOf(reg, i)) {
      if (!m->brand.empty()) kv("Brand:", m->brand);
      if (!m->serial.empty()) kv("Cylinder Serial:", m->serial);
      if (!m->seal_no.empty()) kv("Seal No:", m->seal_no);
    }
    // With a single line, this would equal the item subtotal below, so it is skipped.
    if (v.Several()) kv("Line Subtotal:", Money(ItemSubtotal(line), s));
  }
  lines.push_back(DashLine());
  kv("Item Subtotal:", Money(v.ItemsSubtotal(), s));
  kv("Delivery Fee:", Money(v.Fee(), s));
  lines.push_back(EqualsLine());
  kv("TOTAL PAYABLE:", Money(v.Total(), s));
  lines.push_back(EqualsLine());
  // The deposit block appears only for a sale with a positive deposit. The second figure adds the
  // deposit to the total.
  if (v.Deposit() > 0) {
    kv("Deposit (refundable):", Money(v.Deposit(), s));
    kv("Paid with Deposit:", Money(v.Total() + v.Deposit(), s));
    lines.push_back(DashLine());
  }
  // The payment mode is always the first order's, even for a sale.
  kv("Payment Mode:", d.payment_method);
  if (v.ShowsTendered()) {
    kv("Cash Tendered:", Money(v.pay->cash_tendered, s));
    kv("Change:", Money(v.pay->change_given, s));
  }
  // A known reference wins. Otherwise a pending code is noted, and otherwise no line is printed.
  if (!Blank(v.Code())) kv("M-Pesa Ref:", v.Code());
  else if (v.CodeToFollow()) kv("M-Pesa Ref:", "M-Pesa code to follow");
  // Printed when either number is set, so the other may show empty.
  if (!Blank(s.paybill_no) || !Blank(s.till_no))
    F::AddWrapped(lines, "Paybill: " + s.paybill_no + " | Till: " + s.till_no, true);
  lines.push_back(DashLine());
  F::AddWrapped(lines, s.receipt_footer, true);
  lines.push_back(F::CenterLine("*** VERIFY SEAL ON DELIVERY ***"));

  std::string text;
  // Each line ends in CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  // Printers feed on their own; the slip itself ends on its last character.
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

}  // namespace

std::string TReceiptFormatter::BuildSlipText(const TDeliveryRecord& d, const TDepotSettings& s,
                                             const TSlipRegister& reg) {
  // A lone order, with no sale or payment rows.
  return SlipText(OrderView(d), s, reg);
}

std::string TReceiptFormatter::BuildSaleSlipText(const TSaleRecord& sale, const TSalePaymentRecord& payment,
                                                 const std::vector<TDeliveryRecord>& orders, const TDepotSettings& s,
                                                 const TSlipRegister& reg) {
  // With no orders there is no head record, so no slip is built.
  if (orders.empty()) return "";
  return SlipText(SaleView(sale, payment, orders), s, reg);
}

namespace {

std::string SlipHtml(const TSlipView& v, const TDepotSettings& s, bool full_page, const TSlipRegister& reg = {}) {
  using F = TReceiptFormatter;
  const TDeliveryRecord& d = v.head;
  // Every settings and record value in the HTML passes through this escape.
  auto e = [](std::string_view text) { return F::HtmlEscape(text); };
  // Payment text is built and escaped once, then placed into its row as-is.
  std::string payment = e(d.payment_method);
  if (!Blank(v.Code())) payment += " (Ref: " + e(v.Code()) + ")";
  else if (v.CodeToFollow()) payment += " (M-Pesa code to follow)";

  // The style block comes first, ahead of the slip box.
  std::string h = SlipCss(SlipBrandColor(s));
  h += "<div class=\"gw-slip\">";
  h += "  <div class=\"gw-slip-hdr\">";
  // A 44-pixel logo: either the uploaded image or the drawn crest.
  h += "    <div class=\"gw-slip-logo\">" + F::LogoHtml(s, 44) + "</div>";
  h += "    <h2 class=\"gw-slip-title\">" + e(s.depot_name) + "</h2>";
  h += "    <div class=\"gw-slip-sub\">" + e(s.branch_name) + "</div>";
  // Phone and PIN are shown even when blank, unlike in the text slip.
  h += "    <div class=\"gw-slip-sub\">Tel: " + e(s.phone) + " &bull; PIN: " + e(s.tax_pin) + "</div>";
  if (!Blank(reg.licence_no)) h += "    <div class=\"gw-slip-sub\">Licence No: " + e(reg.licence_no) + "</div>";
  h += "    <div class=\"gw-slip-pill\">DELIVERY &amp; CYLINDER EXCHANGE SLIP</div>";
  h += "  </div>";

  h += "  <div class=\"gw-slip-sec\">";
  if (v.IsSale()) {
    h += KvRow("Sale Ref:", e(v.sale->sale_ref));
    h += KvRow(v.Several() ? "Orders:" : "Order No:", e(v.OrderRange()));
  } else {
    h += KvRow("Order No:", e(d.order_no));
  }
  // The same 16-character stamp as the text slip.
  h += KvRow("Date / Time:", e(d.created_at.substr(0, 16)));
  h += KvRow("Dispatch Status:", e(d.status));
  h += "  </div>";

  h += "  <div class=\"gw-slip-sec\">";
  h += KvRow("Customer:", e(d.customer_name));
  h += KvRow("Phone:", e(d.customer_phone));
  h += KvRow("Estate / Apt:", e(d.estate_address));
  h += KvRow("Delivery Rider:", e(d.rider_name));
  h += "  </div>";

  for (size_t i = 0; i < v.lines.size(); ++i) {
    const TDeliveryRecord& line = *v.lines[i];
    // Numbering is added before escaping, so the name and its number are escaped together.
    const std::string name = v.Several() ? std::to_string(i + 1) + ". " + line.cylinder_name : line.cylinder_name;
    h += "  <div class=\"gw-slip-item\">";
    h += "    <div style=\"font-weight:900;font-size:12.5px;color:#0e7490;margin-bottom:4px\">" + e(name) +
         "</div>";
    h += KvRow("Sale Type:", e(line.sale_type));
    // Money is escaped because the currency text comes from settings.
    h += KvRow("Quantity x Price:", std::to_string(line.qty) + " &times; " + e(Money(line.unit_price, s)));
    h += KvRow("Empties Returned:", std::to_string(line.empties_returned) + " shell(s)");
    // Not escaped: the badge is built from literals and a number.
    h += KvRow("Empties Balance:", EmptiesBadge(SlipEmptiesOwed(line)));
    if (const TCylinderMark* m = MarkOf(reg, i)) {
      if (!m->brand.empty()) h += KvRow("Brand:", e(m->brand));
      if (!m->serial.empty()) h += KvRow("Cylinder Serial:", e(m->serial));
      if (!m->seal_no.empty()) h += KvRow("Seal No:", e(m->seal_no));
    }
    if (v.Several()) h += KvRow("Line Subtotal:", e(Money(ItemSubtotal(line), s)));
    h += "  </div>";
  }

  h += "  <div class=\"gw-slip-sec\">";
  h += KvRow("Item Subtotal:", e(Money(v.ItemsSubtotal(), s)));
  h += KvRow("Delivery Fee:", e(Money(v.Fee(), s)));
  // Already escaped when built at the top.
  h += KvRow("Payment Mode:", payment);
  if (v.ShowsTendered()) {
    h += KvRow("Cash Tendered:", e(Money(v.pay->cash_tendered, s)));
    h += KvRow("Change:", e(Money(v.pay->change_given, s)));
  }
  h += "  </div>";

  // The large total box. Its label reads "TOTAL PAID" where the text slip says "TOTAL PAYABLE".
  h += "  <div class=\"gw-slip-tot\"><span style=\"font-size:11px;font-weight:900;color:#0e7490\">TOTAL PAID</span>"
       "<span style=\"font-size:17px;font-weight:900\">" + e(Money(v.Total(), s)) + "</span></div>";
  // Shown only for a sale with a positive deposit, as in the text slip.
  if (v.Deposit() > 0) {
    h += "  <div class=\"gw-slip-sec\">";
    h += KvRow("Deposit (refundable):", e(Money(v.Deposit(), s)));
    h += KvRow("Paid with Deposit:", e(Money(v.Total() + v.Deposit(), s)));
    h += "  </div>";
  }

  // Sales use their reference for the barcode and page title; lone orders use the order number.
  const std::string& code_no = v.IsSale() ? v.sale->sale_ref : d.order_no;
  // The stamp gets the first 10 characters of the creation stamp and the order's status as its
  // centre word.
  h += "  <div style=\"display:flex;justify-content:space-between;gap:8px;margin-top:8px\">"
       "<div style=\"flex:1\">" + F::BarcodeSvg(code_no) + "</div>" +
       F::StampSvg(s, d.created_at.substr(0, 10), d.status) + "</div>";

  h += "  <div class=\"gw-slip-foot\"><strong>Paybill:</strong> " + e(s.paybill_no) +
       " &bull; <strong>Till:</strong> " + e(s.till_no) + "<div style=\"margin-top:4px\">" +
       e(s.receipt_footer) + "</div></div>";
  h += "</div>";

  // A bare fragment for embedding. A full page wraps it with a UTF-8 head and a titled body.
  if (!full_page) return h;
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>Delivery Slip " +
         e(code_no) + "</title></head><body style=\"margin:12px;background:#f8fafc\">" + h +
         "</body></html>";
}

}  // namespace

std::string TReceiptFormatter::BuildSlipHtml(const TDeliveryRecord& d, const TDepotSettings& s, bool full_page,
                                             const TSlipRegister& reg) {
  // The HTML form of a lone order's slip.
  return SlipHtml(OrderView(d), s, full_page, reg);
}

std::string TReceiptFormatter::BuildSaleSlipHtml(const TSaleRecord& sale, const TSalePaymentRecord& payment,
                                                 const std::vector<TDeliveryRecord>& orders, const TDepotSettings& s,
                                                 bool full_page, const TSlipRegister& reg) {
  // Guards the first and last order lookups in the view.
  if (orders.empty()) return "";
  return SlipHtml(SaleView(sale, payment, orders), s, full_page, reg);
}

}  // namespace tovani
