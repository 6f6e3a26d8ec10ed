// The eTIMS queue: the owner's settings and tax types, the invoice and
// credit note each sale or correction queues in its own transaction, and
// what the sender reads and writes back.
#include "depot/etims.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/clock.h"
#include "base/text.h"
#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/vocabulary.h"

namespace tovani {

// Exactly one uppercase letter from A to E. Lowercase input is refused here, which is why
// SaveEtimsSettings uppercases before it checks.
bool IsEtimsTaxType(std::string_view type) {
  return type.size() == 1 && type[0] >= 'A' && type[0] <= 'E';
}

// Percent rates: B is 16, E is 8, and A, C, D and any other text are 0.
double EtimsTaxRate(std::string_view type) {
  if (type == "B") return 16;
  if (type == "E") return 8;
  return 0;
}

// Takes the tax out of a tax-inclusive amount: 1160 at type B gives 1160 × 16 / 116 = 160.
// Zero-rate types give 0 without dividing.
double EtimsTaxOf(double amount, std::string_view type) {
  const double rate = EtimsTaxRate(type);
  return rate == 0 ? 0 : RoundMoney(amount * rate / (100 + rate));
}

std::string EtimsRefundReason(std::string_view reason_code) {
  // KRA's list: 01 missing quantity, 02 missing data, 03 damaged, 05 refund,
  // 06 wrong price, 07 wrong item, 08 duplicate, 15 other.
  static const std::map<std::string, std::string, std::less<>> kCodes = {
      {"wrong_qty", "01"},         {"wrong_price", "06"}, {"wrong_item", "07"},
      {"customer_returned", "05"}, {"duplicate", "08"},   {"other", "15"}};
  // The lookup is heterogeneous through std::less<>, so the string_view needs no copy. Unknown
  // codes fall back to "15".
  auto it = kCodes.find(reason_code);
  return it == kCodes.end() ? "15" : it->second;
}

namespace {

// "yyyy-mm-dd hh:nn:ss" → "yyyymmddhhnnss".
std::string CompactStamp(std::string_view stamp) {
  // Keeps digits only, in order, so any separators drop out: "12:05:09" becomes "120509".
  std::string out;
  for (char c : stamp)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Cash, credit, bank and M-Pesa each map to their own code; any other method, an empty one
// included, falls to "07".
std::string PaymentTypeCode(std::string_view method) {
  if (method == kPayCash) return "01";
  if (method == kPayCredit) return "02";
  if (method == kPayBank) return "04";
  if (method == kPayMpesa) return "06";
  return "07";
}

// KRA's item classification: gas, drinking water, else accessories.
std::string ItemClassOf(std::string_view category) {
  // Lowercased first, so "LPG 13kg" matches. A category naming both gas and water counts as gas,
  // since that test runs first.
  const std::string lower = AsciiLower(category);
  if (Contains(lower, "lpg") || Contains(lower, "gas")) return "15111510";
  if (Contains(lower, "water")) return "50202301";
  return "40141700";
}

// Left-pads the id to seven digits: 42 gives "KE2NTU0000042". Ids of seven or more digits are used
// as they are.
std::string ItemCodeOf(int32_t cylinder_id) {
  std::string digits = std::to_string(cylinder_id);
  return "KE2NTU" + std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits;
}
// The delivery fee and the deposit each go out as a line of their own under fixed codes. The
// credit note finds them again under these codes in the original invoice's itemList.
constexpr const char* kFeeItemCode = "KE3NTUDLVFEE1";
constexpr const char* kDepositItemCode = "KE3NTUDEPOSIT";

// One invoice line and its tax.
struct TInvoiceLine {
  // The code doubles as the key under which QueueEtimsCreditNote looks up the tax type the invoice
  // gave this item.
  std::string code;
  std::string item_class;
  std::string name;
  double qty = 0;
  double price = 0;
  double amount = 0;  // tax included
  std::string tax_type;
};

// seq starts at 1. The line's tax comes from EtimsTaxOf on its tax-inclusive amount, so the
// taxable and total amounts are both the full amount and no discount is ever applied.
TJson LineJson(const TInvoiceLine& l, int seq) {
  TJson j = TJson::object();
  j["itemSeq"] = seq;
  j["itemCd"] = l.code;
  j["itemClsCd"] = l.item_class;
  j["itemNm"] = l.name;
  j["pkgUnitCd"] = "NT";
  j["pkg"] = l.qty;
  j["qtyUnitCd"] = "U";
  j["qty"] = l.qty;
  j["prc"] = l.price;
  j["splyAmt"] = l.amount;
  j["dcRt"] = 0;
  j["dcAmt"] = 0;
  j["taxTyCd"] = l.tax_type;
  j["taxblAmt"] = l.amount;
  j["taxAmt"] = EtimsTaxOf(l.amount, l.tax_type);
  j["totAmt"] = l.amount;
  return j;
}

// The invoice as stored: everything but the device's ids, which the sender
// adds as they are when it sends. Amounts per tax type are the sums of the
// lines' amounts and taxes, so the totals always agree with the lines.
TJson InvoiceJson(const TEtimsInvoiceRecord& inv, const std::string& customer, const std::string& payment,
                  const std::string& stamp, const std::vector<TInvoiceLine>& lines) {
  // Built once when the invoice is queued and stored as text; the sender later adds tin and bhfId
  // through OscuSaleBody.
  TJson j = TJson::object();
  j["invcNo"] = inv.invoice_no;
  j["orgInvcNo"] = inv.original_invoice_no;
  j["custTin"] = inv.buyer_pin;
  j["custNm"] = customer;
  j["salesTyCd"] = "N";
  j["rcptTyCd"] = inv.receipt_type;
  j["pmtTyCd"] = PaymentTypeCode(payment);
  j["salesSttsCd"] = "02";
  // One stamp serves as confirmation, stock release and receipt time; salesDt keeps only its first
  // eight digits, the date.
  j["cfmDt"] = CompactStamp(stamp);
  j["salesDt"] = CompactStamp(stamp).substr(0, 8);
  j["stockRlsDt"] = CompactStamp(stamp);
  // Only credit notes, receipt type "R", carry the refund date and reason; sales leave these
  // fields out.
  if (inv.receipt_type == "R") {
    j["cnclReqDt"] = nullptr;
    j["rfdDt"] = CompactStamp(stamp);
    j["rfdRsnCd"] = inv.reason_code;
  }
  j["totItemCnt"] = static_cast<int>(lines.size());
  // Sums run in integer cents so adding many rounded doubles cannot drift off the lines; each is
  // divided by 100 only when written.
  std::map<std::string, std::pair<int64_t, int64_t>> by_type;  // cents: taxable, tax
  TJson items = TJson::array();
  int64_t total = 0, total_tax = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    TJson line = LineJson(lines[i], static_cast<int>(i + 1));
    // operator[] makes the entry for a type on first use, and the loops below do the same for
    // types with no lines, so all five types A to E always appear, at 0 when unused.
    auto& sums = by_type[lines[i].tax_type];
    sums.first += Cents(lines[i].amount);
    // The line's own rounded tax is summed, not a tax on the type's total, so the header equals
    // the sum of its lines to the cent.
    sums.second += Cents(line["taxAmt"].get<double>());
    total += Cents(lines[i].amount);
    total_tax += Cents(line["taxAmt"].get<double>());
    items.push_back(std::move(line));
  }
  for (const char* t : {"A", "B", "C", "D", "E"}) j[std::string("taxblAmt") + t] = by_type[t].first / 100.0;
  for (const char* t : {"A", "B", "C", "D", "E"}) j[std::string("taxRt") + t] = EtimsTaxRate(t);
  for (const char* t : {"A", "B", "C", "D", "E"}) j[std::string("taxAmt") + t] = by_type[t].second / 100.0;
  j["totTaxblAmt"] = total / 100.0;
  j["totTaxAmt"] = total_tax / 100.0;
  j["totAmt"] = total / 100.0;
  j["prchrAcptcYn"] = "N";
  j["regrId"] = "tovani";
  j["regrNm"] = "Tovani";
  j["modrId"] = "tovani";
  j["modrNm"] = "Tovani";
  TJson receipt = TJson::object();
  receipt["custTin"] = inv.buyer_pin;
  receipt["rcptPbctDt"] = CompactStamp(stamp);
  receipt["prchrAcptcYn"] = "N";
  j["receipt"] = std::move(receipt);
  j["itemList"] = std::move(items);
  return j;
}

// Trims and uppercases only. An empty result stays empty, and SaveEtimsSettings checks the letter
// afterwards.
std::string TaxTypeOrEmpty(const std::string& text) {
  std::string t = AsciiUpper(Trim(text));
  return t;
}

}  // namespace

// Merges the stored invoice over the device ids, so the request always carries the current tin and
// branch even when they changed after queuing. Text that does not parse as an object leaves only
// those two fields.
std::string OscuSaleBody(const TEtimsInvoiceRecord& invoice, const TEtimsSettings& settings) {
  TJson j = TJson::object();
  j["tin"] = settings.tin;
  j["bhfId"] = settings.branch_id;
  auto stored = ParseJsonBody(invoice.request);
  if (stored && stored->is_object())
    for (auto it = stored->begin(); it != stored->end(); ++it) j[it.key()] = it.value();
  return WriteJsonCompact(j);
}

// Built from one itemList line of a stored invoice, so the item is declared with the same code,
// class, name, units, tax type and price the invoice uses.
std::string OscuItemBody(const TJson& line, const TEtimsSettings& settings) {
  TJson j = TJson::object();
  j["tin"] = settings.tin;
  j["bhfId"] = settings.branch_id;
  j["itemCd"] = line.value("itemCd", "");
  j["itemClsCd"] = line.value("itemClsCd", "");
  // The item type follows the code's prefix: the fixed fee and deposit codes start with "KE3" and
  // get "3"; item codes start with "KE2" and get "2".
  j["itemTyCd"] = line.value("itemCd", "").substr(0, 3) == "KE3" ? "3" : "2";
  j["itemNm"] = line.value("itemNm", "");
  j["orgnNatCd"] = "KE";
  j["pkgUnitCd"] = line.value("pkgUnitCd", "NT");
  j["qtyUnitCd"] = line.value("qtyUnitCd", "U");
  j["taxTyCd"] = line.value("taxTyCd", "");
  j["dftPrc"] = line.value("prc", 0.0);
  j["isrcAplcbYn"] = "N";
  j["useYn"] = "Y";
  j["regrId"] = "tovani";
  j["regrNm"] = "Tovani";
  j["modrId"] = "tovani";
  j["modrNm"] = "Tovani";
  return WriteJsonCompact(j);
}

std::string OscuInitBody(const TEtimsSettings& settings) {
  TJson j = TJson::object();
  j["tin"] = settings.tin;
  j["bhfId"] = settings.branch_id;
  j["dvcSrlNo"] = settings.device_serial;
  return WriteJsonCompact(j);
}

// answered is set only when the body is a JSON object with resultCd. A transport failure and an
// answer without a result both leave it false, with only a message to show.
TOscuAnswer ReadOscuAnswer(bool reached, int status, const std::string& body) {
  TOscuAnswer out;
  if (!reached) {
    out.message = "No answer from KRA: " + body;
    return out;
  }
  auto doc = ParseJsonBody(body);
  if (!doc || !doc->is_object() || !doc->contains("resultCd")) {
    out.message = "KRA answered HTTP " + std::to_string(status) + " without a result.";
    return out;
  }
  out.answered = true;
  const TJson& code = (*doc)["resultCd"];
  // A numeric resultCd is kept as its JSON text, so 0 becomes "0" and callers compare strings
  // either way.
  out.code = code.is_string() ? code.get<std::string>() : code.dump();
  out.message = JsonText(*doc, "resultMsg", "resultMsg", "");
  if (doc->contains("data") && (*doc)["data"].is_object()) out.data = (*doc)["data"];
  return out;
}

// Fields that are absent or null come back as empty strings, and non-string values as their JSON
// text, so each field of the record is set on every call.
void TakeOscuReceipt(const TJson& data, const TEtimsSettings& settings, TEtimsInvoiceRecord& inv) {
  auto text = [&](const char* name) {
    auto it = data.find(name);
    if (it == data.end() || it->is_null()) return std::string();
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  inv.receipt_no = text("rcptNo");
  inv.total_receipt_no = text("totRcptNo");
  inv.internal_data = text("intrlData");
  inv.signature = text("rcptSign");
  inv.sdc_id = text("sdcId");
  inv.mrc_no = text("mrcNo");
  inv.kra_date = text("vsdcRcptPbctDate");
  // The QR text is the chosen environment's receipt page with tin, branch id and signature joined
  // onto it with no separators. An empty signature still yields the page address.
  const std::string site = settings.environment == "production" ? "https://etims.kra.go.ke" : "https://etims-sbx.kra.go.ke";
  inv.qr_data = site + "/common/link/etims/receipt/indexEtimsReceiptData?Data=" + settings.tin + settings.branch_id +
                inv.signature;
}

// --- the database side ---

void TGasWaterDB::GetEtimsSettings(TEtimsSettings& out) {
  // With no row yet the settings read back disabled, with empty fields and the sandbox
  // environment; a stored row overwrites all of these.
  out = TEtimsSettings{};
  out.environment = "sandbox";
  TStatement st = Prepare("SELECT * FROM etims_settings WHERE id = 1;");
  if (st.Step()) ReadRecord(st, out);
}

// The input is normalised into a copy and checked in order: environment, tax types, then field
// lengths, then what turning on requires. The first failure returns with its message, and nothing
// is written until every check has passed.
bool TGasWaterDB::SaveEtimsSettings(const TEtimsSettings& in, std::string& error) {
  error.clear();
  TEtimsSettings s = in;
  s.environment = AsciiLower(Trim(in.environment));
  if (s.environment.empty()) s.environment = "sandbox";
  if (s.environment != "sandbox" && s.environment != "production") {
    error = "Environment must be \"sandbox\" or \"production\".";
    return false;
  }
  s.default_tax_type = TaxTypeOrEmpty(in.default_tax_type);
  s.fee_tax_type = TaxTypeOrEmpty(in.fee_tax_type);
  s.deposit_tax_type = TaxTypeOrEmpty(in.deposit_tax_type);
  // An empty type passes here: a disabled setup may leave them all blank, and a blank deposit type
  // keeps deposits off invoices.
  const std::pair<const std::string*, const char*> types[] = {{&s.default_tax_type, "Default tax type"},
                                                              {&s.fee_tax_type, "Delivery fee tax type"},
                                                              {&s.deposit_tax_type, "Deposit tax type"}};
  for (const auto& [type, what] : types)
    if (!type->empty() && !IsEtimsTaxType(*type)) {
      error = std::string(what) + " must be one of A, B, C, D or E.";
      return false;
    }
  if (!CleanField(in.tin, kMaxCodeChars, "Taxpayer PIN", s.tin, error) ||
      !CleanField(in.branch_id, kMaxCodeChars, "Branch id", s.branch_id, error) ||
      !CleanField(in.device_serial, kMaxNameChars, "Device serial", s.device_serial, error))
    return false;
  s.tin = AsciiUpper(s.tin);
  // Any non-zero input is stored as 1, so later reads can compare with 0 alone.
  s.enabled = in.enabled != 0 ? 1 : 0;
  if (s.enabled && (s.tin.empty() || s.branch_id.empty() || s.device_serial.empty())) {
    error = "Enter the taxpayer PIN, the branch id and the device serial to turn eTIMS on.";
    return false;
  }
  // The deposit type is not required to turn eTIMS on; while it is empty, QueueEtimsSale adds no
  // deposit line.
  if (s.enabled && (s.default_tax_type.empty() || s.fee_tax_type.empty())) {
    error = "Choose the default tax type of items and of the delivery fee to turn eTIMS on.";
    return false;
  }
  TWriteScope tx(*this);
  // An upsert on the fixed id 1 keeps a single settings row however often this is saved.
  TStatement st = Prepare(
      "INSERT INTO etims_settings (id, enabled, tin, branch_id, device_serial, environment, default_tax_type, "
      "fee_tax_type, deposit_tax_type) VALUES (1, :en, :tin, :bhf, :serial, :env, :def, :fee, :dep) "
      "ON CONFLICT (id) DO UPDATE SET enabled = excluded.enabled, tin = excluded.tin, branch_id = excluded.branch_id, "
      "device_serial = excluded.device_serial, environment = excluded.environment, "
      "default_tax_type = excluded.default_tax_type, fee_tax_type = excluded.fee_tax_type, "
      "deposit_tax_type = excluded.deposit_tax_type;");
  st.Bind(":en", s.enabled)
      .Bind(":tin", s.tin)
      .Bind(":bhf", s.branch_id)
      .Bind(":serial", s.device_serial)
      .Bind(":env", s.environment)
      .Bind(":def", s.default_tax_type)
      .Bind(":fee", s.fee_tax_type)
      .Bind(":dep", s.deposit_tax_type)
      .Exec();
  tx.Commit();
  return true;
}

namespace {

// The item's own tax type; "" when it has none.
std::string OwnTaxType(TGasWaterDB& db, int32_t cylinder_id) {
  // At most one row per item, since SaveItemTaxType upserts on cylinder_id.
  TStatement st = db.Prepare("SELECT tax_type FROM etims_item_tax WHERE cylinder_id = :id;");
  st.Bind(":id", cylinder_id);
  return st.Step() ? st.Text("tax_type") : std::string();
}

}  // namespace

// Falls back to the settings' default type, which may itself be empty while eTIMS has never been
// set up.
std::string TGasWaterDB::ItemTaxType(int32_t cylinder_id) {
  const std::string own = OwnTaxType(*this, cylinder_id);
  if (!own.empty()) return own;
  TEtimsSettings s;
  GetEtimsSettings(s);
  return s.default_tax_type;
}

// Stores the text as given, with no check that it is a letter A to E, and opens no write scope of
// its own.
void TGasWaterDB::SaveItemTaxType(int32_t cylinder_id, const std::string& tax_type) {
  TStatement st = Prepare(
      "INSERT INTO etims_item_tax (cylinder_id, tax_type) VALUES (:id, :t) "
      "ON CONFLICT (cylinder_id) DO UPDATE SET tax_type = excluded.tax_type;");
  st.Bind(":id", cylinder_id).Bind(":t", tax_type).Exec();
}

namespace {

// One past the highest number stored, 1 on an empty table, so sales and credit notes share one
// sequence. Two writers would get the same number unless the caller holds the write transaction,
// as CreateDelivery does.
int32_t NextInvoiceNo(TGasWaterDB& db) {
  TStatement st = db.Prepare("SELECT COALESCE(MAX(invoice_no), 0) + 1 AS n FROM etims_invoices;");
  st.Step();
  return st.Int("n");
}

}  // namespace

// Nothing is queued while eTIMS is off or there are no orders. One invoice covers every order of
// the sale, and the customer name and payment method come from the first order.
void TGasWaterDB::QueueEtimsSale(const TSaleRecord& sale, const std::vector<TDeliveryRecord>& orders,
                                 const std::string& buyer_pin) {
  TEtimsSettings s;
  GetEtimsSettings(s);
  if (s.enabled == 0 || orders.empty()) return;
  std::vector<TInvoiceLine> lines;
  double fee = 0;
  for (const TDeliveryRecord& d : orders) {
    TCylinderRecord item;
    GetCylinder(d.cylinder_id, item);
    TInvoiceLine l;
    l.code = ItemCodeOf(d.cylinder_id);
    l.item_class = ItemClassOf(item.category);
    l.name = d.cylinder_name;
    l.qty = d.qty;
    l.price = d.unit_price;
    // The goods line is the order total less its fee: an order of 2950 with a fee of 100 gives a
    // line of 2850, and the 100 joins the shared fee line.
    l.amount = RoundMoney(d.total_amount - d.delivery_fee);
    l.tax_type = OwnTaxType(*this, d.cylinder_id);
    if (l.tax_type.empty()) l.tax_type = s.default_tax_type;
    lines.push_back(std::move(l));
    fee += d.delivery_fee;
  }
  // All the orders' fees are added into one fee line at qty 1. It is left out when the total is 0.
  if (fee > 0) lines.push_back({kFeeItemCode, "78101800", "Delivery fee", 1, RoundMoney(fee), RoundMoney(fee),
                                s.fee_tax_type});
  // The deposit is taxed only when a deposit tax type is set; otherwise it stays off the invoice.
  if (sale.deposit_paid > 0 && !s.deposit_tax_type.empty())
    lines.push_back({kDepositItemCode, "84121500", "Cylinder deposit", 1, sale.deposit_paid, sale.deposit_paid,
                     s.deposit_tax_type});
  TEtimsInvoiceRecord inv;
  inv.invoice_no = NextInvoiceNo(*this);
  inv.sale_ref = sale.sale_ref;
  inv.receipt_type = "S";
  inv.buyer_pin = AsciiUpper(Trim(buyer_pin));
  inv.status = kEtimsPending;
  // queued_at holds the clock cut to 32 bits, and next_try_at equals it, so the new invoice is due
  // at once.
  inv.queued_at = static_cast<int32_t>(Now());
  inv.next_try_at = inv.queued_at;
  inv.created_at = sale.created_at;
  inv.request = WriteJsonCompact(InvoiceJson(inv, orders.front().customer_name, orders.front().payment_method,
                                             sale.created_at, lines));
  inv.id = InsertRecord(inv);
}

// Nothing is queued while eTIMS is off, with no lines, or when the sale has no invoice. The note
// refers to that invoice's number and buyer PIN and is stamped with the current time, not the
// sale's.
void TGasWaterDB::QueueEtimsCreditNote(const std::string& sale_ref, const std::vector<TCorrectionRecord>& lines_in,
                                       double deposit_back, const std::string& reason_code) {
  TEtimsSettings s;
  GetEtimsSettings(s);
  TEtimsInvoiceRecord original;
  if (s.enabled == 0 || lines_in.empty() || !EtimsInvoiceOfSale(sale_ref, original)) return;
  // The credit note takes each line's tax type as the invoice had it.
  std::map<std::string, std::string> types;
  std::string customer, payment;
  // When the stored request fails to parse, the customer name stays empty and each line's tax type
  // comes from ItemTaxType instead.
  if (auto stored = ParseJsonBody(original.request); stored && stored->is_object()) {
    customer = JsonText(*stored, "custNm", "custNm", "");
    for (const TJson& l : (*stored)["itemList"]) types[l.value("itemCd", "")] = l.value("taxTyCd", "");
  }
  std::vector<TInvoiceLine> lines;
  for (const TCorrectionRecord& c : lines_in) {
    TDeliveryRecord d;
    GetDelivery(c.order_id, d);
    // Each line overwrites this, so the note takes the payment method of the last corrected order.
    payment = d.payment_method;
    TInvoiceLine l;
    l.code = ItemCodeOf(d.cylinder_id);
    TCylinderRecord item;
    GetCylinder(d.cylinder_id, item);
    l.item_class = ItemClassOf(item.category);
    l.name = d.cylinder_name;
    l.qty = c.qty;
    l.price = d.unit_price;
    // A void of a whole line takes its fee back too: that part is the fee's.
    const double goods = RoundMoney(std::min(c.amount, c.qty * d.unit_price));
    l.amount = goods;
    l.tax_type = types.count(l.code) ? types[l.code] : ItemTaxType(d.cylinder_id);
    lines.push_back(l);
    const double fee_part = RoundMoney(c.amount - goods);
    if (fee_part > 0)
      lines.push_back({kFeeItemCode, "78101800", "Delivery fee", 1, fee_part, fee_part,
                       types.count(kFeeItemCode) ? types[kFeeItemCode] : s.fee_tax_type});
  }
  // Deposit is refunded on the note only when the original invoice had a deposit line, using that
  // line's tax type.
  if (deposit_back > 0 && types.count(kDepositItemCode))
    lines.push_back({kDepositItemCode, "84121500", "Cylinder deposit", 1, RoundMoney(deposit_back),
                     RoundMoney(deposit_back), types[kDepositItemCode]});
  TEtimsInvoiceRecord inv;
  inv.invoice_no = NextInvoiceNo(*this);
  inv.sale_ref = sale_ref;
  inv.receipt_type = "R";
  inv.original_invoice_no = original.invoice_no;
  inv.reason_code = EtimsRefundReason(reason_code);
  // The note is tied to the first correction's id; every line passed in is taken to share it.
  inv.correction_id = lines_in.front().correction_id;
  inv.buyer_pin = original.buyer_pin;
  inv.status = kEtimsPending;
  inv.queued_at = static_cast<int32_t>(Now());
  inv.next_try_at = inv.queued_at;
  inv.created_at = LocalStamp(Now());
  inv.request = WriteJsonCompact(InvoiceJson(inv, customer, payment, inv.created_at, lines));
  inv.id = InsertRecord(inv);
}

// Returns the pending invoice with the lowest number, so queued invoices go out in the order they
// were numbered. False when none is pending, with `out` reset.
bool TGasWaterDB::NextEtimsInvoice(TEtimsInvoiceRecord& out) {
  out = TEtimsInvoiceRecord{};
  TStatement st = Prepare("SELECT * FROM etims_invoices WHERE status = :s ORDER BY invoice_no LIMIT 1;");
  st.Bind(":s", kEtimsPending);
  if (!st.Step()) return false;
  ReadRecord(st, out);
  return true;
}

// Writes every result field from `in`, matched by id alone, so `in` must carry the invoice's full
// current state, including fields left unchanged.
void TGasWaterDB::SaveEtimsOutcome(const TEtimsInvoiceRecord& in) {
  TWriteScope tx(*this);
  TStatement st = Prepare(
      "UPDATE etims_invoices SET status = :status, attempts = :attempts, next_try_at = :next, result_code = :code, "
      "message = :msg, receipt_no = :rno, total_receipt_no = :tno, internal_data = :intrl, signature = :sign, "
      "sdc_id = :sdc, mrc_no = :mrc, kra_date = :kdate, qr_data = :qr, answered_at = :at WHERE id = :id;");
  st.Bind(":status", in.status)
      .Bind(":attempts", in.attempts)
      .Bind(":next", in.next_try_at)
      .Bind(":code", in.result_code)
      .Bind(":msg", in.message)
      .Bind(":rno", in.receipt_no)
      .Bind(":tno", in.total_receipt_no)
      .Bind(":intrl", in.internal_data)
      .Bind(":sign", in.signature)
      .Bind(":sdc", in.sdc_id)
      .Bind(":mrc", in.mrc_no)
      .Bind(":kdate", in.kra_date)
      .Bind(":qr", in.qr_data)
      .Bind(":at", in.answered_at)
      .Bind(":id", in.id)
      .Exec();
  tx.Commit();
}

// Both the code and the tax type must match, so an item whose type changed counts as not
// registered and gets declared again.
bool TGasWaterDB::EtimsItemRegistered(std::string_view item_code, std::string_view tax_type) {
  TStatement st = Prepare("SELECT 1 FROM etims_registrations WHERE item_code = :c AND tax_type = :t;");
  st.Bind(":c", item_code).Bind(":t", tax_type);
  return st.Step();
}

// One row per item code: a later registration replaces the stored tax type and time.
void TGasWaterDB::SaveEtimsRegistration(std::string_view item_code, std::string_view tax_type) {
  TWriteScope tx(*this);
  TStatement st = Prepare(
      "INSERT INTO etims_registrations (item_code, tax_type, registered_at) VALUES (:c, :t, :at) "
      "ON CONFLICT (item_code) DO UPDATE SET tax_type = excluded.tax_type, registered_at = excluded.registered_at;");
  st.Bind(":c", item_code).Bind(":t", tax_type).Bind(":at", LocalStamp(Now())).Exec();
  tx.Commit();
}

// Only a refused invoice is put back. Status pending with attempts 0 and next_try_at 0 makes it
// due at once, like a newly queued one, without changing its number or stored request.
bool TGasWaterDB::ResendEtimsInvoice(int32_t invoice_no, std::string& error) {
  error.clear();
  TEtimsInvoiceRecord inv;
  {
    TStatement st = Prepare("SELECT * FROM etims_invoices WHERE invoice_no = :n;");
    st.Bind(":n", invoice_no);
    if (!st.Step()) {
      error = "Invoice " + std::to_string(invoice_no) + " was not found.";
      return false;
    }
    ReadRecord(st, inv);
  }
  if (inv.status != kEtimsRefused) {
    error = "Invoice " + std::to_string(invoice_no) + " was not refused.";
    return false;
  }
  TWriteScope tx(*this);
  TStatement st = Prepare("UPDATE etims_invoices SET status = :s, next_try_at = 0, attempts = 0 WHERE id = :id;");
  st.Bind(":s", kEtimsPending).Bind(":id", inv.id).Exec();
  tx.Commit();
  return true;
}

// The counts come from one grouped query, and statuses other than pending, accepted and refused
// are not counted. The list holds the newest invoices by number, at least 1 and at most 500 of
// them whatever limit is asked.
TEtimsQueueSummary TGasWaterDB::EtimsQueue(int limit) {
  TEtimsQueueSummary out;
  {
    TStatement st = Prepare(
        "SELECT status, COUNT(*) AS n, MIN(queued_at) AS oldest FROM etims_invoices GROUP BY status;");
    while (st.Step()) {
      const std::string status = st.Text("status");
      if (status == kEtimsPending) {
        out.pending = st.Int("n");
        out.oldest_pending_at = st.Int("oldest");
      } else if (status == kEtimsAccepted) {
        out.accepted = st.Int("n");
      } else if (status == kEtimsRefused) {
        out.refused = st.Int("n");
      }
    }
  }
  TStatement st = Prepare("SELECT * FROM etims_invoices ORDER BY invoice_no DESC LIMIT :lim;");
  st.Bind(":lim", std::clamp(limit, 1, 500));
  while (st.Step()) ReadRecord(st, out.items.emplace_back());
  return out;
}

// Matches only the sale invoice, receipt type "S", so a credit note that shares the sale_ref is
// never taken as the original.
bool TGasWaterDB::EtimsInvoiceOfSale(std::string_view sale_ref, TEtimsInvoiceRecord& out) {
  out = TEtimsInvoiceRecord{};
  TStatement st = Prepare("SELECT * FROM etims_invoices WHERE sale_ref = :ref AND receipt_type = 'S' LIMIT 1;");
  st.Bind(":ref", sale_ref);
  if (!st.Step()) return false;
  ReadRecord(st, out);
  return true;
}

}  // namespace tovani
