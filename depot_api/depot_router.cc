// The depot routes: one table tried in order, each route running its
// database work under the depot lock.
#include "depot_api/depot_router.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <optional>

#include "base/clock.h"
#include "base/digest.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "base/thread_priority.h"
#include "depot/etims.h"
#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/vocabulary.h"
#include "depot_api/body_fields.h"
#include "depot_api/correction_slip.h"
#include "depot_api/document_download.h"
#include "depot_api/etims_slip.h"
#include "depot_api/workbook_export.h"
#include "depot_api/mpesa_documents.h"
#include "depot/calendar_days.h"
#include "depot/cylinder_register.h"
#include "depot/reminders.h"
#include "depot/settings_json.h"
#include "depot/shift_report.h"
#include "depot/trip_day.h"
#include "depot/trip_report.h"
#include "depot_api/receipt_formatter.h"
#include "depot_api/state_document.h"
#include "http/responses.h"

namespace tovani {
namespace {

constexpr const char* kCheckDetails = "{\"ok\":false,\"error\":\"Please check the entered details and try again.\"}";
constexpr const char* kNotJson =
    "{\"ok\":false,\"error\":\"The request could not be read (it is not valid JSON). Please try again.\"}";
constexpr const char* kReceiptNotFound = "{\"ok\":false,\"error\":\"Delivery receipt not found.\"}";

struct TRouteContext {
  TGasWaterDB& db;
  const THttpRequest& req;
  THttpResponse& res;
  const TJson& body;  // the parsed object for POST routes, else null
  TStateDocumentBuilder& state_document;
  TLedgerTotalsMemo& ledger_totals;
  const std::string& state_tag_prefix;
  // Where reports and exports are streamed from; none when the database
  // cannot be read on a connection of its own, and then they are built
  // whole on `db` under its lock.
  TDocumentDownloads* downloads;
  // Work that needs no database, such as rendering slips from records
  // already read: run after the depot lock is let go, so other depot
  // requests are not kept waiting for it.
  std::function<void()> after_unlock;
  // Who is signed in (empty with Staff Access off), for the routes that
  // record it.
  std::string staff_name;
  // The caller's rights for the shift routes (weighs_rights), asked of the
  // suite before the depot lock: true with Staff Access off.
  bool may_see_expected = true;
  bool may_supervise = true;
  // The rider the caller's account is linked to (0 for none), asked the
  // same way: such a caller acts for that rider only.
  int32_t rider_id = 0;
  // The close's supervisor PIN: whose it is, or refused when it is nobody's.
  std::string supervisor;
  bool pin_refused = false;
  // A route that takes its body as it is (TDepotRoute::body_type): the
  // whole body, read before the lock from memory or the spooled file.
  std::string raw_body;
  // Runs the reminders (TDepotRouter::RunReminders): from after_unlock
  // only, since it takes the depot lock itself around its own steps.
  std::function<TReminderRun(bool again)> run_reminders;
};

using TRouteHandler = void (*)(TRouteContext&);

const TJson kNoBody;  // what GET routes see as their body

struct TDepotRoute {
  TRouteKey key;    // only the receipt route matches a prefix
  TAccess access;   // what the access gate asks of the caller
  bool reads_body;  // POST routes: a JSON object body is required
  TRouteHandler handler;
  bool reads_only = false;  // runs on the read-only connection, in one snapshot
  bool streams = false;     // runs unlocked and streams from a connection of its own (TDocumentDownloads)
  bool names_staff = false; // records who is signed in (TRouteContext::staff_name)
  bool weighs_rights = false; // needs the caller's rights (TRouteContext::may_see_expected ... rider_id)
  bool approves = false;      // with weighs_rights: approving corrections is enough to supervise
  // Takes the body as it is (TRouteContext::raw_body) rather than a JSON
  // object, sent with this media type and no other: a type a plain form
  // cannot send, so a browser asks before it posts one from another site.
  const char* body_type = nullptr;
};

void SendOk(THttpResponse& res) { SendJson(res, "{\"ok\":true}", 200); }

void SendOkId(THttpResponse& res, int32_t id) {
  SendJson(res, "{\"ok\":true,\"id\":" + std::to_string(id) + "}", 200);
}

void SendRefusal(THttpResponse& res, const std::string& error) { SendJson(res, JsonError(error), 400); }

void SendDocument(THttpResponse& res, const TJson& doc) { SendJson(res, WriteJsonSpaced(doc), 200); }

// {"ok":true,"items":[...]}: a listing's answer.
void SendItems(THttpResponse& res, TJson items) {
  TJson doc;
  doc["ok"] = true;
  doc["items"] = std::move(items);
  SendDocument(res, doc);
}

// Whether a caller linked to a rider may act on what belongs to `rider_id`
// (0: to no rider); when not, answers 403.
bool ActsForRider(TRouteContext& c, int32_t rider_id) {
  if (c.rider_id == 0 || rider_id == c.rider_id) return true;
  SendJson(c.res,
           JsonError("Your staff account is linked to a rider, so it can act only on that rider's own drops, trips "
                     "and ledger."),
           403);
  return false;
}

// Whether an If-None-Match header names `tag` (a list, or "*").
bool TagMatches(const std::string& header, const std::string& tag) {
  if (Trim(header) == "*") return true;
  size_t at = 0;
  while (at <= header.size()) {
    size_t comma = header.find(',', at);
    if (comma == std::string::npos) comma = header.size();
    std::string item = Trim(std::string_view(header).substr(at, comma - at));
    if (StartsWith(item, "W/")) item = item.substr(2);
    if (item == tag) return true;
    at = comma + 1;
  }
  return false;
}

// Answers 304 when the caller already holds the document tagged `tag`.
bool SentUnchanged(TRouteContext& c, const std::string& tag) {
  if (!TagMatches(c.req.Header("If-None-Match"), tag)) return false;
  c.res.status = 304;
  c.res.SetHeader("Connection", "close");
  c.res.SetHeader("Cache-Control", "no-cache");
  c.res.SetHeader("ETag", tag);
  return true;
}

void SendTagged(TRouteContext& c, std::string body, const std::string& tag) {
  SendJson(c.res, std::move(body), 200);
  c.res.SetHeader("ETag", tag);
}

// The document changes only with the data and with the day (today's figures
// and the week's labels); the settings are rows of the same file.
std::string DayTag(TRouteContext& c, const char* document) {
  return "\"" + c.state_tag_prefix + document + c.db.ChangeStamp() + "-" + LocalDate(c.db.Now()) + "\"";
}

void RouteState(TRouteContext& c) {
  const std::string tag = DayTag(c, "");
  if (SentUnchanged(c, tag)) return;
  SendTagged(c, c.state_document.Build(c.db), tag);
}

// Tagged apart from the state document, whose tag a caller may hold too.
void RouteDashboard(TRouteContext& c) {
  const std::string tag = DayTag(c, "d");
  if (SentUnchanged(c, tag)) return;
  SendTagged(c, c.state_document.BuildDashboard(c.db), tag);
}

// A page changes only with the data; its tag names the page asked for too,
// so a tag held for one page is never taken for another.
void RouteLedger(TRouteContext& c) {
  TLedgerPageRequest request;
  std::string error;
  if (!ReadLedgerPageRequest(c.req, request, error)) return SendRefusal(c.res, error);
  const std::string stamp = c.db.ChangeStamp();
  const std::string tag =
      "\"" + c.state_tag_prefix + "l" + stamp + "-" + Sha256Hex(LedgerRequestKey(request)).substr(0, 16) + "\"";
  if (SentUnchanged(c, tag)) return;
  const bool known = c.ledger_totals.stamp == stamp;
  const TLedgerPage page = ReadLedgerPage(c.db, request, known ? &c.ledger_totals.totals : nullptr);
  c.ledger_totals = {stamp, page.totals};
  SendTagged(c, LedgerPageJson(request, page), tag);
}

// The sale members of an order, read in the order POST /api/delivery
// has always read them (the first integer out of range is the one named).
void ReadOrderHead(TBodyFields& b, TDeliveryRequest& req) {
  req.customer_name = b.Text("customer_name", "customerName", "Walk-In Customer");
  req.customer_phone = b.Text("customer_phone", "customerPhone", "");
  req.estate_address = b.Text("estate_address", "estateAddress", "Depot Counter");
  req.payment_method = b.Text("payment_method", "paymentMethod", "M-Pesa");
  req.mpesa_ref = b.Text("mpesa_ref", "mpesaRef", "");
  req.status = b.Text("status", "", "");
  req.rider_id = b.Integer("rider_id", "riderId", 0);
  req.fee_given = b.Has("delivery_fee", "deliveryFee");
  req.delivery_fee = b.Number("delivery_fee", "deliveryFee", 0);
}

// The item members of an order.
void ReadOrderItem(TBodyFields& b, TDeliveryRequest& req) {
  req.sale_type = b.Text("sale_type", "saleType", "Refill Exchange");
  req.unit_price = b.Number("unit_price", "unitPrice", 0);
  req.qty = b.Integer("qty", "quantity", 1);
  req.empties_returned = b.Integer("empties_returned", "emptiesReturned", req.qty);
  req.cylinder_id = b.Integer("cylinder_id", "cylinderId", 0);
}

void RouteDelivery(TRouteContext& c) {
  TBodyFields b(c.body);
  TDeliveryRequest req;
  ReadOrderHead(b, req);
  ReadOrderItem(b, req);
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());

  TDeliveryResult sale;
  std::string error;
  if (!c.db.CreateDelivery(req, sale, error)) return SendRefusal(c.res, error);
  TDepotSettings s;
  c.db.GetSettings(s);
  c.after_unlock = [&res = c.res, d = std::move(sale.delivery), s = std::move(s),
                    owed_added = sale.empties_owed_added] {
    TJson doc;
    doc["ok"] = true;
    doc["id"] = d.id;
    doc["order_no"] = d.order_no;
    doc["total_amount"] = d.total_amount;
    doc["empties_returned"] = d.empties_returned;
    doc["empties_owed_added"] = owed_added;
    doc["status"] = d.status;
    doc["receipt_html"] = TReceiptFormatter::BuildSlipHtml(d, s, false);
    doc["escpos"] = TReceiptFormatter::BuildSlipText(d, s);
    SendDocument(res, doc);
  };
}

// A refused M-Pesa code that another sale already carries: 409, naming it.
void SendReusedCode(THttpResponse& res, const std::string& error, const TCodeUse& use) {
  TJson doc;
  doc["ok"] = false;
  doc["error"] = error;
  doc["reused_code"] = true;
  doc["order_no"] = use.order_no;
  doc["order_date"] = use.created_at.substr(0, 10);
  SendJson(res, WriteJsonSpaced(doc), 409);
}

// A refusal with a flag the interface acts on ("shift_required": true).
void SendFlaggedRefusal(THttpResponse& res, int status, const std::string& error, const char* flag) {
  TJson doc;
  doc["ok"] = false;
  doc["error"] = error;
  doc[flag] = true;
  SendJson(res, WriteJsonSpaced(doc), status);
}

// A sale as the sale routes answer it; `with_slips` adds both receipts.
TJson SaleDocument(const TSaleResult& sale, const TDepotSettings& s, bool with_slips) {
  const TSalePaymentRecord& pay = sale.payment;
  TJson doc;
  doc["ok"] = true;
  doc["sale_ref"] = sale.sale.sale_ref;
  TJson orders = TJson::array();
  for (size_t i = 0; i < sale.orders.size(); ++i) {
    const TDeliveryRecord& d = sale.orders[i];
    TJson o;
    o["id"] = d.id;
    o["order_no"] = d.order_no;
    o["cylinder_id"] = d.cylinder_id;
    o["cylinder_name"] = d.cylinder_name;
    o["sale_type"] = d.sale_type;
    o["qty"] = d.qty;
    o["unit_price"] = d.unit_price;
    o["empties_returned"] = d.empties_returned;
    o["empties_owed_added"] = i < sale.empties_owed_added.size() ? sale.empties_owed_added[i] : 0;
    o["total_amount"] = d.total_amount;
    orders.push_back(std::move(o));
  }
  doc["orders"] = std::move(orders);
  doc["total_amount"] = sale.sale.total_amount;
  // A deposit paid in money with the sale, on its own line of what is due.
  if (sale.sale.deposit_paid > 0) {
    doc["deposit_paid"] = sale.sale.deposit_paid;
    doc["total_due"] = pay.amount;
  }
  doc["delivery_fee"] = sale.sale.delivery_fee;
  doc["payment_method"] = pay.payment_method;
  // A sale stored before payments were recorded has no tendered amount.
  const bool tendered = sale.sale.id > 0 && pay.payment_method == kPayCash;
  doc["cash_tendered"] = tendered ? TJson(pay.cash_tendered) : TJson();
  doc["change"] = tendered ? TJson(pay.change_given) : TJson();
  doc["mpesa_ref"] = pay.mpesa_ref;
  doc["mpesa_status"] = pay.mpesa_status;
  doc["status"] = sale.orders.empty() ? std::string() : sale.orders.front().status;
  doc["workstation"] = sale.sale.workstation;
  doc["staff_name"] = sale.sale.staff_name;
  doc["created_at"] = sale.sale.created_at;
  if (with_slips) {
    const TSlipRegister reg{sale.licence_no, sale.marks};
    doc["receipt_html"] = TReceiptFormatter::BuildSaleSlipHtml(sale.sale, pay, sale.orders, s, false, reg);
    doc["escpos"] = TReceiptFormatter::BuildSaleSlipText(sale.sale, pay, sale.orders, s, reg);
  }
  return doc;
}

// A sale's tax invoice as its slips print it; none for a sale without one.
struct TEtimsSlip {
  bool has = false;
  TEtimsInvoiceRecord invoice;
  TEtimsSettings settings;
};

// `just_made`: a sale this request wrote, which has an invoice only while
// eTIMS is on; a reprint may have one from any time.
TEtimsSlip ReadEtimsSlip(TGasWaterDB& db, const std::string& sale_ref, bool just_made) {
  TEtimsSlip out;
  db.GetEtimsSettings(out.settings);
  if (just_made && out.settings.enabled == 0) return out;
  out.has = db.EtimsInvoiceOfSale(sale_ref, out.invoice);
  return out;
}

void AddEtimsToSlips(TJson& doc, const TEtimsSlip& etims, const TDepotSettings& s) {
  if (!etims.has || !doc.contains("receipt_html")) return;
  doc["receipt_html"] = AddEtimsHtml(doc["receipt_html"].get<std::string>(), etims.invoice, etims.settings, s);
  doc["escpos"] = AddEtimsText(doc["escpos"].get<std::string>(), etims.invoice, etims.settings, s);
}

// KRA's PIN: a letter, nine digits and a letter.
bool IsKraPin(const std::string& pin) {
  if (pin.size() != 11 || !std::isalpha(static_cast<unsigned char>(pin[0])) ||
      !std::isalpha(static_cast<unsigned char>(pin[10])))
    return false;
  for (size_t i = 1; i < 10; ++i)
    if (!std::isdigit(static_cast<unsigned char>(pin[i]))) return false;
  return true;
}

// Reads each element of the array member `name` with `read`; a member that
// is no array reads as none. Refuses an element that is not an object, or
// whose integer is out of range, naming it "<label> <n>: ".
template <typename TRead>
bool ReadLines(const TJson& body, const char* name, const char* label, std::string& error, TRead read) {
  const TJson* lines = body.contains(name) ? &body.at(name) : nullptr;
  if (!lines || !lines->is_array()) return true;
  for (size_t i = 0; i < lines->size(); ++i) {
    const TJson& line = (*lines)[i];
    const std::string prefix = std::string(label) + " " + std::to_string(i + 1) + ": ";
    if (!line.is_object()) {
      error = prefix + "Please check the entered details and try again.";
      return false;
    }
    TBodyFields lb(line);
    read(lb);
    if (!lb.Error().empty()) {
      error = prefix + lb.Error();
      return false;
    }
  }
  return true;
}

void RouteSale(TRouteContext& c) {
  TBodyFields b(c.body);
  TSaleRequest req;
  ReadOrderHead(b, req.head);
  req.cash_tendered = b.Number("cash_tendered", "cashTendered", 0);
  req.tendered_given = b.Has("cash_tendered", "cashTendered");
  req.mpesa_to_follow = b.Flag("mpesa_to_follow", "mpesaToFollow");
  req.mpesa_confirmed = b.Flag("mpesa_confirmed", "mpesaConfirmed");
  req.confirm_reused_code = b.Flag("confirm_reused_code", "confirmReusedCode");
  req.workstation = b.Text("workstation", "", "");
  req.staff_name = c.staff_name;
  req.buyer_pin = AsciiUpper(Trim(b.Text("buyer_pin", "buyerPin", "")));
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  if (!req.buyer_pin.empty() && !IsKraPin(req.buyer_pin))
    return SendRefusal(c.res, "A buyer's PIN is a letter, 9 digits and a letter, such as P051234567X.");
  std::string lines_error;
  if (!ReadLines(c.body, "lines", "Line", lines_error, [&req](TBodyFields& lb) {
        TDeliveryRequest item;
        ReadOrderItem(lb, item);
        req.lines.push_back({.cylinder_id = item.cylinder_id,
                             .sale_type = item.sale_type,
                             .qty = item.qty,
                             .empties_returned = item.empties_returned,
                             .unit_price = item.unit_price,
                             .cylinder_serial = lb.Text("cylinder_serial", "cylinderSerial", ""),
                             .seal_no = lb.Text("seal_no", "sealNo", "")});
      }))
    return SendRefusal(c.res, lines_error);

  TSaleResult sale;
  std::string error;
  if (!c.db.CreateSale(req, sale, error)) {
    if (!sale.reused.order_no.empty()) return SendReusedCode(c.res, error, sale.reused);
    if (sale.shift_required) return SendFlaggedRefusal(c.res, 409, error, "shift_required");
    return SendRefusal(c.res, error);
  }
  TDepotSettings s;
  c.db.GetSettings(s);
  TEtimsSlip etims = ReadEtimsSlip(c.db, sale.sale.sale_ref, true);
  c.after_unlock = [&res = c.res, sale = std::move(sale), s = std::move(s), etims = std::move(etims)] {
    TJson doc = SaleDocument(sale, s, true);
    AddEtimsToSlips(doc, etims, s);
    SendDocument(res, doc);
  };
}

void RouteSaleLookup(TRouteContext& c) {
  std::string key = c.req.Param("ref");
  if (Trim(key).empty()) key = c.req.Param("order_no");
  TSaleResult sale;
  if (!c.db.GetSale(key, sale)) return SendJson(c.res, JsonError("Sale not found."), 404);
  TDepotSettings s;
  c.db.GetSettings(s);
  std::vector<TCorrectionRecord> corrections = c.db.CorrectionsOfOrders(sale.sale.first_order_id, sale.sale.last_order_id);
  TEtimsSlip etims = ReadEtimsSlip(c.db, sale.sale.sale_ref, false);
  c.after_unlock = [&res = c.res, sale = std::move(sale), s = std::move(s), corrections = std::move(corrections),
                    etims = std::move(etims)] {
    TJson doc = SaleDocument(sale, s, true);
    AddEtimsToSlips(doc, etims, s);
    // A reprint of a corrected sale says so; any other keeps its slips as they were.
    if (!corrections.empty()) {
      doc["receipt_html"] = MarkCorrectedHtml(doc["receipt_html"].get<std::string>(), corrections, s);
      doc["escpos"] = MarkCorrectedText(doc["escpos"].get<std::string>(), corrections, s);
    }
    SendDocument(res, doc);
  };
}

void RouteMpesaOpen(TRouteContext& c) {
  TJson items = TJson::array();
  for (const TOpenMpesaItem& open : c.db.ListOpenMpesa()) {
    TJson item;
    item["sale_ref"] = open.sale_ref;
    item["order_nos"] = open.order_nos;
    item["total_amount"] = open.total_amount;
    item["customer_name"] = open.customer_name;
    item["customer_phone"] = open.customer_phone;
    item["workstation"] = open.workstation;
    item["staff_name"] = open.staff_name;
    item["created_at"] = open.created_at;
    items.push_back(std::move(item));
  }
  SendItems(c.res, std::move(items));
}

// A local stamp "yyyy-mm-dd hh:nn:ss" ("T" between, or no seconds, also
// taken), as the orders are stamped; empty when `text` is not one.
std::string LocalStampParam(std::string text) {
  if (text.size() == 16) text += ":00";
  if (text.size() != 19) return {};
  if (text[10] == 'T') text[10] = ' ';
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return {};
  }
  return text;
}

// What a restore of a copy taken at `taken_at` would take away: the orders
// recorded since and what they came to, for the restore question.
void RouteRestorePreview(TRouteContext& c) {
  const std::string stamp = LocalStampParam(Trim(c.req.Param("taken_at")));
  if (stamp.empty()) return SendRefusal(c.res, "Give taken_at as yyyy-mm-dd hh:mm:ss (the backup's local time).");
  const TGasWaterDB::TOrdersAfter after = c.db.OrdersAfter(stamp);
  TJson doc;
  doc["ok"] = true;
  doc["taken_at"] = stamp;
  doc["orders_after"] = after.orders;
  doc["amount_after"] = after.amount;
  SendDocument(c.res, doc);
}

void RouteMpesaSettle(TRouteContext& c) {
  TBodyFields b(c.body);
  TMpesaSettleRequest req;
  req.sale_ref = b.Text("sale_ref", "saleRef", "");
  req.mpesa_ref = b.Text("mpesa_ref", "mpesaRef", "");
  req.confirm_reused_code = b.Flag("confirm_reused_code", "confirmReusedCode");
  req.workstation = b.Text("workstation", "", "");
  req.staff_name = c.staff_name;
  TSaleResult sale;
  std::string error;
  if (!c.db.SettleMpesa(req, sale, error)) {
    if (!sale.reused.order_no.empty()) return SendReusedCode(c.res, error, sale.reused);
    return SendRefusal(c.res, error);
  }
  TJson doc;
  doc["ok"] = true;
  doc["sale_ref"] = sale.sale.sale_ref;
  TJson order_nos = TJson::array();
  for (const TDeliveryRecord& d : sale.orders) order_nos.push_back(d.order_no);
  doc["order_nos"] = std::move(order_nos);
  doc["mpesa_ref"] = sale.payment.mpesa_ref;
  doc["reused_code"] = sale.payment.reused_code != 0;
  doc["settled_by"] = sale.payment.settled_by;
  doc["settled_at"] = sale.payment.settled_at;
  SendDocument(c.res, doc);
}

// The reconciliation is the owner's view of the money: the same right as
// the shifts of a day.
constexpr const char* kMpesaRight = "Only staff who may see expected amounts can reconcile M-Pesa.";

void RouteMpesaStatement(TRouteContext& c) {
  if (!c.may_see_expected) return SendJson(c.res, JsonError(kMpesaRight), 403);
  TMpesaImportResult result;
  std::string error;
  if (!c.db.ImportMpesaStatement(c.raw_body, c.staff_name, result, error)) {
    TJson doc;
    doc["ok"] = false;
    doc["error"] = error;
    doc["line"] = result.error_line;
    return SendJson(c.res, WriteJsonSpaced(doc), 400);
  }
  SendDocument(c.res, MpesaImportJson(result));
}

void RouteMpesaReconciliation(TRouteContext& c) {
  if (!c.may_see_expected) return SendJson(c.res, JsonError(kMpesaRight), 403);
  std::string from = Trim(c.req.Param("from")), to = Trim(c.req.Param("to"));
  if (from.empty()) from = LocalDate(c.db.Now());
  if (to.empty()) to = from;
  TMpesaReconciliation r;
  std::string error;
  if (!c.db.ReconcileMpesa(from, to, r, error)) return SendRefusal(c.res, error);
  SendDocument(c.res, MpesaReconciliationJson(r, from, to));
}

void RouteMpesaCodes(TRouteContext& c) {
  if (!c.may_see_expected) return SendJson(c.res, JsonError(kMpesaRight), 403);
  std::string from = Trim(c.req.Param("from")), to = Trim(c.req.Param("to"));
  if (from.empty()) from = LocalDate(c.db.Now());
  if (to.empty()) to = from;
  std::vector<TMpesaItem> items;
  std::string error;
  if (!c.db.ListMpesaCodes(from, to, items, error)) return SendRefusal(c.res, error);
  TJson codes = TJson::array();
  for (const TMpesaItem& item : items) codes.push_back(MpesaItemJson(item));
  TJson doc;
  doc["ok"] = true;
  doc["codes"] = std::move(codes);
  SendDocument(c.res, doc);
}

void RouteMpesaResolve(TRouteContext& c) {
  if (!c.may_see_expected) return SendJson(c.res, JsonError(kMpesaRight), 403);
  TBodyFields b(c.body);
  TMpesaResolveRequest req;
  req.action = b.Text("action", "", "");
  req.sale_ref = b.Text("sale_ref", "saleRef", "");
  req.receipt = b.Text("receipt", "", "");
  req.reason = b.Text("reason", "", "");
  req.confirm_reused_code = b.Flag("confirm_reused_code", "confirmReusedCode");
  req.workstation = b.Text("workstation", "", "");
  req.staff_name = c.staff_name;
  TSaleResult sale;
  std::string error;
  if (!c.db.ResolveMpesa(req, sale, error)) {
    if (!sale.reused.order_no.empty()) return SendReusedCode(c.res, error, sale.reused);
    return SendRefusal(c.res, error);
  }
  TJson doc;
  doc["ok"] = true;
  doc["action"] = AsciiLower(Trim(req.action));
  if (!sale.sale.sale_ref.empty()) {
    doc["sale_ref"] = sale.sale.sale_ref;
    TJson order_nos = TJson::array();
    for (const TDeliveryRecord& d : sale.orders) order_nos.push_back(d.order_no);
    doc["order_nos"] = std::move(order_nos);
    doc["mpesa_ref"] = sale.payment.mpesa_ref;
    doc["mpesa_status"] = sale.payment.mpesa_status;
  }
  SendDocument(c.res, doc);
}

TJson ShiftSettingsDocument(const TShiftSettings& s) {
  TJson doc;
  doc["ok"] = true;
  doc["enabled"] = s.enabled != 0;
  doc["tolerance"] = s.tolerance;
  doc["deposits_in_money"] = s.deposits_in_money != 0;
  return doc;
}

void RouteShiftSettingsRead(TRouteContext& c) {
  TShiftSettings s;
  c.db.GetShiftSettings(s);
  SendDocument(c.res, ShiftSettingsDocument(s));
}

// A member left out keeps its stored value.
void RouteShiftSettings(TRouteContext& c) {
  TBodyFields b(c.body);
  TShiftSettings s;
  c.db.GetShiftSettings(s);
  if (b.Has("enabled", "")) s.enabled = b.Flag("enabled", "") ? 1 : 0;
  if (b.Has("deposits_in_money", "")) s.deposits_in_money = b.Flag("deposits_in_money", "") ? 1 : 0;
  s.tolerance = b.Number("tolerance", "", s.tolerance);
  std::string error;
  if (!c.db.SaveShiftSettings(s, error)) return SendRefusal(c.res, error);
  c.db.GetShiftSettings(s);
  SendDocument(c.res, ShiftSettingsDocument(s));
}

// An open shift's report, without the expected amounts for a blind count.
void SendOpenShiftReport(TRouteContext& c, const TShiftFigures& figures) {
  TJson doc = ShiftReportJson(figures);
  if (!c.may_see_expected) HideExpected(doc);
  SendDocument(c.res, doc);
}

void RouteShiftOpen(TRouteContext& c) {
  TBodyFields b(c.body);
  TShiftOpenRequest req;
  req.workstation = b.Text("workstation", "", "");
  req.opening_float = b.Number("opening_float", "openingFloat", 0);
  req.staff_name = c.staff_name;
  TShiftRecord shift;
  std::string error;
  if (!c.db.OpenShift(req, shift, error)) return SendRefusal(c.res, error);
  TShiftFigures figures;
  c.db.ShiftFiguresById(shift.id, figures);
  SendOpenShiftReport(c, figures);
}

void RouteShiftCash(TRouteContext& c) {
  TBodyFields b(c.body);
  TShiftCashRequest req;
  req.workstation = b.Text("workstation", "", "");
  req.direction = b.Text("direction", "", "");
  req.amount = b.Number("amount", "", 0);
  req.reason = b.Text("reason", "", "");
  req.staff_name = c.staff_name;
  TShiftCashRecord cash;
  std::string error;
  if (!c.db.ShiftCash(req, cash, error)) return SendRefusal(c.res, error);
  TJson doc;
  doc["ok"] = true;
  doc["id"] = cash.id;
  doc["shift_id"] = cash.shift_id;
  doc["direction"] = cash.direction;
  doc["amount"] = cash.amount;
  doc["reason"] = cash.reason;
  doc["staff_name"] = cash.staff_name;
  doc["created_at"] = cash.created_at;
  SendDocument(c.res, doc);
}

constexpr const char* kCountsObject = "Enter the counted amounts as an object by payment method, such as "
                                      "{\"Cash\": 5000, \"M-Pesa\": 12000}.";

// The close answers with the Z report as stored: the counts are in by then,
// so even a blind count sees the expected amounts from here on. A refusal
// never names them.
void RouteShiftClose(TRouteContext& c) {
  if (c.pin_refused) return SendFlaggedRefusal(c.res, 403, "The supervisor PIN is not correct.", "supervisor_required");
  TBodyFields b(c.body);
  TShiftCloseRequest req;
  req.workstation = b.Text("workstation", "", "");
  const TJson* counted = c.body.contains("counted") ? &c.body.at("counted") : nullptr;
  if (!counted || !counted->is_object()) return SendRefusal(c.res, kCountsObject);
  for (auto it = counted->begin(); it != counted->end(); ++it) {
    if (!it.value().is_number()) return SendRefusal(c.res, kCountsObject);
    req.counted.push_back({.payment_method = it.key(), .counted = it.value().get<double>()});
  }
  req.cash_left_given = b.Has("cash_left", "cashLeft");
  req.cash_left = b.Number("cash_left", "cashLeft", 0);
  req.staff_name = c.staff_name;
  req.may_close_others = c.may_see_expected;
  // One allowed to change the settings needs no one else's PIN.
  req.supervisor = c.may_supervise ? (c.staff_name.empty() ? req.workstation : c.staff_name) : c.supervisor;
  TShiftFigures z;
  bool needs_supervisor = false;
  std::string error;
  if (!c.db.CloseShift(req, z, needs_supervisor, error)) {
    if (needs_supervisor) return SendFlaggedRefusal(c.res, 403, error, "supervisor_required");
    return SendRefusal(c.res, error);
  }
  SendJson(c.res, z.shift.z_report, 200);
}

// A closed shift answers its stored Z report byte for byte; an open one is
// added up now (the X report), without the expected amounts for a blind count.
void RouteShiftReport(TRouteContext& c) {
  const std::string id_text = Trim(c.req.Param("shift_id"));
  TShiftFigures figures;
  if (!id_text.empty()) {
    long long id = 0;
    if (!ParseInt(id_text, id) || id < 1 || id > INT32_MAX || !c.db.ShiftFiguresById(static_cast<int32_t>(id), figures))
      return SendJson(c.res, JsonError("Shift " + CleanText(id_text) + " was not found."), 404);
  } else {
    const std::string till = Trim(c.req.Param("workstation"));
    if (till.empty()) return SendRefusal(c.res, "Name the till (workstation) or the shift_id of the report.");
    if (!c.db.OpenShiftFigures(till, figures))
      return SendJson(c.res, JsonError(CleanText(till) + " has no open shift."), 404);
  }
  if (figures.shift.status == kShiftClosed) return SendJson(c.res, figures.shift.z_report, 200);
  SendOpenShiftReport(c, figures);
}

// "yyyy-mm-dd" with a month 01..12 and a day 01..31.
bool IsDayText(std::string_view day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return false;
  const int month = (day[5] - '0') * 10 + (day[6] - '0'), dom = (day[8] - '0') * 10 + (day[9] - '0');
  return month >= 1 && month <= 12 && dom >= 1 && dom <= 31;
}

// Adds a closed shift's differences by method into `into`, in whole cents.
void AddDifferences(const TJson& z, TJson& into) {
  const TJson* diff = z.contains("difference") ? &z.at("difference") : nullptr;
  if (!diff || !diff->is_object()) return;
  for (auto it = diff->begin(); it != diff->end(); ++it) {
    const double before = into.contains(it.key()) ? into[it.key()].get<double>() : 0.0;
    into[it.key()] = RoundMoney(before + it.value().get<double>());
  }
}

// The owner's day: each shift opened that day as its report (the stored Z
// of a closed one, the X of an open one), and the over/short of the closed
// ones per member of staff who opened them and in all.
void RouteShiftDay(TRouteContext& c) {
  if (!c.may_see_expected)
    return SendJson(c.res, JsonError("Only staff who may see expected amounts can read the shifts of a day."), 403);
  std::string day = Trim(c.req.Param("date"));
  if (day.empty()) day = LocalDate(c.db.Now());
  if (!IsDayText(day)) return SendRefusal(c.res, "Give the date as yyyy-mm-dd.");
  TJson shifts = TJson::array(), staff = TJson::array(), total = TJson::object();
  int32_t open_count = 0;
  for (const TShiftFigures& figures : c.db.ShiftsOfDay(day)) {
    if (figures.shift.status != kShiftClosed) {
      ++open_count;
      shifts.push_back(ShiftReportJson(figures));
      continue;
    }
    std::optional<TJson> z = ParseJsonBody(figures.shift.z_report);
    if (!z || !z->is_object()) continue;
    const std::string who = figures.shift.opened_by;
    auto mine = std::find_if(staff.begin(), staff.end(), [&who](const TJson& s) { return s["staff"] == who; });
    if (mine == staff.end()) {
      staff.push_back({{"staff", who}, {"shifts", 0}, {"difference", TJson::object()}});
      mine = staff.end() - 1;
    }
    (*mine)["shifts"] = (*mine)["shifts"].get<int>() + 1;
    AddDifferences(*z, (*mine)["difference"]);
    AddDifferences(*z, total);
    shifts.push_back(std::move(*z));
  }
  TJson doc;
  doc["ok"] = true;
  doc["date"] = day;
  doc["open_count"] = open_count;
  doc["shifts"] = std::move(shifts);
  doc["staff"] = std::move(staff);
  doc["difference"] = std::move(total);
  SendDocument(c.res, doc);
}

// A positive id in the query member `name`; false when it is missing or
// is not one.
bool IdParam(const THttpRequest& req, const char* name, std::string& text, int32_t& id) {
  text = Trim(req.Param(name));
  long long value = 0;
  if (text.empty() || !ParseInt(text, value) || value < 1 || value > INT32_MAX) return false;
  id = static_cast<int32_t>(value);
  return true;
}

void RouteTripOpen(TRouteContext& c) {
  TBodyFields b(c.body);
  TTripOpenRequest req;
  req.rider_id = b.Integer("rider_id", "riderId", 0);
  req.float_amount = b.Number("float", "float_amount", 0);
  req.workstation = b.Text("workstation", "", "");
  req.staff_name = c.staff_name;
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  if (!ActsForRider(c, req.rider_id)) return;
  std::string error;
  if (!ReadLines(c.body, "load", "Load line", error, [&req](TBodyFields& lb) {
        req.load.push_back({.cylinder_id = lb.Integer("cylinder_id", "cylinderId", 0), .qty = lb.Integer("qty", "", 0)});
      }))
    return SendRefusal(c.res, error);
  TTripFigures trip;
  if (!c.db.OpenTrip(req, trip, error)) return SendRefusal(c.res, error);
  SendDocument(c.res, TripReportJson(trip));
}

// The hand-over answers its document as stored; a preview answers the same
// figures and writes nothing.
void RouteTripClose(TRouteContext& c) {
  TBodyFields b(c.body);
  TTripCloseRequest req;
  req.trip_id = b.Integer("trip_id", "tripId", 0);
  req.counted_cash = b.Number("counted_cash", "countedCash", 0);
  req.counted_mpesa = b.Number("counted_mpesa", "countedMpesa", 0);
  req.workstation = b.Text("workstation", "", "");
  req.preview = b.Flag("preview", "");
  req.staff_name = c.staff_name;
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  if (!b.Has("counted_cash", "countedCash") || !b.Has("counted_mpesa", "countedMpesa"))
    return SendRefusal(c.res, "Enter the counted cash and M-Pesa.");
  std::string error;
  if (!ReadLines(c.body, "returned", "Returned line", error, [&req](TBodyFields& lb) {
        req.returned.push_back({.cylinder_id = lb.Integer("cylinder_id", "cylinderId", 0),
                                .full = lb.Integer("full", "", 0),
                                .empty = lb.Integer("empty", "", 0)});
      }))
    return SendRefusal(c.res, error);
  TTripFigures trip;
  if (c.rider_id && c.db.TripFiguresById(req.trip_id, trip) && !ActsForRider(c, trip.trip.rider_id)) return;
  bool shift_required = false;
  if (!c.db.CloseTrip(req, trip, shift_required, error)) {
    if (shift_required) return SendFlaggedRefusal(c.res, 409, error, "shift_required");
    return SendRefusal(c.res, error);
  }
  if (req.preview) {
    TJson doc = TripReportJson(trip);
    doc["preview"] = true;
    return SendDocument(c.res, doc);
  }
  SendJson(c.res, trip.trip.handover, 200);
}

// A settled trip answers its stored hand-over byte for byte; an open one
// is added up now.
void RouteTrip(TRouteContext& c) {
  std::string text;
  int32_t id = 0;
  TTripFigures trip;
  if (!Trim(c.req.Param("trip_id")).empty()) {
    if (!IdParam(c.req, "trip_id", text, id) || !c.db.TripFiguresById(id, trip))
      return SendJson(c.res, JsonError("Trip " + CleanText(text) + " was not found."), 404);
    if (!ActsForRider(c, trip.trip.rider_id)) return;
  } else {
    if (!IdParam(c.req, "rider_id", text, id)) return SendRefusal(c.res, "Name the rider (rider_id) or the trip (trip_id).");
    if (!ActsForRider(c, id)) return;
    TRiderRecord rider;
    if (!c.db.GetRider(id, rider)) return SendJson(c.res, JsonError("Selected delivery rider not found."), 404);
    if (!c.db.OpenTripFigures(id, trip))
      return SendJson(c.res, JsonError(rider.full_name + " has no open trip."), 404);
  }
  if (trip.trip.status == kTripSettled) return SendJson(c.res, trip.trip.handover, 200);
  SendDocument(c.res, TripReportJson(trip));
}

// The day's trips: each as its document (a settled one its stored
// hand-over, an open one added up now), and per rider the units out,
// delivered, back and missing, and the money expected, counted and the
// difference (counted only once a trip is handed over), in whole cents. A
// caller linked to a rider reads that rider's trips alone.
void RouteTripDay(TRouteContext& c) {
  std::string day = Trim(c.req.Param("date"));
  if (day.empty()) day = LocalDate(c.db.Now());
  if (!IsDayText(day)) return SendRefusal(c.res, "Give the date as yyyy-mm-dd.");
  TJson trips = TJson::array(), riders = TJson::array();
  for (const TTripFigures& f : TripsOfDay(c.db, day)) {
    std::optional<TJson> doc = f.trip.status == kTripSettled ? ParseJsonBody(f.trip.handover) : TripReportJson(f);
    if (!doc || !doc->is_object()) continue;
    const int rider_id = doc->value("rider_id", 0);
    if (c.rider_id && rider_id != c.rider_id) continue;
    auto mine = std::find_if(riders.begin(), riders.end(), [rider_id](const TJson& r) { return r["rider_id"] == rider_id; });
    if (mine == riders.end()) {
      riders.push_back({{"rider_id", rider_id}, {"rider_name", doc->value("rider_name", "")}, {"trips", 0},
                        {"out", 0}, {"delivered", 0}, {"back", 0}, {"missing", 0}});
      mine = riders.end() - 1;
    }
    TJson& r = *mine;
    r["trips"] = r["trips"].get<int>() + 1;
    for (const TJson& item : doc->value("items", TJson::array())) {
      r["out"] = r["out"].get<int>() + item.value("loaded", 0);
      r["delivered"] = r["delivered"].get<int>() + item.value("delivered", 0);
      r["back"] = r["back"].get<int>() + item.value("returned_full", 0);
      r["missing"] = r["missing"].get<int>() + std::max(item.value("missing", 0), 0);
    }
    for (const char* name : {"expected_cash", "counted_cash", "cash_difference", "expected_mpesa", "counted_mpesa",
                             "mpesa_difference"}) {
      const double before = r.contains(name) ? r[name].get<double>() : 0.0;
      const TJson value = doc->value(name, TJson());
      r[name] = value.is_number() ? RoundMoney(before + value.get<double>()) : before;
    }
    trips.push_back(std::move(*doc));
  }
  TJson doc;
  doc["ok"] = true;
  doc["date"] = day;
  doc["trips"] = std::move(trips);
  doc["riders"] = std::move(riders);
  SendDocument(c.res, doc);
}

TJson LedgerEntryJson(const TRiderLedgerRecord& e) {
  return {{"id", e.id},
          {"kind", e.kind},
          {"amount", e.amount},
          {"trip_id", e.trip_id},
          {"reason", e.reason},
          {"recorded_by", e.recorded_by},
          {"workstation", e.workstation},
          {"created_at", e.created_at}};
}

void RouteRiderLedgerRead(TRouteContext& c) {
  std::string text;
  int32_t id = 0;
  if (!IdParam(c.req, "rider_id", text, id)) return SendRefusal(c.res, "Name the rider (rider_id).");
  if (!ActsForRider(c, id)) return;
  TRiderLedger ledger;
  if (!c.db.GetRiderLedger(id, ledger)) return SendJson(c.res, JsonError("Selected delivery rider not found."), 404);
  TJson entries = TJson::array();
  for (const TRiderLedgerRecord& e : ledger.entries) entries.push_back(LedgerEntryJson(e));
  TJson doc;
  doc["ok"] = true;
  doc["rider_id"] = ledger.rider.id;
  doc["rider_name"] = ledger.rider.full_name;
  doc["balance"] = ledger.balance;
  doc["entries"] = std::move(entries);
  SendDocument(c.res, doc);
}

void RouteRiderLedger(TRouteContext& c) {
  TBodyFields b(c.body);
  TRiderLedgerRequest req;
  req.rider_id = b.Integer("rider_id", "riderId", 0);
  req.kind = b.Text("kind", "", "");
  req.amount = b.Number("amount", "", 0);
  req.reason = b.Text("reason", "", "");
  req.workstation = b.Text("workstation", "", "");
  req.staff_name = c.staff_name;
  req.may_write_off = c.may_supervise;
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  if (!ActsForRider(c, req.rider_id)) return;
  TRiderLedgerResult result;
  std::string error;
  if (!c.db.RecordRiderLedger(req, result, error)) {
    if (result.shift_required) return SendFlaggedRefusal(c.res, 409, error, "shift_required");
    return SendJson(c.res, JsonError(error), result.not_allowed ? 403 : 400);
  }
  TJson doc;
  doc["ok"] = true;
  doc["entry"] = LedgerEntryJson(result.entry);
  doc["balance"] = result.balance;
  SendDocument(c.res, doc);
}

void RouteDeliveryStatus(TRouteContext& c) {
  TBodyFields b(c.body);
  int32_t id = b.Integer("delivery_id", "id", 0);
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  // A rider's account marks his own drops, not the counter's orders.
  TDeliveryRecord order;
  if (c.rider_id && c.db.GetDelivery(id, order) && !ActsForRider(c, order.rider_id)) return;
  std::string error;
  if (!c.db.UpdateDeliveryStatus(id, b.Text("status", "", "Delivered"), error))
    return SendRefusal(c.res, error);
  SendOk(c.res);
}

void RouteCylinder(TRouteContext& c) {
  TBodyFields b(c.body);
  TCylinderSave item;
  item.id = b.Integer("id", "cylinderId", 0);
  item.sku = b.Text("sku", "", "");
  item.brand_name = b.Text("brand_name", "brandName", "");
  item.category = b.Text("category", "", "LPG 13kg");
  item.refill_price = b.Number("refill_price", "refillPrice", 0);
  item.outright_price = b.Number("outright_price", "outrightPrice", 0);
  item.deposit_value = b.Number("deposit_value", "depositValue", 0);
  item.full_stock = b.Integer("full_stock", "fullStock", 0);
  item.empty_stock = b.Integer("empty_stock", "emptyStock", 0);
  item.customer_held_empties = b.Integer("customer_held_empties", "customerHeldEmpties", 0);
  item.active = b.Integer("active", "", 1) != 0;
  item.tax_type = b.Text("tax_type", "taxType", "");
  item.brand_given = b.Has("brand", "");
  item.brand = b.Text("brand", "", "");
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  int32_t new_id = 0;
  std::string error;
  if (!c.db.SaveCylinder(item, new_id, error)) return SendRefusal(c.res, error);
  SendOkId(c.res, new_id);
}

void RouteRefillBatch(TRouteContext& c) {
  TBodyFields b(c.body);
  TRefillBatchRequest req;
  req.new_purchase = AsciiLower(b.Text("source_mode", "sourceMode", "convert_empties")) == "new_purchase" ||
                     b.Integer("new_purchase", "newPurchase", 0) == 1;
  req.supplier_name = b.Text("supplier_name", "supplierName", "Bottling Plant");
  req.batch_date = b.Text("batch_date", "batchDate", "");
  req.notes = b.Text("notes", "", "");
  req.unit_cost = b.Number("unit_cost", "unitCost", 0);
  req.qty = b.Integer("qty_refilled", "qty", 0);
  req.cylinder_id = b.Integer("cylinder_id", "cylinderId", 0);
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  TRefillBatchResult batch;
  std::string error;
  if (!c.db.AddRefillBatch(req, batch, error)) return SendRefusal(c.res, error);
  TJson doc;
  doc["ok"] = true;
  doc["id"] = batch.batch.id;
  doc["qty_refilled"] = batch.batch.qty_refilled;
  doc["total_cost"] = batch.batch.total_cost;
  doc["empties_converted"] = batch.empties_converted;
  doc["new_full_stock"] = batch.new_full_stock;
  doc["new_empty_stock"] = batch.new_empty_stock;
  SendDocument(c.res, doc);
}

void RouteEmptyReturn(TRouteContext& c) {
  TBodyFields b(c.body);
  TEmptiesReturnRequest req;
  req.qty = b.Integer("qty_returned", "qty", 1);
  req.ledger_id = b.Integer("ledger_id", "id", 0);
  req.notes = b.Text("notes", "", "");
  req.workstation = b.Text("workstation", "", "");
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  TEmptiesReturnResult ret;
  std::string error;
  if (!c.db.ReturnEmpties(req, ret, error)) return SendRefusal(c.res, error);
  TJson doc;
  doc["ok"] = true;
  doc["ledger_id"] = ret.ledger.id;
  doc["empties_owed"] = ret.ledger.empties_owed;
  doc["deposit_held"] = ret.ledger.deposit_held;
  doc["new_empty_stock"] = ret.new_empty_stock;
  doc["new_customer_held"] = ret.new_customer_held;
  // Deposits taken in money: what to hand the customer back.
  if (ret.deposit_paid_back) doc["deposit_paid_back"] = ret.deposit_released;
  SendDocument(c.res, doc);
}

void RouteRider(TRouteContext& c) {
  TBodyFields b(c.body);
  TRiderSave rider;
  rider.id = b.Integer("id", "riderId", 0);
  rider.full_name = b.Text("full_name", "fullName", "");
  rider.phone = b.Text("phone", "", "");
  rider.bike_plate = b.Text("bike_plate", "bikePlate", "");
  rider.route_zone = b.Text("route_zone", "routeZone", "");
  rider.active = b.Integer("active", "", 1) != 0;
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  int32_t new_id = 0;
  std::string error;
  if (!c.db.SaveRider(rider, new_id, error)) return SendRefusal(c.res, error);
  SendOkId(c.res, new_id);
}

void RouteSettings(TRouteContext& c) {
  TBodyFields b(c.body);
  TDepotSettings s;
  c.db.GetSettings(s);
  s.depot_name = b.Text("depot_name", "depotName", s.depot_name);
  s.branch_name = b.Text("branch_name", "branchName", s.branch_name);
  s.currency = b.Text("currency", "", s.currency);
  s.paybill_no = b.Text("paybill_no", "paybillNo", s.paybill_no);
  s.till_no = b.Text("till_no", "tillNo", s.till_no);
  s.tax_pin = b.Text("tax_pin", "taxPin", s.tax_pin);
  s.phone = b.Text("phone", "", s.phone);
  s.receipt_footer = b.Text("receipt_footer", "receiptFooter", s.receipt_footer);
  s.default_delivery_fee = b.Number("default_delivery_fee", "defaultDeliveryFee", s.default_delivery_fee);
  s.low_full_alert = b.Integer("low_full_alert", "lowFullAlert", s.low_full_alert);
  s.brand_color = b.Text("brand_color", "brandColor", s.brand_color);
  s.address_line = b.Text("address_line", "addressLine", s.address_line);
  // A present logo member that is not a string clears the logo.
  if (b.Has("logo_data_uri", "logoDataURI")) s.logo_data_uri = b.Text("logo_data_uri", "logoDataURI", "");
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  std::string error;
  if (!c.db.SaveSettings(s, error)) return SendRefusal(c.res, error);
  TDepotSettings fresh;
  c.db.GetSettings(fresh);
  TJson doc;
  doc["ok"] = true;
  doc["settings"] = SettingsToJson(fresh);
  SendDocument(c.res, doc);
}

void RoutePreset(TRouteContext& c) {
  std::string error;
  if (!c.db.ApplyPreset(JsonText(c.body, "preset", "presetType", "lpg_depot_ke"), error))
    return SendRefusal(c.res, error);
  SendOk(c.res);
}

void RouteReceipt(TRouteContext& c) {
  static constexpr std::string_view kPrefix = "/api/receipt/";
  std::string key = StartsWith(c.req.path, kPrefix) ? Trim(std::string_view(c.req.path).substr(kPrefix.size()))
                                                    : Trim(c.req.Param("id"));
  TDeliveryRecord d;
  long long id = 0;
  bool found = ParseInt(key, id) && id > 0 && id <= INT32_MAX ? c.db.GetDelivery(static_cast<int32_t>(id), d)
                                                             : c.db.GetDeliveryByOrderNo(key, d);
  if (!found) return SendJson(c.res, kReceiptNotFound, 404);
  TDepotSettings s;
  c.db.GetSettings(s);
  std::vector<TCorrectionRecord> corrections = c.db.CorrectionsOfOrders(d.id, d.id);
  TRefillCareSettings care;
  GetRefillCareSettings(c.db, care);
  const TSlipRegister reg{care.licence_no, MarksOfOrders(c.db, d.id, d.id)};
  c.after_unlock = [&res = c.res, format = AsciiLower(Trim(c.req.Param("format"))), d = std::move(d),
                    s = std::move(s), corrections = std::move(corrections), reg] {
    if (format == "json") {
      TJson doc;
      doc["ok"] = true;
      doc["id"] = d.id;
      doc["order_no"] = d.order_no;
      doc["html"] = MarkCorrectedHtml(TReceiptFormatter::BuildSlipHtml(d, s, false, reg), corrections, s);
      doc["escpos"] = MarkCorrectedText(TReceiptFormatter::BuildSlipText(d, s, reg), corrections, s);
      return SendDocument(res, doc);
    }
    bool text = format == "escpos";
    res.status = 200;
    res.content_type = text ? "text/plain; charset=utf-8" : "text/html; charset=utf-8";
    res.SetHeader("Connection", "close");
    res.SetHeader("Cache-Control", "no-cache");
    res.body = text ? MarkCorrectedText(TReceiptFormatter::BuildSlipText(d, s, reg), corrections, s)
                    : MarkCorrectedHtml(TReceiptFormatter::BuildSlipHtml(d, s, true, reg), corrections, s);
  };
}

// --- corrections ---

void RouteCorrection(TRouteContext& c) {
  TBodyFields b(c.body);
  TCorrectionRequest req;
  req.kind = b.Text("kind", "", "");
  req.order_no = b.Text("order_no", "orderNo", "");
  req.sale_ref = b.Text("sale_ref", "saleRef", "");
  req.qty = b.Integer("qty", "quantity", 0);
  req.reason_code = b.Text("reason_code", "reasonCode", "");
  req.reason_text = b.Text("reason_text", "reasonText", "");
  req.refund_method = b.Text("refund_method", "refundMethod", "");
  req.refund_ref = b.Text("refund_ref", "refundRef", "");
  req.workstation = b.Text("workstation", "", "");
  req.staff_name = c.staff_name;
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  const std::string actor = c.staff_name.empty() ? CleanText(req.workstation) : c.staff_name;
  if (c.pin_refused) {
    c.db.AppendAuditEntries({{.id = 0,
                              .ts = LocalStamp(c.db.Now()),
                              .actor = actor.empty() ? "System" : actor,
                              .event = "Correction refused: the supervisor PIN was not correct"}});
    return SendFlaggedRefusal(c.res, 403, "The supervisor PIN is not correct.", "supervisor_required");
  }
  // One allowed to approve corrections needs no one else's PIN.
  req.supervisor = c.may_supervise ? (actor.empty() ? std::string("System") : actor) : c.supervisor;
  TCorrectionResult done;
  std::string error;
  if (!c.db.CreateCorrection(req, done, error)) {
    if (done.needs_supervisor) return SendFlaggedRefusal(c.res, 403, error, "supervisor_required");
    return SendRefusal(c.res, error);
  }
  TDepotSettings s;
  c.db.GetSettings(s);
  c.after_unlock = [&res = c.res, done = std::move(done), s = std::move(s)] {
    TJson doc;
    doc["ok"] = true;
    doc["correction_id"] = done.correction_id;
    doc["kind"] = done.lines.front().kind;
    doc["sale_ref"] = done.lines.front().sale_ref;
    doc["amount"] = done.amount;
    doc["refund_method"] = done.lines.front().refund_method;
    doc["receipt_html"] = CorrectionSlipHtml(done, s, false);
    doc["escpos"] = CorrectionSlipText(done, s);
    SendDocument(res, doc);
  };
}

// Adds one correction line into the summary entry keyed `key` = `value`.
void AddToSummary(TJson& list, const char* key, const std::string& value, const TCorrectionRecord& row) {
  auto it = std::find_if(list.begin(), list.end(), [&](const TJson& e) { return e[key] == value; });
  if (it == list.end()) {
    list.push_back({{key, value}, {"count", 0}, {"amount", 0.0}, {"ids", TJson::array()}});
    it = list.end() - 1;
  }
  TJson& ids = (*it)["ids"];
  if (std::find(ids.begin(), ids.end(), TJson(row.correction_id)) == ids.end()) {
    ids.push_back(row.correction_id);
    (*it)["count"] = (*it)["count"].get<int>() + 1;
  }
  (*it)["amount"] = RoundMoney((*it)["amount"].get<double>() + row.amount);
}

void DropIds(TJson& list) {
  for (TJson& e : list) e.erase("ids");
}

// The corrections report: every corrected line of the period, or of one
// sale, with the totals by day, by staff member and by reason.
void RouteCorrections(TRouteContext& c) {
  const std::string from = Trim(c.req.Param("from")), to = Trim(c.req.Param("to"));
  const std::string sale_key = Trim(c.req.Param("sale_ref")).empty() ? Trim(c.req.Param("order_no"))
                                                                      : Trim(c.req.Param("sale_ref"));
  if ((!from.empty() && !IsDayText(from)) || (!to.empty() && !IsDayText(to)))
    return SendRefusal(c.res, "Give the dates as yyyy-mm-dd.");
  std::vector<TCorrectionRecord> rows;
  if (!sale_key.empty()) {
    TSaleResult sale;
    if (!c.db.GetSale(sale_key, sale)) return SendJson(c.res, JsonError("Sale not found."), 404);
    rows = c.db.CorrectionsOfOrders(sale.sale.first_order_id, sale.sale.last_order_id);
  } else {
    rows = c.db.ListCorrections(from, to);
  }
  TJson list = TJson::array(), by_day = TJson::array(), by_staff = TJson::array(), by_reason = TJson::array(),
        all = TJson::array();
  for (const TCorrectionRecord& r : rows) {
    TJson row;
    row["correction_id"] = r.correction_id;
    row["kind"] = r.kind;
    row["sale_ref"] = r.sale_ref;
    row["order_no"] = r.order_no;
    row["qty"] = r.qty;
    row["amount"] = r.amount;
    row["reason_code"] = r.reason_code;
    row["reason"] = ReasonLabel(r.reason_code);
    row["reason_text"] = r.reason_text;
    row["refund_method"] = r.refund_method;
    row["refund_ref"] = r.refund_ref;
    row["staff"] = r.staff_name;
    row["supervisor"] = r.supervisor;
    row["workstation"] = r.workstation;
    row["created_at"] = r.created_at;
    list.push_back(std::move(row));
    AddToSummary(by_day, "day", r.created_at.substr(0, 10), r);
    AddToSummary(by_staff, "staff", r.staff_name, r);
    AddToSummary(by_reason, "reason_code", r.reason_code, r);
    AddToSummary(all, "all", "", r);
  }
  for (TJson* l : {&by_day, &by_staff, &by_reason, &all}) DropIds(*l);
  TJson doc;
  doc["ok"] = true;
  doc["rows"] = std::move(list);
  doc["by_day"] = std::move(by_day);
  doc["by_staff"] = std::move(by_staff);
  doc["by_reason"] = std::move(by_reason);
  doc["count"] = all.empty() ? 0 : all[0]["count"].get<int>();
  doc["amount"] = all.empty() ? 0.0 : all[0]["amount"].get<double>();
  SendDocument(c.res, doc);
}

TJson CorrectionSettingsDocument(const TCorrectionSettings& s) {
  TJson doc;
  doc["ok"] = true;
  doc["approval_limit"] = s.approval_limit;
  return doc;
}

void RouteCorrectionSettingsRead(TRouteContext& c) {
  TCorrectionSettings s;
  c.db.GetCorrectionSettings(s);
  SendDocument(c.res, CorrectionSettingsDocument(s));
}

void RouteCorrectionSettings(TRouteContext& c) {
  TBodyFields b(c.body);
  TCorrectionSettings s;
  c.db.GetCorrectionSettings(s);
  s.approval_limit = b.Number("approval_limit", "approvalLimit", s.approval_limit);
  std::string error;
  if (!c.db.SaveCorrectionSettings(s, error)) return SendRefusal(c.res, error);
  c.db.GetCorrectionSettings(s);
  SendDocument(c.res, CorrectionSettingsDocument(s));
}

constexpr const char* kDownloadsBusy =
    "{\"ok\":false,\"error\":\"Too many reports and exports are being downloaded at once. Please try again "
    "when one has finished.\"}";

// Everything that can be refused is decided here, before the status and
// headers go out: once the body streams, a failure can only cut it short.
// False (answered 503) when too many downloads kept running for a while.
bool SetDocumentBody(TRouteContext& c, TDocumentForm form, const std::string& kind) {
  const std::string from = c.req.Param("from"), to = c.req.Param("to");
  if (!c.downloads) {
    c.res.body = TReportStream(c.db, form, kind, from, to).ReadAll();
    return true;
  }
  std::shared_ptr<THttpBodySource> source = c.downloads->Open(form, kind, from, to);
  if (!source) {
    SendJson(c.res, kDownloadsBusy, 503);
    return false;
  }
  c.res.stream = std::move(source);
  return true;
}

void RouteReportPreview(TRouteContext& c) {
  std::string kind = c.req.Param("type");
  if (kind.empty()) kind = c.req.Param("kind");
  if (kind.empty()) kind = "sales";
  SendJson(c.res, "", 200);
  SetDocumentBody(c, TDocumentForm::kReportJson, kind);
}

// The kind goes into the download file name; characters that could end the
// quoted name or split the header are replaced, anything else is kept.
std::string SafeFileNamePart(const std::string& kind) {
  std::string out;
  for (char ch : kind) {
    unsigned char u = static_cast<unsigned char>(ch);
    out += (u < 32 || u == 127 || ch == '"' || ch == '\\' || ch == '/') ? '_' : ch;
  }
  return out;
}

void SetDownloadHeaders(TRouteContext& c, const std::string& kind, const char* content_type, const char* extension) {
  c.res.status = 200;
  c.res.SetHeader("Connection", "close");
  c.res.content_type = content_type;
  c.res.SetHeader("Content-Disposition",
                  "attachment; filename=\"tovani_gas_water_" + SafeFileNamePart(kind) + extension + "\"");
}

std::string ExportKind(TRouteContext& c) {
  std::string kind = c.req.Param("type");
  return kind.empty() ? "sales" : kind;
}

void SendExport(TRouteContext& c, bool csv) {
  const std::string kind = ExportKind(c);
  // ?bom=1: for spreadsheet programs, which read a CSV without the mark in
  // another encoding.
  const bool marked = csv && c.req.Param("bom") == "1";
  // Opened before any header is set: a refused export must answer as a
  // plain error, not as a download.
  if (!SetDocumentBody(c, marked ? TDocumentForm::kCsvWithMark : csv ? TDocumentForm::kCsv : TDocumentForm::kSpreadsheet,
                       kind))
    return;
  SetDownloadHeaders(c, kind, csv ? "text/csv; charset=utf-8" : "application/vnd.ms-excel; charset=utf-8",
                     csv ? ".csv" : ".xls");
}

void RouteExportCsv(TRouteContext& c) { SendExport(c, true); }
void RouteExportExcel(TRouteContext& c) { SendExport(c, false); }

// Written whole before any header is set, like the others' first pass, so
// that a failure answers as an error rather than a cut-off download.
void RouteExportWorkbook(TRouteContext& c) {
  const std::string kind = ExportKind(c), from = c.req.Param("from"), to = c.req.Param("to");
  if (!c.downloads) {
    c.res.body = TWorkbookFile(c.db, kind, from, to).ReadAll();
  } else {
    std::shared_ptr<THttpBodySource> source = c.downloads->OpenWorkbook(kind, from, to);
    if (!source) return SendJson(c.res, kDownloadsBusy, 503);
    c.res.stream = std::move(source);
  }
  SetDownloadHeaders(c, kind, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx");
}

// --- refill reminders and the cylinder register ---

// A whole number of days from the query, `def` when absent; false (and a
// refusal sent) when it is not one within 0..max.
bool DaysParam(TRouteContext& c, int32_t def, int32_t max, int32_t& out) {
  const std::string text = Trim(c.req.Param("days"));
  out = def;
  if (text.empty()) return true;
  long long v = 0;
  if (!ParseInt(text, v) || v < 0 || v > max) {
    SendRefusal(c.res, "Days must be a whole number from 0 to " + std::to_string(max) + ".");
    return false;
  }
  out = static_cast<int32_t>(v);
  return true;
}

TJson ReminderSettingsDocument(const TRefillCareSettings& s) {
  TJson doc;
  doc["ok"] = true;
  doc["enabled"] = s.reminders_enabled != 0;
  doc["channel"] = s.reminder_channel;
  doc["template"] = s.reminder_template;
  doc["days_ahead"] = s.reminder_days_ahead;
  doc["last_run_on"] = s.reminders_run_on;
  return doc;
}

void RouteReminderSettingsRead(TRouteContext& c) {
  TRefillCareSettings s;
  GetRefillCareSettings(c.db, s);
  SendDocument(c.res, ReminderSettingsDocument(s));
}

// A member left out keeps its stored value.
void RouteReminderSettings(TRouteContext& c) {
  TBodyFields b(c.body);
  TRefillCareSettings s;
  GetRefillCareSettings(c.db, s);
  const bool enabled = b.Has("enabled", "") ? b.Flag("enabled", "") : s.reminders_enabled != 0;
  const std::string channel = b.Text("channel", "", s.reminder_channel);
  const std::string text = b.Text("template", "", s.reminder_template);
  const int32_t days = b.Integer("days_ahead", "daysAhead", s.reminder_days_ahead);
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  std::string error;
  if (!SaveReminderSettings(c.db, enabled, channel, text, days, error)) return SendRefusal(c.res, error);
  GetRefillCareSettings(c.db, s);
  SendDocument(c.res, ReminderSettingsDocument(s));
}

void RouteRemindersDue(TRouteContext& c) {
  TRefillCareSettings s;
  GetRefillCareSettings(c.db, s);
  int32_t days = 0;
  if (!DaysParam(c, s.reminder_days_ahead, 365, days)) return;
  std::set<std::string> stopped;
  for (const TReminderStop& stop : ReminderStops(c.db)) stopped.insert(stop.customer_phone);
  const std::string today = LocalDate(c.db.Now());
  TJson items = TJson::array();
  for (const TDueReminder& due : DueReminders(c.db, today, days)) {
    TJson item;
    item["customer_name"] = due.customer_name;
    item["customer_phone"] = due.customer_phone;
    item["cylinder_id"] = due.cylinder_id;
    item["cylinder_name"] = due.cylinder_name;
    item["last_refill_at"] = due.last_refill_at;
    item["interval_days"] = due.interval_days;
    item["due_on"] = due.due_on;
    item["stopped"] = stopped.count(PhoneKey(due.customer_phone)) > 0;
    items.push_back(std::move(item));
  }
  TJson doc;
  doc["ok"] = true;
  doc["today"] = today;
  doc["days"] = days;
  doc["items"] = std::move(items);
  SendDocument(c.res, doc);
}

void RouteReminderStopsRead(TRouteContext& c) {
  TJson items = TJson::array();
  for (const TReminderStop& stop : ReminderStops(c.db)) {
    TJson item;
    item["customer_phone"] = stop.customer_phone;
    item["note"] = stop.note;
    item["updated_by"] = stop.updated_by;
    item["updated_at"] = stop.updated_at;
    items.push_back(std::move(item));
  }
  SendItems(c.res, std::move(items));
}

// "stop" left out puts the phone on the list.
void RouteReminderStop(TRouteContext& c) {
  TBodyFields b(c.body);
  const std::string phone = b.Text("customer_phone", "customerPhone", "");
  const bool stop = b.Has("stop", "") ? b.Flag("stop", "") : true;
  const std::string note = b.Text("note", "", "");
  std::string error;
  if (!SetReminderStop(c.db, phone, stop, note, c.staff_name, error)) return SendRefusal(c.res, error);
  TJson doc;
  doc["ok"] = true;
  doc["customer_phone"] = PhoneKey(phone);
  doc["stop"] = stop;
  SendDocument(c.res, doc);
}

// Sends now rather than waiting for the daily run: still never outside
// the hours, and never a second message for a cycle.
void RouteRemindersRun(TRouteContext& c) {
  c.after_unlock = [&res = c.res, run = c.run_reminders] {
    const TReminderRun r = run(true);
    if (!r.refused.empty()) return SendJson(res, JsonError(r.refused), 409);
    TJson doc;
    doc["ok"] = true;
    doc["sent"] = r.sent;
    doc["failed"] = r.failed;
    doc["skipped"] = r.skipped;
    SendDocument(res, doc);
  };
}

void RouteRemindersReport(TRouteContext& c) {
  int32_t days = 0;
  if (!DaysParam(c, 30, 3660, days)) return;
  const std::string since = LocalDateDaysBefore(c.db.Now(), days);
  int32_t sent = 0, failed = 0, skipped = 0, worked = 0;
  TJson items = TJson::array();
  for (const TReminderOutcome& o : ReminderOutcomes(c.db, since)) {
    const TReminderLogRecord& e = o.entry;
    sent += e.status == "sent";
    failed += e.status == "failed";
    skipped += e.status == "skipped";
    worked += o.worked;
    TJson item;
    item["created_at"] = e.created_at;
    item["customer_name"] = e.customer_name;
    item["customer_phone"] = e.customer_phone;
    item["cylinder_id"] = e.cylinder_id;
    item["cylinder_name"] = e.cylinder_name;
    item["due_on"] = e.due_on;
    item["channel"] = e.channel;
    item["status"] = e.status;
    item["reason"] = e.reason;
    item["worked"] = o.worked;
    item["worked_order_no"] = o.worked_order_no;
    items.push_back(std::move(item));
  }
  TJson doc;
  doc["ok"] = true;
  doc["since"] = since;
  doc["sent"] = sent;
  doc["failed"] = failed;
  doc["skipped"] = skipped;
  doc["worked"] = worked;
  doc["items"] = std::move(items);
  SendDocument(c.res, doc);
}

TJson RegisterSettingsDocument(TGasWaterDB& db) {
  TRefillCareSettings s;
  GetRefillCareSettings(db, s);
  TJson doc;
  doc["ok"] = true;
  doc["licence_no"] = s.licence_no;
  doc["authorised_brands"] = BrandList(s.authorised_brands);
  doc["require_serial_seal"] = s.require_marks != 0;
  TJson brands = TJson::array();
  for (const TItemBrand& b : ItemBrands(db)) brands.push_back(TJson{{"cylinder_id", b.cylinder_id}, {"brand", b.brand}});
  doc["item_brands"] = std::move(brands);
  return doc;
}

void RouteRegisterSettingsRead(TRouteContext& c) { SendDocument(c.res, RegisterSettingsDocument(c.db)); }

// A member left out keeps its stored value; the brands come as a list or
// as one comma-separated text.
void RouteRegisterSettings(TRouteContext& c) {
  TBodyFields b(c.body);
  TRefillCareSettings s;
  GetRefillCareSettings(c.db, s);
  const std::string licence = b.Text("licence_no", "licenceNo", s.licence_no);
  std::string brands = s.authorised_brands;
  if (c.body.contains("authorised_brands")) {
    const TJson& given = c.body.at("authorised_brands");
    if (given.is_array()) {
      brands.clear();
      for (const TJson& brand : given) {
        if (!brand.is_string()) return SendRefusal(c.res, "List each authorised brand as a text.");
        brands += (brands.empty() ? "" : ",") + brand.get<std::string>();
      }
    } else {
      brands = b.Text("authorised_brands", "", "");
    }
  }
  const bool require =
      b.Has("require_serial_seal", "") ? b.Flag("require_serial_seal", "") : s.require_marks != 0;
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  std::string error;
  if (!SaveRegisterSettings(c.db, licence, brands, require, error)) return SendRefusal(c.res, error);
  SendDocument(c.res, RegisterSettingsDocument(c.db));
}

void SendRegister(TRouteContext& c, const std::vector<TRegisterEntry>& entries, TJson doc) {
  TJson items = TJson::array();
  for (const TRegisterEntry& e : entries) {
    TJson item;
    item["cylinder_serial"] = e.last.serial;
    item["brand"] = e.last.brand;
    item["last_customer_name"] = e.last.customer_name;
    item["last_customer_phone"] = e.last.customer_phone;
    item["last_refill_at"] = e.last.created_at;
    item["seal_no"] = e.last.seal_no;
    item["swapped_from"] = e.last.swapped_from;
    item["retest_due"] = e.last.retest_due;
    item["refills"] = e.refills;
    items.push_back(std::move(item));
  }
  doc["ok"] = true;
  doc["items"] = std::move(items);
  SendDocument(c.res, doc);
}

void RouteRegister(TRouteContext& c) { SendRegister(c, CylinderRegister(c.db, c.req.Param("q")), TJson::object()); }

void RouteRetestDue(TRouteContext& c) {
  int32_t days = 0;
  if (!DaysParam(c, 30, 3660, days)) return;
  const std::string until = AddDays(LocalDate(c.db.Now()), days);
  TJson doc;
  doc["until"] = until;
  SendRegister(c, RetestDue(c.db, until), std::move(doc));
}

void RouteRetest(TRouteContext& c) {
  TBodyFields b(c.body);
  const std::string serial = b.Text("cylinder_serial", "cylinderSerial", "");
  const std::string date = b.Text("retest_due", "retestDue", "");
  std::string error;
  if (!SetRetestDue(c.db, serial, date, error)) return SendRefusal(c.res, error);
  SendOk(c.res);
}

// --- electronic tax invoices ---

TJson EtimsSettingsDocument(const TEtimsSettings& s) {
  TJson doc;
  doc["ok"] = true;
  doc["enabled"] = s.enabled != 0;
  doc["tin"] = s.tin;
  doc["branch_id"] = s.branch_id;
  doc["device_serial"] = s.device_serial;
  doc["environment"] = s.environment;
  doc["default_tax_type"] = s.default_tax_type;
  doc["fee_tax_type"] = s.fee_tax_type;
  doc["deposit_tax_type"] = s.deposit_tax_type;
  return doc;
}

void RouteEtimsSettingsRead(TRouteContext& c) {
  TEtimsSettings s;
  c.db.GetEtimsSettings(s);
  SendDocument(c.res, EtimsSettingsDocument(s));
}

// A member left out keeps its stored value.
void RouteEtimsSettings(TRouteContext& c) {
  TBodyFields b(c.body);
  TEtimsSettings s;
  c.db.GetEtimsSettings(s);
  if (b.Has("enabled", "")) s.enabled = b.Flag("enabled", "") ? 1 : 0;
  const std::pair<const char*, std::string*> texts[] = {
      {"tin", &s.tin},
      {"branch_id", &s.branch_id},
      {"device_serial", &s.device_serial},
      {"environment", &s.environment},
      {"default_tax_type", &s.default_tax_type},
      {"fee_tax_type", &s.fee_tax_type},
      {"deposit_tax_type", &s.deposit_tax_type}};
  for (const auto& [name, member] : texts)
    if (b.Has(name, "")) *member = b.Text(name, "", "");
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  std::string error;
  if (!c.db.SaveEtimsSettings(s, error)) return SendRefusal(c.res, error);
  c.db.GetEtimsSettings(s);
  SendDocument(c.res, EtimsSettingsDocument(s));
}

void RouteEtimsQueue(TRouteContext& c) {
  long long limit = 50;
  if (!c.req.Param("limit").empty() && (!ParseInt(c.req.Param("limit"), limit) || limit < 1 || limit > 500))
    return SendRefusal(c.res, "Limit must be a whole number from 1 to 500.");
  const TEtimsQueueSummary q = c.db.EtimsQueue(static_cast<int>(limit));
  TJson doc;
  doc["ok"] = true;
  doc["pending"] = q.pending;
  doc["accepted"] = q.accepted;
  doc["refused"] = q.refused;
  doc["oldest_pending_at"] = q.oldest_pending_at > 0 ? TJson(LocalStamp(q.oldest_pending_at)) : TJson();
  TJson items = TJson::array();
  for (const TEtimsInvoiceRecord& inv : q.items) {
    TJson item;
    item["invoice_no"] = inv.invoice_no;
    item["sale_ref"] = inv.sale_ref;
    item["receipt_type"] = inv.receipt_type;
    item["original_invoice_no"] = inv.original_invoice_no;
    item["status"] = inv.status;
    item["kra_receipt_no"] = inv.receipt_no;
    item["message"] = inv.message;
    item["result_code"] = inv.result_code;
    item["attempts"] = inv.attempts;
    item["created_at"] = inv.created_at;
    item["answered_at"] = inv.answered_at;
    items.push_back(std::move(item));
  }
  doc["items"] = std::move(items);
  SendDocument(c.res, doc);
}

void RouteEtimsResend(TRouteContext& c) {
  TBodyFields b(c.body);
  const int32_t invoice_no = b.Integer("invoice_no", "invoiceNo", 0);
  if (!b.Error().empty()) return SendRefusal(c.res, b.Error());
  std::string error;
  if (!c.db.ResendEtimsInvoice(invoice_no, error)) return SendRefusal(c.res, error);
  SendOk(c.res);
}

// Tried in this order; the first whose method and path match answers.
const TDepotRoute kDepotRoutes[] = {
    {{"GET", "/api/state"}, TAccess::kRead, false, RouteState, true},
    {{"GET", "/api/dashboard"}, TAccess::kRead, false, RouteDashboard, true},
    {{"GET", "/api/ledger"}, TAccess::kRead, false, RouteLedger, true},
    {{"POST", "/api/delivery"}, TAccess::kCreate, true, RouteDelivery},
    {{"POST", "/api/sale"}, TAccess::kCreate, true, RouteSale, false, false, true},
    {{"GET", "/api/sale"}, TAccess::kRead, false, RouteSaleLookup, true},
    {{"GET", "/api/mpesa/open"}, TAccess::kRead, false, RouteMpesaOpen, true},
    {{"POST", "/api/mpesa/settle"}, TAccess::kCreate, true, RouteMpesaSettle, false, false, true},
    // Only the restore question asks it, and only those who may restore.
    {{"GET", "/api/restore-preview"}, TAccess::kSettings, false, RouteRestorePreview, true},
    // The owner's reconciliation: the rights of the shifts of a day. Team
    // sync replays none of it: the statement and the owner's answers belong
    // to this depot's books, and a settle or fix replayed elsewhere would
    // land on sales that may differ there.
    {{"POST", kMpesaStatementPath}, TAccess::kCreate, false, RouteMpesaStatement, false, false, true, true, false, "text/csv"},
    {{"GET", "/api/mpesa/reconciliation"}, TAccess::kRead, false, RouteMpesaReconciliation, true, false, false, true},
    {{"GET", "/api/mpesa/codes"}, TAccess::kRead, false, RouteMpesaCodes, true, false, false, true},
    {{"POST", "/api/mpesa/resolve"}, TAccess::kCreate, true, RouteMpesaResolve, false, false, true, true},
    {{"POST", "/api/delivery-status"}, TAccess::kCreate, true, RouteDeliveryStatus, false, false, false, true},
    {{"GET", "/api/shift/settings"}, TAccess::kRead, false, RouteShiftSettingsRead, true},
    {{"POST", "/api/shift/settings"}, TAccess::kSettings, true, RouteShiftSettings},
    {{"POST", "/api/shift/open"}, TAccess::kCreate, true, RouteShiftOpen, false, false, true, true},
    {{"POST", "/api/shift/cash"}, TAccess::kCreate, true, RouteShiftCash, false, false, true},
    {{"POST", "/api/shift/close"}, TAccess::kCreate, true, RouteShiftClose, false, false, true, true},
    {{"GET", "/api/shift/report"}, TAccess::kRead, false, RouteShiftReport, true, false, false, true},
    {{"GET", "/api/shift/day"}, TAccess::kRead, false, RouteShiftDay, true, false, false, true},
    {{"POST", "/api/trip/open"}, TAccess::kCreate, true, RouteTripOpen, false, false, true, true},
    {{"POST", "/api/trip/close"}, TAccess::kCreate, true, RouteTripClose, false, false, true, true},
    {{"GET", "/api/trip"}, TAccess::kRead, false, RouteTrip, true, false, false, true},
    {{"GET", "/api/trip/day"}, TAccess::kRead, false, RouteTripDay, true, false, false, true},
    {{"POST", "/api/correction"}, TAccess::kCreate, true, RouteCorrection, false, false, true, true, true},
    {{"GET", "/api/corrections"}, TAccess::kRead, false, RouteCorrections, true},
    {{"GET", "/api/correction/settings"}, TAccess::kRead, false, RouteCorrectionSettingsRead, true},
    {{"POST", "/api/correction/settings"}, TAccess::kSettings, true, RouteCorrectionSettings},
    {{"GET", "/api/rider-ledger"}, TAccess::kRead, false, RouteRiderLedgerRead, true, false, false, true},
    {{"POST", "/api/rider-ledger"}, TAccess::kCreate, true, RouteRiderLedger, false, false, true, true},
    // The depot's own link to KRA: team sync replays none of it, since each
    // depot's invoices are numbered and sent by that depot alone.
    {{"GET", "/api/etims/settings"}, TAccess::kRead, false, RouteEtimsSettingsRead, true},
    {{"POST", "/api/etims/settings"}, TAccess::kSettings, true, RouteEtimsSettings},
    {{"GET", "/api/etims/queue"}, TAccess::kRead, false, RouteEtimsQueue, true},
    {{"POST", "/api/etims/resend"}, TAccess::kSettings, true, RouteEtimsResend},
    // Reminders and the register: settings need the settings right, the
    // register and due lists what reports need, the stop list any clerk.
    // Team sync replays none of them: they are this depot's own choices,
    // and a replayed run would message customers twice.
    {{"GET", "/api/reminders/settings"}, TAccess::kSettings, false, RouteReminderSettingsRead, true},
    {{"POST", "/api/reminders/settings"}, TAccess::kSettings, true, RouteReminderSettings},
    {{"GET", "/api/reminders/due"}, TAccess::kRead, false, RouteRemindersDue, true},
    {{"GET", "/api/reminders/stop"}, TAccess::kRead, false, RouteReminderStopsRead, true},
    {{"POST", "/api/reminders/stop"}, TAccess::kCreate, true, RouteReminderStop, false, false, true},
    {{"POST", "/api/reminders/run"}, TAccess::kSettings, false, RouteRemindersRun},
    {{"GET", "/api/reminders/report"}, TAccess::kRead, false, RouteRemindersReport, true},
    {{"GET", "/api/cylinder-register/settings"}, TAccess::kSettings, false, RouteRegisterSettingsRead, true},
    {{"POST", "/api/cylinder-register/settings"}, TAccess::kSettings, true, RouteRegisterSettings},
    {{"GET", "/api/cylinder-register"}, TAccess::kRead, false, RouteRegister, true},
    {{"GET", "/api/cylinder-register/retest-due"}, TAccess::kRead, false, RouteRetestDue, true},
    {{"POST", "/api/cylinder-register/retest"}, TAccess::kCreate, true, RouteRetest},
    {{"POST", "/api/cylinder"}, TAccess::kCreate, true, RouteCylinder},
    {{"POST", "/api/refill-batch"}, TAccess::kCreate, true, RouteRefillBatch},
    {{"POST", "/api/empty-return"}, TAccess::kCreate, true, RouteEmptyReturn},
    {{"POST", "/api/rider"}, TAccess::kCreate, true, RouteRider},
    {{"POST", "/api/settings"}, TAccess::kSettings, true, RouteSettings},
    {{"POST", "/api/preset"}, TAccess::kSettings, true, RoutePreset},
    {{"GET", "/api/receipt/", true}, TAccess::kRead, false, RouteReceipt},
    {{"GET", "/api/receipt"}, TAccess::kRead, false, RouteReceipt},
    {{"GET", "/api/report-preview"}, TAccess::kRead, false, RouteReportPreview, true, true},
    {{"GET", "/api/export/csv"}, TAccess::kExport, false, RouteExportCsv, true, true},
    {{"GET", "/api/export/excel"}, TAccess::kExport, false, RouteExportExcel, true, true},
    {{"GET", "/api/export/xlsx"}, TAccess::kExport, false, RouteExportWorkbook, true, true},
};

const TDepotRoute* FindRoute(const std::string& method, const std::string& path) {
  for (const TDepotRoute& route : kDepotRoutes)
    if (route.key.Matches(method, path)) return &route;
  return nullptr;
}


// Ends the snapshot on every way out of a reading route.
class TReadScope {
 public:
  explicit TReadScope(TGasWaterDB& db) : db_(db) { db_.BeginRead(); }
  ~TReadScope() { db_.EndRead(); }
  TReadScope(const TReadScope&) = delete;
  TReadScope& operator=(const TReadScope&) = delete;

 private:
  TGasWaterDB& db_;
};

constexpr const char* kApproveCorrections = "canApproveCorrections";

// Fills the caller's rights into `ctx` through the suite's hooks.
// `approves`: holding the right to approve corrections is enough to supervise.
void WeighRights(const std::function<TCallerRights(const THttpRequest&)>& weigh_caller,
                 const std::function<std::string(const THttpRequest&, const std::string&, std::string_view)>& supervisor_pin,
                 bool approves, TRouteContext& ctx) {
  if (weigh_caller) {
    const TCallerRights rights = weigh_caller(ctx.req);
    ctx.may_see_expected = rights.may_see_expected;
    ctx.may_supervise = rights.may_supervise || (approves && rights.may_approve_corrections);
    ctx.rider_id = rights.rider_id;
  }
  const std::string pin = Trim(JsonText(ctx.body, "supervisor_pin", "supervisorPin", ""));
  if (pin.empty() || ctx.may_supervise) return;
  ctx.supervisor = supervisor_pin ? supervisor_pin(ctx.req, pin, approves ? kApproveCorrections : "") : std::string();
  ctx.pin_refused = ctx.supervisor.empty();
}

// The body in memory, or the file the server spooled a large one to.
bool ReadWholeBody(const THttpRequest& req, std::string& out) {
  if (req.body_file.empty()) {
    out = req.body;
    return true;
  }
  std::ifstream in(req.body_file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::unique_ptr<TGasWaterDB> OpenReaderOf(TGasWaterDB& db) {
  try {
    return db.OpenReader();
  } catch (const TDbError&) {
    return nullptr;  // an in-memory or otherwise private database: read on the depot's connection
  }
}

}  // namespace

TDepotRouter::TDepotRouter(TGasWaterDB& db)
    : db_(db),
      reader_(OpenReaderOf(db)),
      downloads_(reader_ ? std::make_unique<TDocumentDownloads>(db) : nullptr),
      state_tag_prefix_("tg" + RandomHex(8) + "-") {}

TDepotRouter::~TDepotRouter() = default;

TReminderRun TDepotRouter::RunReminders(bool again) {
  TReminderRun counts;
  const TReminderPlan plan = WithDepotLock([&] { return PlanReminders(db_, again); });
  if (!plan.refused.empty()) {
    counts.refused = plan.refused;
    return counts;
  }
  // Sent outside the depot lock: a slow gateway must not hold the counter up.
  const TReminderSender send = reminder_sender_ ? reminder_sender_ : [](const std::string&, const std::string&,
                                                                        const std::string&) {
    return std::string("No messaging service is set up.");
  };
  const std::vector<TReminderLogRecord> done = SendPlanned(plan, send, counts);
  WithDepotLock([&] { RecordReminders(db_, done); });
  return counts;
}

TGasWaterDB& TDepotRouter::DbFor(bool reads_only) { return reads_only && reader_ ? *reader_ : db_; }

std::mutex& TDepotRouter::LockFor(bool reads_only) { return reads_only && reader_ ? read_lock_ : lock_; }

std::optional<TAccess> TDepotRouter::AccessFor(const std::string& method, const std::string& path) {
  const TDepotRoute* route = FindRoute(method, path);
  return route ? std::optional<TAccess>(route->access) : std::nullopt;
}

bool TDepotRouter::Handle(const THttpRequest& req, THttpResponse& res) {
  const TDepotRoute* route = FindRoute(req.method, req.path);
  if (!route) return false;
  try {
    // Reading the body touches no database, so it happens before the
    // depot lock is taken.
    std::optional<TJson> body;
    if (route->reads_body) {
      body = ParseJsonBody(req.body);
      if (!body) {
        SendJson(res, kCheckDetails, 400);
        return true;
      }
    }
    std::string raw_body;
    if (route->body_type) {
      const std::string type = AsciiLower(Trim(req.Header("content-type")));
      if (type.substr(0, type.find(';')) != route->body_type) {
        SendJson(res, JsonError(std::string("Send the file as ") + route->body_type + "."), 415);
        return true;
      }
      if (!ReadWholeBody(req, raw_body)) {
        SendJson(res, JsonError("The file sent could not be read. Please try again."), 400);
        return true;
      }
    }
    // A streamed document reads on a connection of its own: it takes no
    // lock, and its first pass runs here, before anything is answered.
    const bool streamed = route->streams && downloads_;
    // A reading route on its own snapshot yields the processors to sales:
    // a dashboard or a long report must not slow the counter. The
    // connection's thread ends with the answer (every answer closes it).
    if (route->reads_only && reader_) LowerThreadPriority();
    TGasWaterDB& db = DbFor(route->reads_only);
    TRouteContext ctx{db, req, res, body ? *body : kNoBody, state_document_, ledger_totals_, state_tag_prefix_,
                      streamed ? downloads_.get() : nullptr, {}, {}, true, true, 0, {}, false, std::move(raw_body),
                      [this](bool again) { return RunReminders(again); }};
    // The suite answers who is signed in under its own lock: never under ours.
    if (route->names_staff && staff_name_) ctx.staff_name = staff_name_(req);
    if (route->weighs_rights) WeighRights(weigh_caller_, supervisor_pin_, route->approves, ctx);
    std::string moved;  // the refusal, when the first write found the file gone
    {
      std::unique_lock<std::mutex> lock;
      if (!streamed) lock = std::unique_lock<std::mutex>(LockFor(route->reads_only));
      try {
        std::optional<TReadScope> snapshot;
        if (route->reads_only && !streamed) snapshot.emplace(db);
        route->handler(ctx);
      } catch (const TDbMovedError& e) {
        // Only writes raise this, under the depot lock. Reads go on from the
        // open file; every write is refused, and the depot is told once.
        res = THttpResponse();
        SendJson(res, JsonError(e.what()), 503);
        LogEvent("database", "write refused (" + req.method + " " + req.path + "): " + e.what());
        if (!moved_noticed_) moved = e.what();
        moved_noticed_ = true;
        ctx.after_unlock = nullptr;
      }
    }
    // The notice takes the suite's lock and the desktop: never under ours.
    if (!moved.empty() && moved_notice_) moved_notice_(moved);
    if (ctx.after_unlock) ctx.after_unlock();
  } catch (const TJsonSyntaxError&) {
    // The client's fault, answered in our words rather than the parser's.
    SendJson(res, kNotJson, 400);
  } catch (const std::bad_alloc&) {
    throw;  // the server answers an exhausted memory for every route alike
  } catch (const std::exception& e) {
    res = THttpResponse();  // drop what a route had set, such as a download's headers
    SendJson(res, JsonError(e.what()), 500);
  }
  return true;
}

}  // namespace tovani
