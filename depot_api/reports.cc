// The four audit reports: the printable paper (HTML) and the report
// document (JSON). One pass over the kind's query produces the table rows,
// the JSON rows and the totals together.
#include <cstdint>
#include <string>
#include <string_view>

#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"
#include "depot_api/receipt_formatter.h"
#include "depot_api/report_query.h"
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
  int columns;
  const char* empty_message;  // the single row of an empty table
};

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

const TKindTexts& TextsOf(TReportKind kind) { return kKindTexts[static_cast<int>(kind)]; }

// What one pass over a report's rows produces. Totals are 64-bit so that
// large stock figures add up instead of wrapping.
struct TReportBody {
  bool want_json = false;
  bool for_spreadsheet = false;  // texts that begin a cell are kept from running as formulas
  std::string tiles;
  std::string rows;  // empty when the query gave no row
  TJson json_rows = TJson::array();
  TJson summary = TJson::object();
};

// The text that begins a cell, as a spreadsheet must see it.
std::string CellStart(std::string_view s, bool for_spreadsheet) {
  return for_spreadsheet ? TReceiptFormatter::SpreadsheetText(s) : std::string(s);
}

// Appending cell writers. Every database text is escaped on the way in.
class TRowHtml {
 public:
  TRowHtml(TReportBody& body, const std::string& currency)
      : out_(body.rows), currency_(currency), for_spreadsheet_(body.for_spreadsheet) {}

  void Begin() { out_ += "<tr>"; }
  void End() { out_ += "</tr>"; }
  void Text(std::string_view s) { Cell("<td>", CellStart(s, for_spreadsheet_), false, "</td>"); }
  void Code(std::string_view s) { Cell("<td><code>", CellStart(s, for_spreadsheet_), false, "</code></td>"); }
  void Num(std::string_view s, bool strong) { Cell("<td class=\"gw-num\">", s, strong, "</td>"); }
  void Num(int64_t v, bool strong) { Num(std::to_string(v), strong); }
  void Money(double v, bool strong) { Num(FormatMoney(v, currency_), strong); }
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
  void Cell(const char* open, std::string_view s, bool strong, const char* close) {
    out_ += open;
    if (strong) out_ += "<strong>";
    out_ += TReceiptFormatter::HtmlEscape(s);
    if (strong) out_ += "</strong>";
    out_ += close;
  }

  std::string& out_;
  const std::string& currency_;
  const bool for_spreadsheet_;
};

void AddTile(std::string& out, std::string_view label, std::string_view value) {
  out += "<div><div class=\"gw-stat-k\">";
  out += label;
  out += "</div><div class=\"gw-stat-v\">";
  out += TReceiptFormatter::HtmlEscape(value);
  out += "</div></div>";
}

std::string_view First(std::string_view s, size_t n) { return s.substr(0, n); }

using TOrder = TDeliveryRecord;
using TItem = TCylinderRecord;
using TLine = TEmptiesLedgerRecord;
using TRider = TRiderRecord;

void ReadSales(TRowCursor& rows, const std::string& cur, TReportBody& body) {
  int64_t count = 0, units = 0;
  double fees = 0, revenue = 0;
  TRowHtml row(body, cur);
  while (rows.Next()) {
    const int32_t qty = rows.Get<&TOrder::qty>(), ret = rows.Get<&TOrder::empties_returned>();
    const double fee = rows.Get<&TOrder::delivery_fee>(), total = rows.Get<&TOrder::total_amount>();
    const std::string_view created = rows.Get<&TOrder::created_at>();
    ++count;
    units += qty;
    fees += fee;
    revenue += total;
    row.Begin();
    row.MainSub(rows.Get<&TOrder::order_no>(), First(created, 16), true);
    row.MainSub(rows.Get<&TOrder::customer_name>(), rows.Get<&TOrder::estate_address>(), false);
    row.MainSub(rows.Get<&TOrder::cylinder_name>(), rows.Get<&TOrder::sale_type>(), false);
    row.Num(std::to_string(qty) + " / " + std::to_string(ret) + " ret", false);
    row.Text(rows.Get<&TOrder::rider_name>());
    row.Text(rows.Get<&TOrder::payment_method>());
    row.Money(total, true);
    row.End();
    if (body.want_json) {
      TJson r = TJson::object();
      r["id"] = rows.Get<&TOrder::id>();
      r["order_no"] = rows.Get<&TOrder::order_no>();
      r["customer_name"] = rows.Get<&TOrder::customer_name>();
      r["estate_address"] = rows.Get<&TOrder::estate_address>();
      r["cylinder_name"] = rows.Get<&TOrder::cylinder_name>();
      r["sale_type"] = rows.Get<&TOrder::sale_type>();
      r["qty"] = qty;
      r["empties_returned"] = ret;
      r["delivery_fee"] = fee;
      r["total_amount"] = total;
      r["payment_method"] = rows.Get<&TOrder::payment_method>();
      r["rider_name"] = rows.Get<&TOrder::rider_name>();
      r["status"] = rows.Get<&TOrder::status>();
      r["created_at"] = created;
      body.json_rows.push_back(std::move(r));
    }
  }
  AddTile(body.tiles, "Orders in Period", std::to_string(count));
  AddTile(body.tiles, "Units Dispatched", std::to_string(units));
  AddTile(body.tiles, "Delivery Fees", FormatMoney(fees, cur));
  AddTile(body.tiles, "Total Sales Revenue", FormatMoney(revenue, cur));
  body.summary["order_count"] = count;
  body.summary["sales_revenue"] = RoundMoney(revenue);
}

void ReadCylinderAudit(TRowCursor& rows, const std::string& cur, TReportBody& body) {
  int64_t full_sum = 0, empty_sum = 0, held_sum = 0;
  TRowHtml row(body, cur);
  while (rows.Next()) {
    const int32_t full = rows.Get<&TItem::full_stock>(), empty = rows.Get<&TItem::empty_stock>(),
                  held = rows.Get<&TItem::customer_held_empties>();
    const int64_t shells = int64_t{full} + empty + held;
    const double price = rows.Get<&TItem::refill_price>();
    full_sum += full;
    empty_sum += empty;
    held_sum += held;
    row.Begin();
    row.Code(rows.Get<&TItem::sku>());
    row.MainSub(rows.Get<&TItem::brand_name>(), rows.Get<&TItem::category>(), true);
    row.Money(price, false);
    row.Num(full, true);
    row.Num(empty, false);
    row.Num(held, false);
    row.Num(shells, true);
    row.End();
    if (body.want_json) {
      TJson r = TJson::object();
      r["sku"] = rows.Get<&TItem::sku>();
      r["brand_name"] = rows.Get<&TItem::brand_name>();
      r["category"] = rows.Get<&TItem::category>();
      r["refill_price"] = price;
      r["full_stock"] = full;
      r["empty_stock"] = empty;
      r["customer_held_empties"] = held;
      r["total_shells"] = shells;
      body.json_rows.push_back(std::move(r));
    }
  }
  const int64_t fleet = full_sum + empty_sum + held_sum;
  AddTile(body.tiles, "Full Ready Stock", std::to_string(full_sum));
  AddTile(body.tiles, "Empty Shells at Depot", std::to_string(empty_sum));
  AddTile(body.tiles, "Empties With Customers", std::to_string(held_sum));
  AddTile(body.tiles, "Total Fleet Assets", std::to_string(fleet));
  body.summary["full_stock_total"] = full_sum;
  body.summary["empty_stock_total"] = empty_sum;
  body.summary["customer_held_total"] = held_sum;
  body.summary["fleet_total"] = fleet;
}

void ReadEmptiesOwed(TRowCursor& rows, const std::string& cur, TReportBody& body) {
  int64_t open_accounts = 0, owed_sum = 0;
  double deposit_sum = 0;
  TRowHtml row(body, cur);
  while (rows.Next()) {
    const int32_t owed = rows.Get<&TLine::empties_owed>();
    const double deposit = rows.Get<&TLine::deposit_held>();
    const std::string_view updated = rows.Get<&TLine::last_updated>();
    if (owed > 0) ++open_accounts;
    owed_sum += owed;
    deposit_sum += deposit;
    row.Begin();
    row.MainSub(rows.Get<&TLine::customer_name>(), rows.Get<&TLine::customer_phone>(), true);
    row.Text(rows.Get<&TLine::estate_address>());
    row.Text(rows.Get<&TLine::cylinder_name>());
    row.Num(owed, true);
    row.Money(deposit, false);
    row.Text(First(updated, 16));
    row.End();
    if (body.want_json) {
      TJson r = TJson::object();
      r["id"] = rows.Get<&TLine::id>();
      r["customer_name"] = rows.Get<&TLine::customer_name>();
      r["customer_phone"] = rows.Get<&TLine::customer_phone>();
      r["estate_address"] = rows.Get<&TLine::estate_address>();
      r["cylinder_name"] = rows.Get<&TLine::cylinder_name>();
      r["empties_owed"] = owed;
      r["deposit_held"] = deposit;
      r["last_updated"] = updated;
      body.json_rows.push_back(std::move(r));
    }
  }
  AddTile(body.tiles, "Open Accounts", std::to_string(open_accounts));
  AddTile(body.tiles, "Total Empties Owed", std::to_string(owed_sum) + " Shells");
  AddTile(body.tiles, "Deposits Held", FormatMoney(deposit_sum, cur));
  body.summary["open_accounts"] = open_accounts;
  body.summary["empties_owed_total"] = owed_sum;
  body.summary["deposit_held_total"] = RoundMoney(deposit_sum);
}

void ReadRiders(TRowCursor& rows, const std::string& cur, TReportBody& body) {
  int64_t drops_sum = 0;
  double cash_sum = 0, mpesa_sum = 0;
  TRowHtml row(body, cur);
  while (rows.Next()) {
    const int32_t drops = rows.Get<&TRider::deliveries_count>();
    const double cash = rows.Get<&TRider::cash_collected>(), mpesa = rows.Get<&TRider::mpesa_collected>();
    drops_sum += drops;
    cash_sum += cash;
    mpesa_sum += mpesa;
    row.Begin();
    row.MainSub(rows.Get<&TRider::full_name>(), rows.Get<&TRider::phone>(), true);
    row.Code(rows.Get<&TRider::bike_plate>());
    row.Text(rows.Get<&TRider::route_zone>());
    row.Num(drops, true);
    row.Money(cash, false);
    row.Money(mpesa, false);
    row.Money(cash + mpesa, true);
    row.End();
    if (body.want_json) {
      TJson r = TJson::object();
      r["id"] = rows.Get<&TRider::id>();
      r["full_name"] = rows.Get<&TRider::full_name>();
      r["phone"] = rows.Get<&TRider::phone>();
      r["bike_plate"] = rows.Get<&TRider::bike_plate>();
      r["route_zone"] = rows.Get<&TRider::route_zone>();
      r["deliveries_count"] = drops;
      r["cash_collected"] = cash;
      r["mpesa_collected"] = mpesa;
      r["total_collected"] = RoundMoney(cash + mpesa);
      body.json_rows.push_back(std::move(r));
    }
  }
  AddTile(body.tiles, "Total Rider Drops", std::to_string(drops_sum));
  AddTile(body.tiles, "Cash to Bank/Handover", FormatMoney(cash_sum, cur));
  AddTile(body.tiles, "M-Pesa Collections", FormatMoney(mpesa_sum, cur));
  AddTile(body.tiles, "Combined Rider Value", FormatMoney(cash_sum + mpesa_sum, cur));
  body.summary["total_deliveries"] = drops_sum;
  body.summary["cash_collected"] = RoundMoney(cash_sum);
  body.summary["mpesa_collected"] = RoundMoney(mpesa_sum);
  body.summary["total_collected"] = RoundMoney(cash_sum + mpesa_sum);
}

// Runs the kind's query once and fills `body` from it.
void ReadReport(TGasWaterDB& db, TReportKind kind, std::string_view from, std::string_view to,
                const std::string& currency, TReportBody& body) {
  TRowCursor rows = ReportRows(db, kind, from, to);
  switch (kind) {
    case TReportKind::kSales:
      return ReadSales(rows, currency, body);
    case TReportKind::kCylinderAudit:
      return ReadCylinderAudit(rows, currency, body);
    case TReportKind::kEmptiesOwed:
      return ReadEmptiesOwed(rows, currency, body);
    case TReportKind::kRiders:
      return ReadRiders(rows, currency, body);
  }
}

// The bounds come from the request, so they are escaped like any other
// outside text before they reach the page.
std::string PeriodLine(const std::string& from, const std::string& to, const std::string& today) {
  if (from.empty() && to.empty()) return "All Recorded Periods (Generated " + today + ")";
  return "Period: " + TReceiptFormatter::HtmlEscape(from.empty() ? "Start" : from) + " to " +
         TReceiptFormatter::HtmlEscape(to.empty() ? "Today" : to);
}

std::string PaperHtml(TGasWaterDB& db, const TDepotSettings& s, TReportKind kind,
                      const std::string& from, const std::string& to, const TReportBody& body) {
  const TKindTexts& texts = TextsOf(kind);
  const std::string today = LocalDate(db.Now());
  auto esc = [](std::string_view v) { return TReceiptFormatter::HtmlEscape(v); };
  // Settings texts that begin a block, which a spreadsheet reads as a cell.
  auto lead = [&](std::string_view v) { return esc(CellStart(v, body.for_spreadsheet)); };
  std::string out;
  out.reserve(body.rows.size() + body.tiles.size() + 12000);
  out += TReceiptFormatter::ReportCss(SlipBrandColor(s));
  out += "<div class=\"gw-paper\">  <div class=\"gw-hdr\">    <div class=\"gw-brand\">";
  out += TReceiptFormatter::LogoHtml(s, 52);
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
  out += "  <div class=\"gw-grid\">" + body.tiles + "</div>";
  out += "  <div class=\"gw-tbl-wrap\"><table class=\"gw-tbl\"><thead><tr>";
  out += texts.head_cells;
  out += "</tr></thead><tbody>";
  if (body.rows.empty()) {
    out += "<tr><td colspan=\"" + std::to_string(texts.columns) +
           "\" style=\"text-align:center;color:#64748b\">" + texts.empty_message + "</td></tr>";
  } else {
    out += body.rows;
  }
  out += "</tbody></table></div>";
  out += "  <div class=\"gw-foot\">    <div>" + lead(s.receipt_footer) + "</div>    <div>";
  out += TReceiptFormatter::StampSvg(s, today, "VERIFIED");
  out += "</div>  </div></div>";
  return out;
}

}  // namespace

std::string TReceiptFormatter::NormalizeReportKind(std::string_view kind) {
  std::string k = AsciiLower(Trim(kind));
  return k.empty() ? "sales" : k;
}

std::string TReceiptFormatter::ReportDateParam(std::string_view text) {
  std::string t = Trim(text);
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return {};
  return t;
}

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

std::string TReceiptFormatter::BuildReportHtml(TGasWaterDB& db, std::string_view kind,
                                               std::string_view from, std::string_view to,
                                               bool for_spreadsheet) {
  TDepotSettings s;
  db.GetSettings(s);
  const TReportKind k = ReportKindOf(NormalizeReportKind(kind));
  TReportBody body;
  body.for_spreadsheet = for_spreadsheet;
  ReadReport(db, k, from, to, s.currency, body);
  return PaperHtml(db, s, k, ReportDateParam(from), ReportDateParam(to), body);
}

std::string TReceiptFormatter::BuildReportJson(TGasWaterDB& db, std::string_view kind,
                                               std::string_view from, std::string_view to) {
  TDepotSettings s;
  db.GetSettings(s);
  const std::string word = NormalizeReportKind(kind);
  const TReportKind k = ReportKindOf(word);
  const std::string f = ReportDateParam(from), t = ReportDateParam(to);
  TReportBody body;
  body.want_json = true;
  ReadReport(db, k, f, t, s.currency, body);
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["type"] = word;
  doc["from"] = f;
  doc["to"] = t;
  doc["currency"] = s.currency;
  doc["title"] = TextsOf(k).title;
  doc["summary"] = std::move(body.summary);
  doc["rows"] = std::move(body.json_rows);
  doc["html"] = PaperHtml(db, s, k, f, t, body);
  return WriteJsonSpaced(doc);
}

}  // namespace tovani
