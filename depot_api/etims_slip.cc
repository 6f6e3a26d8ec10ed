/*
 * Adds the tax invoice's part to a sale's slip, in two forms. AddEtimsText appends 42-column lines
 * after the text slip, and AddEtimsHtml builds a div and puts it inside the HTML slip. Both get
 * the per-type taxable and tax amounts from the invoice's stored JSON request through TaxLines.
 * KRA's numbers, the signature and the QR code are shown only when the invoice's status is
 * accepted; otherwise a single pending line takes their place. QrModules turns the QR text into a
 * grid of booleans, which the text form draws with half-block characters and the HTML form as an
 * SVG path.
 */
#include "depot_api/etims_slip.h"

#include <qrencode.h>

#include <memory>

#include "base/json.h"
#include "depot/etims.h"
#include "depot/vocabulary.h"
#include "depot_api/receipt_formatter.h"

namespace tovani {
namespace {

using F = TReceiptFormatter;

std::string Money(double amount, const TDepotSettings& s) { return FormatMoney(amount, s.currency); }

// Types A, C and D have fixed labels. Any other type gets its letter and EtimsTaxRate cut to a
// whole number, so a rate of 16.5 would show as "16%".
std::string RateLabel(const std::string& type) {
  if (type == "A") return "A Exempt";
  if (type == "C") return "C 0%";
  if (type == "D") return "D Non-VAT";
  const double rate = EtimsTaxRate(type);
  return type + " " + std::to_string(static_cast<int>(rate)) + "%";
}

// The tax per type with something taxable, in A..E order: label, taxable, tax.
struct TTaxLine {
  std::string label;
  double taxable = 0;
  double tax = 0;
};
// total_tax is zeroed before the parse, so it stays zero on every early return. A type whose
// taxable and tax amounts are both zero gives no line.
std::vector<TTaxLine> TaxLines(const TEtimsInvoiceRecord& invoice, double& total_tax) {
  std::vector<TTaxLine> out;
  total_tax = 0;
  auto doc = ParseJsonBody(invoice.request);
  // A request that does not parse, or is not a JSON object, gives no lines and a total tax of
  // zero.
  if (!doc || !doc->is_object()) return out;
  for (const char* t : {"A", "B", "C", "D", "E"}) {
    // The member name is the prefix followed by the type letter, for example "taxblAmtB". A
    // missing member reads as 0.
    const double taxable = JsonNumber(*doc, (std::string("taxblAmt") + t).c_str(), "", 0);
    const double tax = JsonNumber(*doc, (std::string("taxAmt") + t).c_str(), "", 0);
    if (taxable == 0 && tax == 0) continue;
    out.push_back({RateLabel(t), taxable, tax});
  }
  // The total is the request's own totTaxAmt rather than the sum of the lines above, so the slip
  // shows the total that was sent.
  total_tax = JsonNumber(*doc, "totTaxAmt", "", 0);
  return out;
}

bool Accepted(const TEtimsInvoiceRecord& invoice) { return invoice.status == kEtimsAccepted; }

// Receipt type "R" titles the part as a credit note; every other type is titled as a tax invoice.
std::string Title(const TEtimsInvoiceRecord& invoice) {
  return invoice.receipt_type == "R" ? "CREDIT NOTE" : "TAX INVOICE";
}

}  // namespace

// Version 0 lets the library choose the smallest symbol that fits, at error-correction level L.
// The unique_ptr frees the code with QRcode_free on every return. A null result gives an empty
// grid.
std::vector<std::vector<bool>> QrModules(const std::string& text) {
  std::vector<std::vector<bool>> rows;
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_L), QRcode_free);
  if (!code) return rows;
  const int w = code->width;
  rows.assign(w, std::vector<bool>(w, false));
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x) rows[y][x] = (code->data[y * w + x] & 1) != 0;
  return rows;
}

// The added lines are collected first and then joined, each one after a CR LF, because the slip
// ends without a line break.
std::string AddEtimsText(const std::string& slip, const TEtimsInvoiceRecord& invoice, const TEtimsSettings& etims,
                         const TDepotSettings& s) {
  std::vector<std::string> lines;
  lines.push_back(std::string(F::kSlipWidth, '='));
  lines.push_back(F::CenterLine(Title(invoice) + " (KRA eTIMS)"));
  lines.push_back(F::LabelValueLine("PIN:", etims.tin));
  if (!invoice.buyer_pin.empty()) lines.push_back(F::LabelValueLine("Buyer PIN:", invoice.buyer_pin));
  lines.push_back(F::LabelValueLine("Invoice no.:", std::to_string(invoice.invoice_no)));
  if (invoice.original_invoice_no > 0)
    lines.push_back(F::LabelValueLine("Credits invoice:", std::to_string(invoice.original_invoice_no)));
  double total_tax = 0;
  for (const TTaxLine& t : TaxLines(invoice, total_tax))
    lines.push_back(F::LabelValueLine(t.label + " on " + Money(t.taxable, s), Money(t.tax, s)));
  lines.push_back(F::LabelValueLine("Total tax:", Money(total_tax, s)));
  if (!Accepted(invoice)) {
    lines.push_back(F::CenterLine("*** eTIMS pending ***"));
  } else {
    lines.push_back(F::LabelValueLine("KRA receipt no.:", invoice.receipt_no + "/" + invoice.total_receipt_no));
    lines.push_back(F::LabelValueLine("SCU id:", invoice.sdc_id));
    lines.push_back(F::LabelValueLine("MRC no.:", invoice.mrc_no));
    lines.push_back(F::LabelValueLine("KRA date:", invoice.kra_date));
    // The internal data and the signature can be longer than the slip is wide, so they are wrapped
    // rather than set as label/value lines.
    F::AddWrapped(lines, "Internal data: " + invoice.internal_data, false);
    F::AddWrapped(lines, "Signature: " + invoice.signature, false);
    // Half blocks: the upper half is one module row, the lower the next.
    const auto qr = QrModules(invoice.qr_data);
    const int w = static_cast<int>(qr.size());
    // The pad centres the code. For example, w=25 gives (42-25)/2 = 8 spaces. When w is 42 or more
    // there is no pad, and the lines run past the slip's width.
    const std::string pad(w < F::kSlipWidth ? (F::kSlipWidth - w) / 2 : 0, ' ');
    // Each text line covers two module rows. For an odd width such as 21, the eleventh and last
    // line draws only upper halves. An empty grid draws no lines.
    for (int y = 0; y < w; y += 2) {
      std::string row = pad;
      for (int x = 0; x < w; ++x) {
        const bool top = qr[y][x];
        const bool bottom = y + 1 < w && qr[y + 1][x];
        // Both rows dark gives a full block, only the upper row an upper half block, only the
        // lower row a lower half block, and neither a blank.
        row += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
      }
      lines.push_back(row);
    }
  }
  std::string out = slip;
  for (const std::string& line : lines) out += "\r\n" + line;
  return out;
}

std::string AddEtimsHtml(const std::string& slip, const TEtimsInvoiceRecord& invoice, const TEtimsSettings& etims,
                         const TDepotSettings& s) {
  // Every label and value passes through HtmlEscape before it goes into the markup.
  auto e = [](std::string_view text) { return F::HtmlEscape(text); };
  auto row = [&](const std::string& label, const std::string& value) {
    return "<div style=\"display:flex;justify-content:space-between\"><span>" + e(label) + "</span><span>" +
           e(value) + "</span></div>";
  };
  std::string part = "<div class=\"gw-slip-etims\" style=\"border-top:1px dashed #000;margin-top:8px;padding-top:6px\">";
  part += "<div style=\"font-weight:800;text-align:center\">" + e(Title(invoice)) + " (KRA eTIMS)</div>";
  part += row("PIN", etims.tin);
  if (!invoice.buyer_pin.empty()) part += row("Buyer PIN", invoice.buyer_pin);
  part += row("Invoice no.", std::to_string(invoice.invoice_no));
  if (invoice.original_invoice_no > 0) part += row("Credits invoice", std::to_string(invoice.original_invoice_no));
  double total_tax = 0;
  for (const TTaxLine& t : TaxLines(invoice, total_tax)) part += row(t.label + " on " + Money(t.taxable, s), Money(t.tax, s));
  part += row("Total tax", Money(total_tax, s));
  if (!Accepted(invoice)) {
    part += "<div class=\"gw-etims-pending\" style=\"font-weight:800;text-align:center\">eTIMS pending</div>";
  } else {
    part += row("KRA receipt no.", invoice.receipt_no + "/" + invoice.total_receipt_no);
    part += row("SCU id", invoice.sdc_id);
    part += row("MRC no.", invoice.mrc_no);
    part += row("KRA date", invoice.kra_date);
    part += "<div style=\"word-break:break-all\">Internal data: " + e(invoice.internal_data) + "</div>";
    part += "<div style=\"word-break:break-all\">Signature: " + e(invoice.signature) + "</div>";
    const auto qr = QrModules(invoice.qr_data);
    const int w = static_cast<int>(qr.size());
    // For example, w=21 gives a 29-unit viewBox drawn at 116 pixels square. An empty grid still
    // draws a white 32-pixel square.
    const int size = w + 8;  // four modules of quiet zone each side
    std::string svg = "<svg class=\"gw-etims-qr\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(size * 4) + "\" height=\"" + std::to_string(size * 4) + "\" viewBox=\"0 0 " +
                      std::to_string(size) + " " + std::to_string(size) +
                      "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x)
        if (qr[y][x]) svg += "M" + std::to_string(x + 4) + " " + std::to_string(y + 4) + "h1v1h-1z";
    svg += "\"/></svg>";
    part += "<div style=\"text-align:center;margin-top:6px\">" + svg + "</div>";
  }
  part += "</div>";
  // Inside the slip, after its last part.
  static const std::string kOpen = "<div class=\"gw-slip\">";
  // The part goes in before the last closing div found in the slip, so it sits inside the slip
  // after its other parts.
  const size_t open = slip.find(kOpen);
  const size_t close = slip.rfind("</div>");
  // When there is no slip div, no closing div, or the last closing div comes before the opening
  // one, the part is appended after the whole slip.
  if (open == std::string::npos || close == std::string::npos || close < open) return slip + part;
  std::string out = slip;
  out.insert(close, part);
  return out;
}

}  // namespace tovani
