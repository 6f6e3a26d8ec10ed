// The four audit reports: the pieces of the printable paper (HTML) and of
// the report document (JSON) for each kind, and the report builders, which
// write them through TReportStream.
#include <cstdint>
#include <string>
#include <string_view>

#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"
#include "depot_api/receipt_formatter.h"
#include "depot_api/report_parts.h"
#include "depot_api/report_query.h"
#include "depot_api/report_stream.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/text.h"

namespace tovani {

namespace {

// The fixed texts of each kind, indexed by TReportKind.
struct TKindTexts {
  const char* word;
  const char* heading;        // on the paper
  const char* title;          // "title" in the JSON document
  const char* head_cells;     // the <th> cells of the table head
  // Must equal the number of <th> cells in head_cells (7, 7, 6, 7 below), since it is the colspan
  // of the empty-table row.
  int columns;
  const char* empty_message;  // the single row of an empty table
};

// TextsOf indexes this by the enum's value, so the entries must stay in TReportKind's order:
// sales, cylinder audit, empties owed, riders.
constexpr TKindTexts kKindTexts[] = {
    {"sales", "LPG & WATER REFILL SALES SUMMARY REPORT", "LPG & Water Refill Sales Summary",
     "<th>Order / Date</th><th>Customer &amp; Estate</th><th>SKU &amp; Type</th>"
     "<th class=\"gw-num\">Qty / Empties</th><th>Rider</th><th>Payment</th>"
     "<th class=\"gw-num\">Total</th>",
     7, "No sales recorded for the selected date range."},
    {"cylinder_audit", "FULL VS EMPTY CYLINDER & WATER BOTTLE AUDIT",
     "Full vs Empty Cylinder & Water Audit",
     "<th>SKU</th><th>Brand &amp; Size</th><th class=\"gw-num\">Refill Price</th>"
     "<th class=\"gw-num\">Full</th><th class=\"gw-num\">Empty (Yard)</th>"
     "<th class=\"gw-num\">Customer Held</th><th class=\"gw-num\">Total Shells</th>",
     7, "No cylinder SKUs registered."},
    {"empties_owed", "CUSTOMER EMPTIES OWED & DEPOSIT LEDGER REPORT",
     "Customer Empties Owed & Deposit Ledger",
     "<th>Customer &amp; Phone</th><th>Estate Address</th><th>Cylinder / Bottle</th>"
     "<th class=\"gw-num\">Empties Owed</th><th class=\"gw-num\">Deposit Held</th>"
     "<th>Last Updated</th>",
     6, "No customer empties records found."},
    {"riders", "DELIVERY RIDERS CASH VS M-PESA RECONCILIATION",
     "Rider Delivery & Cash/M-Pesa Reconciliation",
     "<th>Rider &amp; Phone</th><th>Bike Plate</th><th>Route Zone</th>"
     "<th class=\"gw-num\">Drops</th><th class=\"gw-num\">Cash Collected</th>"
     "<th class=\"gw-num\">M-Pesa Collected</th><th class=\"gw-num\">Total</th>",
     7, "No riders registered."},
};

// No range check: any value outside the four enumerators would read past the array.
const TKindTexts& TextsOf(TReportKind kind) { return kKindTexts[static_cast<int>(kind)]; }

// The text that begins a cell, as a spreadsheet must see it.
std::string CellStart(std::string_view s, bool for_spreadsheet) {
  // Only texts that start a cell go through SpreadsheetText; the paper form passes text through
  // unchanged.
  return for_spreadsheet ? TReceiptFormatter::SpreadsheetText(s) : std::string(s);
}

// Appending cell writers. Every database text is escaped on the way in; in
// a spreadsheet, texts that begin a cell are kept from running as formulas.
class TRowHtml {
 public:
  // Opens the row at construction and closes it in the destructor, so a row writer's scope is
  // exactly one <tr> element in `out`.
  TRowHtml(std::string& out, const std::string& currency, bool for_spreadsheet)
      : out_(out), currency_(currency), for_spreadsheet_(for_spreadsheet) {
    out_ += "<tr>";
  }
  ~TRowHtml() { out_ += "</tr>"; }
  // Not copyable: a copy would append a second "</tr>" when it died.
  TRowHtml(const TRowHtml&) = delete;
  TRowHtml& operator=(const TRowHtml&) = delete;

  // Text and Code cells begin with database text, so they pass through CellStart; Num and Money
  // cells are written as they are, because numbers and amounts stay unchanged in every form.
  void Text(std::string_view s) { Cell("<td>", CellStart(s, for_spreadsheet_), false, "</td>"); }
  void Code(std::string_view s) { Cell("<td><code>", CellStart(s, for_spreadsheet_), false, "</code></td>"); }
  void Num(std::string_view s, bool strong) { Cell("<td class=\"gw-num\">", s, strong, "</td>"); }
  // The integer overload formats with std::to_string, e.g. 42 gives "42".
  void Num(int64_t v, bool strong) { Num(std::to_string(v), strong); }
  // FormatMoney adds the currency given at construction, which comes from the depot settings.
  void Money(double v, bool strong) { Num(FormatMoney(v, currency_), strong); }
  // Two lines in one cell. Only `main` begins the cell and goes through CellStart; `sub` follows a
  // <br>, so it is only escaped. `strong` bolds the main line alone.
  void MainSub(std::string_view main, std::string_view sub, bool strong) {
    out_ += "<td>";
    if (strong) out_ += "<strong>";
    out_ += TReceiptFormatter::HtmlEscape(CellStart(main, for_spreadsheet_));
    if (strong) out_ += "</strong>";
    out_ += "<br><span style=\"font-size:11px;color:#64748b\">";
    out_ += TReceiptFormatter::HtmlEscape(sub);
    out_ += "</span></td>";
  }

 private:
  // CellStart runs before HtmlEscape, so whatever SpreadsheetText adds is escaped along with the
  // text.
  void Cell(const char* open, std::string_view s, bool strong, const char* close) {
    out_ += open;
    if (strong) out_ += "<strong>";
    out_ += TReceiptFormatter::HtmlEscape(s);
    if (strong) out_ += "</strong>";
    out_ += close;
  }

  // Held by reference: the row writer must not outlive the output string or the currency it was
  // built with.
  std::string& out_;
  const std::string& currency_;
  const bool for_spreadsheet_;
};

// The label is appended without escaping, so only fixed literals may be passed there; the value is
// escaped.
void AddTile(std::string& out, std::string_view label, std::string_view value) {
  out += "<div><div class=\"gw-stat-k\">";
  out += label;
  out += "</div><div class=\"gw-stat-v\">";
  out += TReceiptFormatter::HtmlEscape(value);
  out += "</div></div>";
}

// substr clamps to the length, so a string shorter than `n` is returned whole; First of a
// 10-character text with n = 16 gives all 10 characters.
std::string_view First(std::string_view s, size_t n) { return s.substr(0, n); }

using TOrder = TDeliveryRecord;
using TItem = TCylinderRecord;
using TLine = TEmptiesLedgerRecord;
using TRider = TRiderRecord;

// Each kind's pieces. Totals slots as TReportTotals lists them.
struct TSalesParts {
  // The row itself is counted by AddToTotals; here units go to counts[0], delivery fees to sums[0]
  // and order totals to sums[1].
  static void Add(TRowCursor& rows, TReportTotals& t) {
    t.counts[0] += rows.Get<&TOrder::qty>();
    t.sums[0] += rows.Get<&TOrder::delivery_fee>();
    t.sums[1] += rows.Get<&TOrder::total_amount>();
  }
  // The "Orders in Period" tile is the row count, because each sales row is one order.
  static void Tiles(std::string& out, const TReportTotals& t, const std::string& cur) {
    AddTile(out, "Orders in Period", std::to_string(t.rows));
    AddTile(out, "Units Dispatched", std::to_string(t.counts[0]));
    AddTile(out, "Delivery Fees", FormatMoney(t.sums[0], cur));
    AddTile(out, "Total Sales Revenue", FormatMoney(t.sums[1], cur));
  }
  // Only the order count and the revenue reach the JSON summary; units and fees appear on the
  // tiles alone. Revenue is rounded with RoundMoney after summing, not row by row.
  static void Summary(TJsonSpacedWriter& w, const TReportTotals& t) {
    w.Key("order_count").Int(t.rows).Key("sales_revenue").Double(RoundMoney(t.sums[1]));
  }
  // Seven cells, in the order of the sales head cells. The quantity cell joins two counts, e.g.
  // qty 3 and 2 empties returned gives "3 / 2 ret".
  static void PaperRow(TRowCursor& rows, TRowHtml& row) {
    row.MainSub(rows.Get<&TOrder::order_no>(), First(rows.Get<&TOrder::created_at>(), 16), true);
    row.MainSub(rows.Get<&TOrder::customer_name>(), rows.Get<&TOrder::estate_address>(), false);
    row.MainSub(rows.Get<&TOrder::cylinder_name>(), rows.Get<&TOrder::sale_type>(), false);
    row.Num(std::to_string(rows.Get<&TOrder::qty>()) + " / " + std::to_string(rows.Get<&TOrder::empties_returned>()) +
                " ret",
            false);
    row.Text(rows.Get<&TOrder::rider_name>());
    row.Text(rows.Get<&TOrder::payment_method>());
    row.Money(rows.Get<&TOrder::total_amount>(), true);
  }
  // Per-row amounts are written unrounded; only summary totals pass through RoundMoney.
  static void JsonRow(TRowCursor& rows, TJsonSpacedWriter& w) {
    w.Key("id").Int(rows.Get<&TOrder::id>());
    w.Key("order_no").String(rows.Get<&TOrder::order_no>());
    w.Key("customer_name").String(rows.Get<&TOrder::customer_name>());
    w.Key("estate_address").String(rows.Get<&TOrder::estate_address>());
    w.Key("cylinder_name").String(rows.Get<&TOrder::cylinder_name>());
    w.Key("sale_type").String(rows.Get<&TOrder::sale_type>());
    w.Key("qty").Int(rows.Get<&TOrder::qty>());
    w.Key("empties_returned").Int(rows.Get<&TOrder::empties_returned>());
    w.Key("delivery_fee").Double(rows.Get<&TOrder::delivery_fee>());
    w.Key("total_amount").Double(rows.Get<&TOrder::total_amount>());
    w.Key("payment_method").String(rows.Get<&TOrder::payment_method>());
    w.Key("rider_name").String(rows.Get<&TOrder::rider_name>());
    w.Key("status").String(rows.Get<&TOrder::status>());
    w.Key("created_at").String(rows.Get<&TOrder::created_at>());
  }
};

struct TCylinderAuditParts {
  // Adds the three stock counts into counts[0..2]; the rows have no money sums.
  static void Add(TRowCursor& rows, TReportTotals& t) {
    t.counts[0] += rows.Get<&TItem::full_stock>();
    t.counts[1] += rows.Get<&TItem::empty_stock>();
    t.counts[2] += rows.Get<&TItem::customer_held_empties>();
  }
  static void Tiles(std::string& out, const TReportTotals& t, const std::string&) {
    AddTile(out, "Full Ready Stock", std::to_string(t.counts[0]));
    AddTile(out, "Empty Shells at Depot", std::to_string(t.counts[1]));
    AddTile(out, "Empties With Customers", std::to_string(t.counts[2]));
    // The fleet total adds the three 64-bit counts, so it cannot wrap where the per-row values
    // would.
    AddTile(out, "Total Fleet Assets", std::to_string(t.counts[0] + t.counts[1] + t.counts[2]));
  }
  static void Summary(TJsonSpacedWriter& w, const TReportTotals& t) {
    w.Key("full_stock_total").Int(t.counts[0]).Key("empty_stock_total").Int(t.counts[1]);
    w.Key("customer_held_total").Int(t.counts[2]).Key("fleet_total").Int(t.counts[0] + t.counts[1] + t.counts[2]);
  }
  // The first operand is widened to int64_t, so the other two are promoted and the sum is computed
  // in 64 bits.
  static int64_t Shells(TRowCursor& rows) {
    return int64_t{rows.Get<&TItem::full_stock>()} + rows.Get<&TItem::empty_stock>() +
           rows.Get<&TItem::customer_held_empties>();
  }
  // Seven cells against the seven audit head cells; the full count and the shell total are shown
  // bold.
  static void PaperRow(TRowCursor& rows, TRowHtml& row) {
    row.Code(rows.Get<&TItem::sku>());
    row.MainSub(rows.Get<&TItem::brand_name>(), rows.Get<&TItem::category>(), true);
    row.Money(rows.Get<&TItem::refill_price>(), false);
    row.Num(rows.Get<&TItem::full_stock>(), true);
    row.Num(rows.Get<&TItem::empty_stock>(), false);
    row.Num(rows.Get<&TItem::customer_held_empties>(), false);
    row.Num(Shells(rows), true);
  }
  static void JsonRow(TRowCursor& rows, TJsonSpacedWriter& w) {
    w.Key("sku").String(rows.Get<&TItem::sku>());
    w.Key("brand_name").String(rows.Get<&TItem::brand_name>());
    w.Key("category").String(rows.Get<&TItem::category>());
    w.Key("refill_price").Double(rows.Get<&TItem::refill_price>());
    w.Key("full_stock").Int(rows.Get<&TItem::full_stock>());
    w.Key("empty_stock").Int(rows.Get<&TItem::empty_stock>());
    w.Key("customer_held_empties").Int(rows.Get<&TItem::customer_held_empties>());
    w.Key("total_shells").Int(Shells(rows));
  }
};

struct TEmptiesOwedParts {
  // An account is open only when it owes a positive number of empties. A line with zero owed is
  // not counted as open, but its owed count and its deposit still go into the totals.
  static void Add(TRowCursor& rows, TReportTotals& t) {
    const int32_t owed = rows.Get<&TLine::empties_owed>();
    if (owed > 0) ++t.counts[0];
    t.counts[1] += owed;
    t.sums[0] += rows.Get<&TLine::deposit_held>();
  }
  static void Tiles(std::string& out, const TReportTotals& t, const std::string& cur) {
    AddTile(out, "Open Accounts", std::to_string(t.counts[0]));
    // The count carries a " Shells" suffix on the paper only; the JSON summary gives the bare
    // number.
    AddTile(out, "Total Empties Owed", std::to_string(t.counts[1]) + " Shells");
    AddTile(out, "Deposits Held", FormatMoney(t.sums[0], cur));
  }
  static void Summary(TJsonSpacedWriter& w, const TReportTotals& t) {
    w.Key("open_accounts").Int(t.counts[0]).Key("empties_owed_total").Int(t.counts[1]);
    w.Key("deposit_held_total").Double(RoundMoney(t.sums[0]));
  }
  // Six cells against the six ledger head cells; the last-updated text is cut to its first 16
  // characters.
  static void PaperRow(TRowCursor& rows, TRowHtml& row) {
    row.MainSub(rows.Get<&TLine::customer_name>(), rows.Get<&TLine::customer_phone>(), true);
    row.Text(rows.Get<&TLine::estate_address>());
    row.Text(rows.Get<&TLine::cylinder_name>());
    row.Num(rows.Get<&TLine::empties_owed>(), true);
    row.Money(rows.Get<&TLine::deposit_held>(), false);
    row.Text(First(rows.Get<&TLine::last_updated>(), 16));
  }
  static void JsonRow(TRowCursor& rows, TJsonSpacedWriter& w) {
    w.Key("id").Int(rows.Get<&TLine::id>());
    w.Key("customer_name").String(rows.Get<&TLine::customer_name>());
    w.Key("customer_phone").String(rows.Get<&TLine::customer_phone>());
    w.Key("estate_address").String(rows.Get<&TLine::estate_address>());
    w.Key("cylinder_name").String(rows.Get<&TLine::cylinder_name>());
    w.Key("empties_owed").Int(rows.Get<&TLine::empties_owed>());
    w.Key("deposit_held").Double(rows.Get<&TLine::deposit_held>());
    w.Key("last_updated").String(rows.Get<&TLine::last_updated>());
  }
};

struct TRidersParts {
  // Drops go to counts[0], cash to sums[0] and M-Pesa to sums[1]; the combined value is derived
  // when shown, not stored.
  static void Add(TRowCursor& rows, TReportTotals& t) {
    t.counts[0] += rows.Get<&TRider::deliveries_count>();
    t.sums[0] += rows.Get<&TRider::cash_collected>();
    t.sums[1] += rows.Get<&TRider::mpesa_collected>();
  }
  static void Tiles(std::string& out, const TReportTotals& t, const std::string& cur) {
    AddTile(out, "Total Rider Drops", std::to_string(t.counts[0]));
    AddTile(out, "Cash to Bank/Handover", FormatMoney(t.sums[0], cur));
    AddTile(out, "M-Pesa Collections", FormatMoney(t.sums[1], cur));
    // Combined value is the sum of the two summed columns, computed from the totals rather than
    // added row by row.
    AddTile(out, "Combined Rider Value", FormatMoney(t.sums[0] + t.sums[1], cur));
  }
  static void Summary(TJsonSpacedWriter& w, const TReportTotals& t) {
    w.Key("total_deliveries").Int(t.counts[0]);
    w.Key("cash_collected").Double(RoundMoney(t.sums[0])).Key("mpesa_collected").Double(RoundMoney(t.sums[1]));
    w.Key("total_collected").Double(RoundMoney(t.sums[0] + t.sums[1]));
  }
  static void PaperRow(TRowCursor& rows, TRowHtml& row) {
    // Both amounts are read once and reused for the row total, so the three money cells agree.
    const double cash = rows.Get<&TRider::cash_collected>(), mpesa = rows.Get<&TRider::mpesa_collected>();
    row.MainSub(rows.Get<&TRider::full_name>(), rows.Get<&TRider::phone>(), true);
    row.Code(rows.Get<&TRider::bike_plate>());
    row.Text(rows.Get<&TRider::route_zone>());
    row.Num(rows.Get<&TRider::deliveries_count>(), true);
    row.Money(cash, false);
    row.Money(mpesa, false);
    row.Money(cash + mpesa, true);
  }
  static void JsonRow(TRowCursor& rows, TJsonSpacedWriter& w) {
    const double cash = rows.Get<&TRider::cash_collected>(), mpesa = rows.Get<&TRider::mpesa_collected>();
    w.Key("id").Int(rows.Get<&TRider::id>());
    w.Key("full_name").String(rows.Get<&TRider::full_name>());
    w.Key("phone").String(rows.Get<&TRider::phone>());
    w.Key("bike_plate").String(rows.Get<&TRider::bike_plate>());
    w.Key("route_zone").String(rows.Get<&TRider::route_zone>());
    w.Key("deliveries_count").Int(rows.Get<&TRider::deliveries_count>());
    w.Key("cash_collected").Double(cash);
    w.Key("mpesa_collected").Double(mpesa);
    // The total is rounded, while cash and M-Pesa are written as read.
    w.Key("total_collected").Double(RoundMoney(cash + mpesa));
  }
};

// Calls `visit` with the parts of `kind`.
template <class F>
auto WithParts(TReportKind kind, F&& visit) {
  // Each parts struct offers the same static functions, so `visit` is called with a value of the
  // matching type and resolves them at compile time. Every branch must return the same type
  // because the return type is deduced. Any value not listed falls out of the switch to the sales
  // parts.
  switch (kind) {
    case TReportKind::kCylinderAudit:
      return visit(TCylinderAuditParts{});
    case TReportKind::kEmptiesOwed:
      return visit(TEmptiesOwedParts{});
    case TReportKind::kRiders:
      return visit(TRidersParts{});
    case TReportKind::kSales:
      break;
  }
  return visit(TSalesParts{});
}

// The bounds come from the request, so they are escaped like any other
// outside text before they reach the page.
std::string PeriodLine(const std::string& from, const std::string& to, const std::string& today) {
  // Escaped after PeriodText builds the plain text, so the text version stays usable outside HTML.
  return TReceiptFormatter::HtmlEscape(PeriodText(from, to, today));
}

}  // namespace

const char* ReportTitle(TReportKind kind) { return TextsOf(kind).title; }

// With no bounds the text names today's date; with one bound the missing side reads "Start" or
// "Today", e.g. only `to` set gives "Period: Start to " followed by that bound.
std::string PeriodText(const std::string& from, const std::string& to, const std::string& today) {
  if (from.empty() && to.empty()) return "All Recorded Periods (Generated " + today + ")";
  return "Period: " + (from.empty() ? std::string("Start") : from) + " to " + (to.empty() ? std::string("Today") : to);
}

// The row count rises before the kind adds its values, so a row whose values are all zero is still
// counted and suppresses the empty-table row.
void AddToTotals(TRowCursor& rows, TReportKind kind, TReportTotals& totals) {
  ++totals.rows;
  WithParts(kind, [&](auto parts) { parts.Add(rows, totals); });
}

std::string PaperHead(const TDepotSettings& s, TReportKind kind, const std::string& from, const std::string& to,
                      const std::string& today, const TReportTotals& totals, bool for_spreadsheet) {
  // Heading, head cells and empty message come from the fixed table and are appended without
  // escaping; all settings and period texts are escaped.
  const TKindTexts& texts = TextsOf(kind);
  auto esc = [](std::string_view v) { return TReceiptFormatter::HtmlEscape(v); };
  // Settings texts that begin a block, which a spreadsheet reads as a cell.
  auto lead = [&](std::string_view v) { return esc(CellStart(v, for_spreadsheet)); };
  std::string out;
  // Only a capacity hint for the typical head size; a longer head still grows the string.
  out.reserve(12000);
  // The style block comes first, tinted with the depot's brand colour.
  out += TReceiptFormatter::ReportCss(SlipBrandColor(s));
  out += "<div class=\"gw-paper\">  <div class=\"gw-hdr\">    <div class=\"gw-brand\">";
  out += TReceiptFormatter::LogoHtml(s, 52);
  // Depot and branch names begin a block that a spreadsheet reads as a cell, so they go through
  // CellStart; phone, PIN and payment numbers follow a fixed label and are only escaped.
  out += "<div>      <h2 class=\"gw-title\">" + lead(s.depot_name) + "</h2>";
  out += "      <div class=\"gw-sub\">" + lead(s.branch_name) + " &bull; Tel: " + esc(s.phone) +
         "</div>";
  out += "      <div class=\"gw-sub\">PIN: " + esc(s.tax_pin) + " &bull; Paybill: " +
         esc(s.paybill_no) + " &bull; Till: " + esc(s.till_no) + "</div>    </div></div>";
  out += "    <div style=\"text-align:right\">"
         "      <span class=\"gw-badge\">TOVANI GAS AUDIT REPORT</span>"
         "      <div style=\"font-size:13px;font-weight:900;margin-top:6px\">";
  out += texts.heading;
  out += "</div>      <div class=\"gw-sub\">" + PeriodLine(from, to, today) + "</div>    </div>  </div>";
  out += "  <div class=\"gw-grid\">";
  // The kind's tiles read the totals of the first pass, which is why that pass runs before
  // anything is written.
  WithParts(kind, [&](auto parts) { parts.Tiles(out, totals, s.currency); });
  out += "</div>";
  out += "  <div class=\"gw-tbl-wrap\"><table class=\"gw-tbl\"><thead><tr>";
  out += texts.head_cells;
  out += "</tr></thead><tbody>";
  // Only a report with no rows gets this single spanning row.
  if (totals.rows == 0)
    out += "<tr><td colspan=\"" + std::to_string(texts.columns) +
           "\" style=\"text-align:center;color:#64748b\">" + texts.empty_message + "</td></tr>";
  // Returns with <tbody> still open: rows are appended after this text, and PaperTail closes the
  // table.
  return out;
}

// Must follow the head and any rows; it closes the table, its wrapper and finally the paper div
// that PaperHead opened.
std::string PaperTail(const TDepotSettings& s, const std::string& today, bool for_spreadsheet) {
  std::string out = "</tbody></table></div>";
  // The footer text starts a block, so in a spreadsheet it is kept from running as a formula.
  out += "  <div class=\"gw-foot\">    <div>" + TReceiptFormatter::HtmlEscape(CellStart(s.receipt_footer, for_spreadsheet)) +
         "</div>    <div>";
  // The stamp is dated with the same `today` string as the head.
  out += TReceiptFormatter::StampSvg(s, today, "VERIFIED");
  out += "</div>  </div></div>";
  return out;
}

// The row writer's destructor appends "</tr>" when this function returns.
void AppendPaperRow(std::string& out, TRowCursor& rows, TReportKind kind, const std::string& currency,
                    bool for_spreadsheet) {
  TRowHtml row(out, currency, for_spreadsheet);
  WithParts(kind, [&](auto parts) { parts.PaperRow(rows, row); });
}

// A fresh writer over `out` writes one object; the commas between rows and the enclosing array are
// written by the caller.
void AppendJsonRow(std::string& out, TRowCursor& rows, TReportKind kind) {
  TJsonSpacedWriter w(out);
  w.BeginObject();
  WithParts(kind, [&](auto parts) { parts.JsonRow(rows, w); });
  w.EndObject();
}

// The writer must be inside an open object; both members are added and that object is left open
// for the caller to continue.
void WriteJsonTitleAndSummary(TJsonSpacedWriter& w, TReportKind kind, const TReportTotals& totals) {
  w.Key("title").String(ReportTitle(kind));
  w.Key("summary").BeginObject();
  WithParts(kind, [&](auto parts) { parts.Summary(w, totals); });
  w.EndObject();
}

// Only trims and lowercases, mapping an empty word to "sales"; any other unknown word is kept as
// it is, and ReportKindOf reads it as sales.
std::string TReceiptFormatter::NormalizeReportKind(std::string_view kind) {
  std::string k = AsciiLower(Trim(kind));
  return k.empty() ? "sales" : k;
}

// Only the length and the two dash positions are checked; anything else yields an empty string,
// which the report takes as no bound.
std::string TReceiptFormatter::ReportDateParam(std::string_view text) {
  std::string t = Trim(text);
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return {};
  return t;
}

// The brand colour is escaped once and placed in two rules: the header's bottom border and the
// badge background.
std::string TReceiptFormatter::ReportCss(std::string_view brand_color) {
  const std::string brand = HtmlEscape(brand_color);
  std::string css;
  css.reserve(2600);
  css += "<style>"
         ".gw-paper{background:#fff;color:#0f172a;max-width:860px;margin:0 auto;"
         "padding:28px 34px;border:1px solid #cbd5e1;border-radius:12px;"
         "box-shadow:0 10px 26px rgba(15,23,42,0.06);"
         "font-family:Inter,-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Arial,sans-serif;"
         "font-size:13px;line-height:1.45;box-sizing:border-box}"
         ".gw-hdr{display:flex;justify-content:space-between;align-items:flex-start;gap:16px;"
         "border-bottom:3px solid ";
  css += brand;
  css += ";padding-bottom:14px;margin-bottom:16px}"
         ".gw-brand{display:flex;gap:12px;align-items:center}"
         ".gw-title{margin:0;font-size:19px;font-weight:900}"
         ".gw-sub{margin:2px 0;color:#475569;font-size:12px}"
         ".gw-badge{display:inline-block;background:";
  css += brand;
  css += ";color:#fff;padding:4px 11px;border-radius:999px;font-weight:800;font-size:10.5px;"
         "letter-spacing:0.6px}"
         ".gw-grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(175px,1fr));gap:10px;"
         "background:#f0fdff;border:1px solid #a5f3fc;border-radius:8px;padding:12px 14px;"
         "margin-bottom:16px}"
         ".gw-stat-k{font-size:11px;font-weight:800;color:#0e7490;text-transform:uppercase}"
         ".gw-stat-v{font-size:17px;font-weight:900;margin-top:2px}"
         ".gw-tbl-wrap{width:100%;overflow-x:auto;margin-bottom:16px}"
         ".gw-tbl{width:100%;border-collapse:collapse;font-size:12.5px}"
         ".gw-tbl th{background:#f1f5f9;color:#1e293b;text-align:left;padding:8px 10px;"
         "border-bottom:2px solid #cbd5e1;font-size:11px;text-transform:uppercase}"
         ".gw-tbl td{padding:8px 10px;border-bottom:1px solid #e2e8f0}"
         ".gw-num,.gw-tbl th.gw-num{text-align:right;font-variant-numeric:tabular-nums;"
         "white-space:nowrap}"
         ".gw-foot{display:flex;justify-content:space-between;align-items:center;gap:14px;"
         "margin-top:16px;padding-top:12px;border-top:1px dashed #cbd5e1;font-size:11.5px;"
         "color:#475569}"
         "</style>";
  return css;
}

// The paper form, read whole through the same stream the piecewise download uses, so both give
// identical text.
std::string TReceiptFormatter::BuildReportHtml(TGasWaterDB& db, std::string_view kind,
                                               std::string_view from, std::string_view to) {
  return TReportStream(db, TDocumentForm::kPaper, kind, from, to).ReadAll();
}

// The report document, with the paper escaped inside its "html" member, read whole.
std::string TReceiptFormatter::BuildReportJson(TGasWaterDB& db, std::string_view kind,
                                               std::string_view from, std::string_view to) {
  return TReportStream(db, TDocumentForm::kReportJson, kind, from, to).ReadAll();
}

}  // namespace tovani
