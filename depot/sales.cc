// Sales of several lines: each line an order row of its own, one delivery
// fee, one payment as it happened, and an M-Pesa code taken only once.
#include <map>

#include "depot/cylinder_register.h"
#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/order_steps.h"
#include "depot/shift_steps.h"
#include "depot/trip_steps.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

constexpr size_t kMaxSaleLines = 100;
constexpr size_t kMpesaCodeChars = 10;

// The sale-level members with one line's item members. The fee is the
// sale's, carried by the first row alone.
TDeliveryRequest LineRequest(const TSaleRequest& req, size_t i) {
  TDeliveryRequest r = req.head;
  const TSaleLine& line = req.lines[i];
  r.cylinder_id = line.cylinder_id;
  r.sale_type = line.sale_type;
  r.qty = line.qty;
  r.empties_returned = line.empties_returned;
  r.unit_price = line.unit_price;
  if (i > 0) {
    r.fee_given = true;
    r.delivery_fee = 0;
  }
  return r;
}

// Safaricom's confirmation codes are 10 letters and digits; anything else
// in the text (blanks, dashes) is dropped first. A reference the payment
// gateway confirmed is its own form (longer, the gateway's prefix), so it
// is kept whole within the length any payment reference may have.
bool CleanMpesaCode(std::string_view text, bool gateway_confirmed, std::string& code, std::string& error) {
  code = NormalizeCode(text, false);
  if (code.size() == kMpesaCodeChars) return true;
  if (gateway_confirmed && !code.empty() && code.size() <= kMaxCodeChars) return true;
  error = "An M-Pesa code is 10 letters and digits, such as QK12AB34CD.";
  return false;
}

// The first order that carries `code`; through the code index, so it costs
// one look whatever the size of the history.
bool FindCodeUse(TGasWaterDB& db, const std::string& code, TCodeUse& out) {
  TStatement st = db.Prepare(
      "SELECT order_no, created_at FROM deliveries WHERE mpesa_ref = :code AND mpesa_ref <> '' "
      "ORDER BY id LIMIT 1;");
  st.Bind(":code", code);
  if (!st.Step()) return false;
  out.order_no = st.Text(0);
  out.created_at = st.Text(1);
  return true;
}

// Refuses a code already on another sale unless the caller confirmed that
// one payment covers both; `reused` tells which.
bool CheckCodeUnused(TGasWaterDB& db, const std::string& code, bool confirmed, TCodeUse& use, bool& reused,
                     std::string& error) {
  reused = FindCodeUse(db, code, use);
  if (!reused || confirmed) {
    if (!reused) use = TCodeUse{};
    return true;
  }
  error = "M-Pesa code " + code + " was already used on order " + use.order_no + " of " +
          use.created_at.substr(0, 10) + ". Check the code, or confirm that one payment covers both sales.";
  return false;
}

std::string NextSaleRef(TGasWaterDB& db) {
  std::string year = LocalYear(db.Now());
  int64_t n = 1;
  {
    TStatement last = db.Prepare("SELECT COALESCE(MAX(id), 0) FROM sales;");
    if (last.Step()) n = last.Int64(0) + 1;
  }
  for (;; ++n) {
    std::string candidate = FormatSaleRef(year, n);
    TStatement taken = db.Prepare("SELECT COUNT(*) FROM sales WHERE sale_ref = :ref;");
    taken.Bind(":ref", candidate);
    if (taken.Step() && taken.Int64(0) == 0) return candidate;
  }
}

std::vector<TDeliveryRecord> OrdersBetween(TGasWaterDB& db, int32_t first, int32_t last) {
  std::vector<TDeliveryRecord> out;
  TStatement st = db.Prepare("SELECT * FROM deliveries WHERE id BETWEEN :first AND :last ORDER BY id;");
  st.Bind(":first", first).Bind(":last", last);
  while (st.Step()) ReadDelivery(st, out.emplace_back());
  return out;
}

// What the sale's slip shows for the register: the licence and the marks
// of its lines.
void ReadRegisterDetails(TGasWaterDB& db, TSaleResult& out) {
  TRefillCareSettings care;
  GetRefillCareSettings(db, care);
  out.licence_no = care.licence_no;
  out.marks = MarksOfOrders(db, out.sale.first_order_id, out.sale.last_order_id);
}

// The sale with `sql`'s single parameter :key bound, with its payment and
// order rows.
bool ReadSale(TGasWaterDB& db, const char* sql, std::string_view key_text, int32_t key_id, TSaleResult& out) {
  {
    TStatement st = db.Prepare(sql);
    if (key_text.empty()) st.Bind(":key", key_id);
    else st.Bind(":key", key_text);
    if (!st.Step()) return false;
    ReadRecord(st, out.sale);
  }
  {
    TStatement st = db.Prepare("SELECT * FROM sale_payments WHERE sale_id = :sid ORDER BY id LIMIT 1;");
    st.Bind(":sid", out.sale.id);
    if (st.Step()) ReadRecord(st, out.payment);
  }
  out.orders = OrdersBetween(db, out.sale.first_order_id, out.sale.last_order_id);
  ReadRegisterDetails(db, out);
  return true;
}

// What the earlier lines of a sale leave behind: each line is checked
// against the stock, ledger line and rider as they will be when its turn
// to be written comes.
struct TRunningCounts {
  std::map<int32_t, TCylinderRecord> items;
  std::map<int32_t, TEmptiesLedgerRecord> ledgers;  // by item: the customer is the sale's
  bool has_rider = false;
  TRiderRecord rider;

  void Add(const TOrderDraft& draft) {
    const TDeliveryRecord& d = draft.order;
    TCylinderRecord& item = items[d.cylinder_id] = draft.item;
    item.full_stock -= d.qty;
    item.empty_stock += d.empties_returned;
    item.customer_held_empties += draft.unreturned;
    if (draft.unreturned > 0) {
      TEmptiesLedgerRecord& line = ledgers[d.cylinder_id] = draft.ledger;
      line.empties_owed += draft.unreturned;
      line.deposit_held += draft.deposit;
    }
    if (d.rider_id > 0) {
      has_rider = true;
      rider = draft.rider;
      rider.deliveries_count += 1;
      if (d.payment_method == kPayCash) rider.cash_collected += d.total_amount;
      if (d.payment_method == kPayMpesa) rider.mpesa_collected += d.total_amount;
    }
  }
};

}  // namespace

bool TGasWaterDB::CreateSale(const TSaleRequest& req, TSaleResult& out, std::string& error) {
  error.clear();
  out = TSaleResult{};
  if (req.lines.empty()) {
    error = "Add at least one item to the sale.";
    return false;
  }
  if (req.lines.size() > kMaxSaleLines) {
    error = "A sale can have at most 100 lines.";
    return false;
  }

  // What belongs to the whole sale is refused without a line number.
  TSaleRequest sale_req = req;
  TDeliveryRequest& head = sale_req.head;
  TSalePaymentRecord& pay = out.payment;
  pay.payment_method = NormalizePaymentMethod(head.payment_method);
  const bool mpesa = pay.payment_method == kPayMpesa;
  TDeliveryRecord customer;
  std::string workstation;
  if (!CheckCustomer(head, customer, error) ||
      !CleanField(req.workstation, kMaxNameChars, "Workstation name", workstation, error) ||
      (head.fee_given && !CheckAmount(head.delivery_fee, "Delivery fee", error)))
    return false;
  int32_t shift_id = 0;
  if (!TillShiftForSale(*this, workstation, shift_id, out.shift_required, error)) return false;
  TRiderRecord rider;
  if (head.rider_id >= 1 && !GetRider(head.rider_id, rider)) {
    error = "Selected delivery rider not found.";
    return false;
  }
  // The code goes on every row only once it is known to be one; until the
  // payment's own checks, the rows carry none.
  const std::string code_given = head.mpesa_ref;
  if (mpesa) head.mpesa_ref.clear();
  else if (!CheckLength(NormalizeCode(head.mpesa_ref, false), kMaxCodeChars, "M-Pesa reference", error))
    return false;

  std::vector<TOrderDraft> drafts(req.lines.size());
  TRunningCounts running;
  TRefillCareSettings care;
  GetRefillCareSettings(*this, care);
  std::vector<TCylinderMark> marks(drafts.size());
  for (size_t i = 0; i < drafts.size(); ++i) {
    const TDeliveryRequest line = LineRequest(sale_req, i);
    TOrderDraft& draft = drafts[i];
    auto item = running.items.find(line.cylinder_id);
    bool ok = CheckOrderItem(*this, line, draft, error, item == running.items.end() ? nullptr : &item->second);
    if (ok) {
      CheckCustomer(line, draft.order, error);
      PriceOrder(line, draft);
      ok = AssignRider(*this, line, draft, error);
    }
    if (ok) {
      if (running.has_rider) draft.rider = running.rider;
      if (draft.unreturned > 0) {
        draft.deposit = RoundMoney(draft.unreturned * draft.item.deposit_value);
        auto known = running.ledgers.find(line.cylinder_id);
        if (known != running.ledgers.end()) draft.ledger = known->second;
        else FindLedgerLine(draft.order, draft.ledger);
      }
      ok = CheckCountersAfter(draft, error);
    }
    if (ok)
      ok = CheckLineMark(*this, care, draft.order.cylinder_id, draft.order.sale_type, req.lines[i].cylinder_serial,
                         req.lines[i].seal_no, marks[i], error);
    if (!ok) {
      error = "Line " + std::to_string(i + 1) + ": " + error;
      return false;
    }
    draft.order.created_at = drafts[0].order.created_at;
    running.Add(draft);
  }

  TSaleRecord& sale = out.sale;
  double total = 0;
  for (const TOrderDraft& draft : drafts) total += draft.order.total_amount;
  sale.total_amount = RoundMoney(total);
  for (const TOrderDraft& draft : drafts) sale.deposit_booked += draft.deposit;
  sale.deposit_booked = RoundMoney(sale.deposit_booked);
  // Where the depot takes deposits in money the customer pays them with the
  // sale, on a line of their own: the payment covers both.
  TShiftSettings money;
  GetShiftSettings(money);
  if (money.deposits_in_money != 0) sale.deposit_paid = sale.deposit_booked;
  const double due = RoundMoney(sale.total_amount + sale.deposit_paid);
  pay.amount = due;

  // The payment as it happened.
  bool reused = false;
  if (mpesa) {
    if (req.mpesa_to_follow && !Trim(code_given).empty()) {
      error = "Enter the M-Pesa code or mark it as to follow, not both.";
      return false;
    }
    if (req.mpesa_to_follow) {
      pay.mpesa_status = kMpesaToFollow;
    } else {
      if (Trim(code_given).empty()) {
        error = "Enter the M-Pesa code, or mark it as to follow.";
        return false;
      }
      if (!CleanMpesaCode(code_given, req.mpesa_confirmed, pay.mpesa_ref, error) ||
          !CheckCodeUnused(*this, pay.mpesa_ref, req.confirm_reused_code, out.reused, reused, error))
        return false;
      pay.mpesa_status = req.mpesa_confirmed ? kMpesaConfirmed : kMpesaEntered;
      for (TOrderDraft& draft : drafts) draft.order.mpesa_ref = pay.mpesa_ref;
    }
  } else if (pay.payment_method == kPayCash) {
    pay.cash_tendered = due;
    if (req.tendered_given) {
      if (!CheckAmount(req.cash_tendered, "Cash tendered", error)) return false;
      pay.cash_tendered = RoundMoney(req.cash_tendered);
      if (pay.cash_tendered < due) {
        const std::string currency = DepotCurrency(*this);
        error = "Cash tendered (" + FormatMoney(pay.cash_tendered, currency) + ") is less than the total (" +
                FormatMoney(due, currency) + (sale.deposit_paid > 0 ? " with the deposit" : "") + ").";
        return false;
      }
    }
    pay.change_given = RoundMoney(pay.cash_tendered - due);
  }
  if (reused) {
    pay.reused_code = 1;
    pay.reuse_confirmed_by = ActorName(req.staff_name, workstation);
  } else {
    out.reused = TCodeUse{};
  }

  // Numbering runs inside the write transaction, as for one order; a line
  // that opens a ledger line hands its id to a later line of the same item.
  TWriteScope tx(*this);
  std::map<int32_t, int32_t> ledger_ids;
  int64_t sequence = NextOrderSequence();
  for (TOrderDraft& draft : drafts) {
    TDeliveryRecord& d = draft.order;
    d.order_no = FreeOrderNumber(*this, sequence);
    ++sequence;
    MoveStock(*this, draft);
    if (draft.unreturned > 0) {
      auto opened = ledger_ids.find(d.cylinder_id);
      const int32_t line_id = opened != ledger_ids.end() ? opened->second : draft.ledger.id;
      ledger_ids[d.cylinder_id] = BookEmptiesOwed(d, line_id, draft.unreturned, draft.deposit);
    }
    CreditRider(*this, d);
    d.id = InsertDeliveryRow(d);
    JoinOpenTrip(*this, d);
    TCylinderMark& mark = marks[&draft - drafts.data()];
    if (HasMark(mark)) {
      mark.order_id = d.id;
      mark.customer_name = d.customer_name;
      mark.customer_phone = d.customer_phone;
      mark.created_at = d.created_at;
      WriteMark(*this, mark);
    }
    // The sale names its rows as a range: one writer numbers them in turn.
    if (d.id != drafts[0].order.id + static_cast<int32_t>(&draft - drafts.data()))
      throw TDbError("The order rows of a sale were not numbered one after the other.");
  }
  sale.sale_ref = NextSaleRef(*this);
  sale.first_order_id = drafts.front().order.id;
  sale.last_order_id = drafts.back().order.id;
  sale.line_count = static_cast<int32_t>(drafts.size());
  sale.delivery_fee = drafts.front().order.delivery_fee;
  sale.workstation = workstation;
  sale.staff_name = req.staff_name;
  sale.created_at = drafts.front().order.created_at;
  sale.shift_id = shift_id;
  sale.id = InsertRecord(sale);
  pay.sale_id = sale.id;
  pay.id = InsertRecord(pay);
  for (TOrderDraft& draft : drafts) {
    out.empties_owed_added.push_back(draft.unreturned);
    out.orders.push_back(std::move(draft.order));
  }
  out.marks = std::move(marks);
  out.licence_no = care.licence_no;
  // The tax invoice is queued with the sale, so neither exists without the other.
  QueueEtimsSale(sale, out.orders, req.buyer_pin);
  tx.Commit();
  return true;
}

namespace {

// Writes the payment's code, its state and who settled or vouched for it,
// and the code on every order row of the sale: a settle and a fix of a
// mistyped code both leave the two in step. Inside the caller's transaction.
void WriteSaleCode(TGasWaterDB& db, const TSaleRecord& sale, const TSalePaymentRecord& pay) {
  TStatement payment = db.Prepare(
      "UPDATE sale_payments SET mpesa_ref = :code, mpesa_status = :status, reused_code = :reused, "
      "reuse_confirmed_by = :reuse_by, settled_by = :by, settled_at = :at WHERE id = :id;");
  payment.Bind(":code", pay.mpesa_ref)
      .Bind(":status", pay.mpesa_status)
      .Bind(":reused", pay.reused_code)
      .Bind(":reuse_by", pay.reuse_confirmed_by)
      .Bind(":by", pay.settled_by)
      .Bind(":at", pay.settled_at)
      .Bind(":id", pay.id)
      .Exec();
  TStatement orders = db.Prepare("UPDATE deliveries SET mpesa_ref = :code WHERE id BETWEEN :first AND :last;");
  orders.Bind(":code", pay.mpesa_ref).Bind(":first", sale.first_order_id).Bind(":last", sale.last_order_id).Exec();
}

// The sale a clerk names by its reference (any case, blanks trimmed), with
// the reference as stored; false with the words to show when there is none.
bool FindSaleByRef(TGasWaterDB& db, const std::string& given, std::string& ref, TSaleResult& out,
                   std::string& error) {
  error.clear();
  out = TSaleResult{};
  ref = AsciiUpper(Trim(given));
  if (!ref.empty() && ReadSale(db, "SELECT * FROM sales WHERE sale_ref = :key;", ref, 0, out)) return true;
  out = TSaleResult{};
  error = "Sale " + CleanText(given) + " was not found.";
  return false;
}

}  // namespace

bool TGasWaterDB::SettleMpesa(const TMpesaSettleRequest& req, TSaleResult& out, std::string& error) {
  std::string ref;
  if (!FindSaleByRef(*this, req.sale_ref, ref, out, error)) return false;
  TSalePaymentRecord& pay = out.payment;
  if (pay.mpesa_status != kMpesaToFollow) {
    out = TSaleResult{};
    error = "Sale " + ref + " has no M-Pesa code to follow.";
    return false;
  }
  std::string workstation, code;
  TCodeUse use;
  bool reused = false;
  if (!CleanField(req.workstation, kMaxNameChars, "Workstation name", workstation, error) ||
      !CleanMpesaCode(req.mpesa_ref, false, code, error) ||
      !CheckCodeUnused(*this, code, req.confirm_reused_code, use, reused, error)) {
    out = TSaleResult{};
    out.reused = use;
    return false;
  }
  pay.mpesa_ref = code;
  pay.mpesa_status = kMpesaSettled;
  pay.settled_by = ActorName(req.staff_name, workstation);
  pay.settled_at = LocalStamp(Now());
  if (reused) {
    pay.reused_code = 1;
    pay.reuse_confirmed_by = pay.settled_by;
    out.reused = use;
  }

  TWriteScope tx(*this);
  WriteSaleCode(*this, out.sale, pay);
  BookLateMpesa(*this, out.sale, workstation, pay.settled_by);
  tx.Commit();
  for (TDeliveryRecord& d : out.orders) d.mpesa_ref = pay.mpesa_ref;
  return true;
}

bool TGasWaterDB::FixMpesaCode(const TMpesaResolveRequest& req, TSaleResult& out, std::string& error) {
  std::string ref;
  if (!FindSaleByRef(*this, req.sale_ref, ref, out, error)) return false;
  TSalePaymentRecord& pay = out.payment;
  if (pay.payment_method != kPayMpesa || pay.mpesa_ref.empty()) {
    out = TSaleResult{};
    error = "Sale " + ref + " has no M-Pesa code to fix.";
    return false;
  }
  std::string workstation, reason, code;
  TCodeUse use;
  bool reused = false;
  if (!CleanField(req.workstation, kMaxNameChars, "Workstation name", workstation, error) ||
      !CleanField(req.reason, kMaxNotesChars, "Reason", reason, error)) {
    out = TSaleResult{};
    return false;
  }
  if (reason.empty()) {
    out = TSaleResult{};
    error = "Give the reason for the change.";
    return false;
  }
  if (!CleanMpesaCode(req.receipt, false, code, error) ||
      !CheckCodeUnused(*this, code, req.confirm_reused_code, use, reused, error)) {
    out = TSaleResult{};
    out.reused = use;
    return false;
  }
  const std::string old_code = pay.mpesa_ref;
  const std::string who = ActorName(req.staff_name, workstation.empty() ? "Owner" : workstation);
  pay.mpesa_ref = code;
  if (reused) {
    pay.reused_code = 1;
    pay.reuse_confirmed_by = who;
    out.reused = use;
  }
  TWriteScope tx(*this);
  WriteSaleCode(*this, out.sale, pay);
  {
    // In the same transaction: a code never changes without its trace.
    TStatement st = Prepare("INSERT INTO audit_log (ts, actor, event) VALUES (:ts, :actor, :event);");
    st.Bind(":ts", LocalStamp(Now()))
        .Bind(":actor", who)
        .Bind(":event", "M-Pesa code of sale " + out.sale.sale_ref + " changed from " + old_code + " to " + code +
                            ": " + reason)
        .Exec();
  }
  tx.Commit();
  for (TDeliveryRecord& d : out.orders) d.mpesa_ref = pay.mpesa_ref;
  return true;
}

std::vector<TOpenMpesaItem> TGasWaterDB::ListOpenMpesa() {
  std::vector<int32_t> sale_ids;
  {
    TStatement st = Prepare("SELECT sale_id FROM sale_payments WHERE mpesa_status = 'to_follow' ORDER BY sale_id;");
    while (st.Step()) sale_ids.push_back(st.Int(0));
  }
  std::vector<TOpenMpesaItem> items;
  for (int32_t id : sale_ids) {
    TSaleResult sale;
    if (!ReadSale(*this, "SELECT * FROM sales WHERE id = :key;", "", id, sale) || sale.orders.empty()) continue;
    TOpenMpesaItem& item = items.emplace_back();
    item.sale_ref = sale.sale.sale_ref;
    for (const TDeliveryRecord& d : sale.orders) item.order_nos.push_back(d.order_no);
    item.total_amount = sale.sale.total_amount;
    item.customer_name = sale.orders.front().customer_name;
    item.customer_phone = sale.orders.front().customer_phone;
    item.workstation = sale.sale.workstation;
    item.staff_name = sale.sale.staff_name;
    item.created_at = sale.sale.created_at;
  }
  return items;
}

bool TGasWaterDB::GetSale(std::string_view key, TSaleResult& out) {
  out = TSaleResult{};
  const std::string clean = AsciiUpper(Trim(key));
  if (clean.empty()) return false;
  if (ReadSale(*this, "SELECT * FROM sales WHERE sale_ref = :key;", clean, 0, out)) return true;
  out = TSaleResult{};
  TDeliveryRecord order;
  if (!GetDeliveryByOrderNo(clean, order)) return false;
  // The sale whose range holds the order: the last one starting at or before it.
  if (ReadSale(*this,
               "SELECT * FROM sales WHERE first_order_id <= :key ORDER BY first_order_id DESC LIMIT 1;", "",
               order.id, out) &&
      out.sale.last_order_id >= order.id)
    return true;
  // An order of its own: a one-line sale with no tendered amount.
  out = TSaleResult{};
  out.sale.sale_ref = order.order_no;
  out.sale.first_order_id = out.sale.last_order_id = order.id;
  out.sale.line_count = 1;
  out.sale.total_amount = order.total_amount;
  out.sale.delivery_fee = order.delivery_fee;
  out.sale.created_at = order.created_at;
  out.payment.payment_method = order.payment_method;
  out.payment.amount = order.total_amount;
  out.payment.mpesa_ref = order.mpesa_ref;
  if (order.payment_method == kPayMpesa && !order.mpesa_ref.empty()) out.payment.mpesa_status = kMpesaEntered;
  out.empties_owed_added.push_back(EmptiesOwedBy(order.sale_type, order.qty, order.empties_returned));
  out.orders.push_back(std::move(order));
  return true;
}

}  // namespace tovani
