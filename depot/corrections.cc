// Corrections: a void or a return never touches the order rows. It posts
// the mirror image of what the lines moved (stock, the customer's empties
// and deposit, the rider's counters, the money), one row per line, in one
// transaction with its audit entry.
#include <algorithm>
#include <cmath>

#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/order_steps.h"
#include "depot/shift_steps.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

// M-Pesa reversal codes are checked by this length alone: ten characters after NormalizeCode.
constexpr size_t kReversalCodeChars = 10;

// What earlier corrections already took back from one order row.
struct TReversedSoFar {
  int32_t qty = 0;
  int32_t empties = 0;
  int32_t held = 0;
  double deposit = 0;
  double amount = 0;
};

// Sums every earlier correction row of the order. COALESCE turns "no rows" into zeros, so an
// uncorrected order reads as nothing taken back.
TReversedSoFar ReversedSoFar(TGasWaterDB& db, int32_t order_id) {
  TReversedSoFar out;
  TStatement st = db.Prepare(
      "SELECT COALESCE(SUM(qty), 0), COALESCE(SUM(empties_back), 0), COALESCE(SUM(held_back), 0), "
      "COALESCE(SUM(deposit_back), 0), COALESCE(SUM(amount), 0) FROM corrections WHERE order_id = :id;");
  st.Bind(":id", order_id);
  if (st.Step()) {
    out.qty = st.Int(0);
    out.empties = st.Int(1);
    out.held = st.Int(2);
    out.deposit = RoundMoney(st.Double(3));
    out.amount = RoundMoney(st.Double(4));
  }
  return out;
}

// This is an exact match against kReasonCodes; the caller lower-cases and trims the code first.
bool KnownReason(const std::string& code) {
  return std::find_if(std::begin(kReasonCodes), std::end(kReasonCodes),
                      [&code](const char* known) { return code == known; }) != std::end(kReasonCodes);
}

// How the money goes back when the clerk does not say: as it came in.
std::string DefaultRefund(const TSalePaymentRecord& pay, bool has_reversal_code) {
  // Cash goes back as cash. M-Pesa goes back as mpesa when a reversal code is given, otherwise as
  // to follow. Credit gets no refund, and any other method is to follow.
  if (pay.payment_method == kPayCash) return kRefundCash;
  if (pay.payment_method == kPayMpesa) return has_reversal_code ? kRefundMpesa : kRefundToFollow;
  if (pay.payment_method == kPayCredit) return kRefundNone;
  return kRefundToFollow;
}

bool CheckRefund(const TCorrectionRequest& req, const TSalePaymentRecord& pay, std::string& method,
                 std::string& code, std::string& error) {
  method = AsciiLower(Trim(req.refund_method));
  code = NormalizeCode(req.refund_ref, false);
  // A code given without a method turns an M-Pesa sale's default into mpesa; a method given
  // explicitly is kept as it is.
  if (method.empty()) method = DefaultRefund(pay, !code.empty());
  if (method != kRefundCash && method != kRefundMpesa && method != kRefundToFollow && method != kRefundNone) {
    error = "Refund method must be cash, mpesa, to_follow or none.";
    return false;
  }
  // For every method except mpesa any code entered is dropped, so only mpesa rows carry a refund
  // reference.
  if (method != kRefundMpesa) {
    code.clear();
    return true;
  }
  if (code.size() == kReversalCodeChars) return true;
  error = "Enter the M-Pesa reversal code (10 letters and digits), or choose to_follow.";
  return false;
}

// The units, shells, deposit, rider figures and money one line gives back.
// Shells the customer kept go back before those he brought: a part return
// of an exchange first clears what he still owes.
TCorrectionRecord PlanLine(TGasWaterDB& db, const TDeliveryRecord& d, int32_t qty, bool is_void,
                           const TCylinderRecord& item, const TReversedSoFar& before) {
  TCorrectionRecord c;
  c.order_id = d.id;
  c.order_no = d.order_no;
  c.qty = qty;
  c.full_back = qty;
  // owed is the number of shells the customer took away without bringing an empty for them on this
  // line.
  const int32_t owed = EmptiesOwedBy(d.sale_type, d.qty, d.empties_returned);
  // whole is true when this correction, with the earlier ones, reaches the line's full quantity.
  const bool whole = before.qty + qty >= d.qty;
  // Example: with owed 2 on a line of 3 with 1 empty brought, returning 2 gives held_back 2 and
  // empties_back 0. Returning the last 1 then gives held_back 0 and empties_back 1.
  c.held_back = std::clamp(owed - before.held, 0, qty);
  c.empties_back = std::clamp(d.empties_returned - before.empties, 0, qty - c.held_back);
  // empties_back is capped by the depot's current empty stock, so the stock update cannot take
  // back shells the depot no longer has.
  c.empties_back = std::min(c.empties_back, std::max(item.empty_stock, 0));
  const double line_deposit = RoundMoney(owed * item.deposit_value);
  if (c.held_back > 0)
    c.deposit_back = whole ? RoundMoney(line_deposit - before.deposit)
                           : RoundMoney(line_deposit * c.held_back / std::max(owed, 1));
  // The fee goes back only with a void of the last units of its line: a
  // return comes after the delivery was made.
  const double line_value = is_void ? d.total_amount : RoundMoney(d.total_amount - d.delivery_fee);
  // Example: total 3150 with a fee of 150 and a unit price of 1000. A return of 1 unit gives 1000;
  // a later return of the last 2 gives 3000 − 1000 = 2000.
  c.amount = whole ? RoundMoney(line_value - before.amount) : RoundMoney(qty * d.unit_price);
  c.amount = std::max(c.amount, 0.0);
  // Rider counters move only for a void of a line with a rider. The drop is taken back only with
  // the last units. The money taken back is capped at what the rider's counter still shows, so it
  // never goes below zero.
  if (is_void && d.rider_id > 0) {
    TRiderRecord rider;
    if (db.GetRider(d.rider_id, rider)) {
      c.rider_id = d.rider_id;
      c.rider_drops = whole && rider.deliveries_count > 0 ? 1 : 0;
      if (d.payment_method == kPayCash) c.rider_cash = std::min(c.amount, std::max(rider.cash_collected, 0.0));
      if (d.payment_method == kPayMpesa) c.rider_mpesa = std::min(c.amount, std::max(rider.mpesa_collected, 0.0));
    }
  }
  return c;
}

void InsertAudit(TGasWaterDB& db, const std::string& actor, const std::string& event) {
  TStatement st = db.Prepare("INSERT INTO audit_log (ts, actor, event) VALUES (:ts, :actor, :event);");
  // An empty actor is recorded as "System".
  st.Bind(":ts", LocalStamp(db.Now())).Bind(":actor", actor.empty() ? "System" : actor).Bind(":event", event).Exec();
}

}  // namespace

bool TGasWaterDB::CreateCorrection(const TCorrectionRequest& req, TCorrectionResult& out, std::string& error) {
  error.clear();
  out = TCorrectionResult{};
  const std::string kind = AsciiLower(Trim(req.kind));
  if (kind != kCorrectionVoid && kind != kCorrectionReturn) {
    error = "Kind must be \"void\" or \"return\".";
    return false;
  }
  const bool is_void = kind == kCorrectionVoid;
  const std::string order_no = AsciiUpper(Trim(req.order_no)), sale_ref = AsciiUpper(Trim(req.sale_ref));
  // Exactly one of order_no and sale_ref must be given: both empty and both present are each
  // refused.
  if (order_no.empty() == sale_ref.empty()) {
    error = order_no.empty() ? "Name the order (order_no) or the sale (sale_ref) to correct."
                             : "Name the order (order_no) or the sale (sale_ref) to correct, not both.";
    return false;
  }
  const std::string reason_code = AsciiLower(Trim(req.reason_code));
  if (!KnownReason(reason_code)) {
    error = "Choose a reason: wrong_item, wrong_qty, wrong_price, customer_returned, duplicate or other.";
    return false;
  }
  std::string reason_text, workstation;
  // The quantity is passed as max(qty, 0), so a negative value clears this check and is refused
  // just below with its own message.
  if (!CleanField(req.reason_text, kMaxNotesChars, "Reason", reason_text, error) ||
      !CleanField(req.workstation, kMaxNameChars, "Workstation name", workstation, error) ||
      !CheckQuantity(std::max(req.qty, 0), "Quantity to correct", error))
    return false;
  if (reason_code == "other" && reason_text.empty()) {
    error = "Describe the reason for the correction.";
    return false;
  }
  if (req.qty < 0) {
    error = "Quantity to correct must be at least 1.";
    return false;
  }

  // The sale and the lines it names.
  TSaleResult& sale = out.sale;
  std::vector<const TDeliveryRecord*> targets;
  if (!order_no.empty()) {
    TDeliveryRecord order;
    if (!GetDeliveryByOrderNo(order_no, order) || !GetSale(order_no, sale)) {
      out = TCorrectionResult{};
      error = "Order " + CleanText(req.order_no) + " was not found.";
      return false;
    }
    // targets point into out.sale.orders. Every reset of out below is followed by an immediate
    // return, so the pointers are never read after out is cleared.
    for (const TDeliveryRecord& d : sale.orders)
      if (d.id == order.id) targets.push_back(&d);
  } else {
    if (!GetSale(sale_ref, sale)) {
      out = TCorrectionResult{};
      error = "Sale " + CleanText(req.sale_ref) + " was not found.";
      return false;
    }
    // A whole sale is corrected only in full; a part quantity must name a single order.
    if (req.qty > 0) {
      out = TCorrectionResult{};
      error = "A part quantity corrects one line: name its order_no.";
      return false;
    }
    for (const TDeliveryRecord& d : sale.orders) targets.push_back(&d);
  }
  const std::string ref = sale.sale.sale_ref;

  std::vector<TCorrectionRecord>& lines = out.lines;
  for (const TDeliveryRecord* d : targets) {
    const TReversedSoFar before = ReversedSoFar(*this, d->id);
    const int32_t left = d->qty - before.qty;
    // Lines already corrected in full are skipped. A qty of 0 means all that is left on the line.
    if (left <= 0) continue;
    const int32_t qty = req.qty > 0 ? req.qty : left;
    // Example: with 2 units left, a request for 3 is refused and the message names the 2 units.
    if (qty > left) {
      error = "Quantity to correct must be between 1 and " + std::to_string(left) + ": order " + d->order_no +
              " has " + std::to_string(left) + " unit(s) left to correct.";
      out = TCorrectionResult{};
      return false;
    }
    TCylinderRecord item;
    // The result is not checked. A missing item leaves the record cleared, so its deposit value
    // and empty stock count as 0 in PlanLine.
    GetCylinder(d->cylinder_id, item);
    lines.push_back(PlanLine(*this, *d, qty, is_void, item, before));
  }
  if (lines.empty()) {
    error = (order_no.empty() ? "Sale " + ref : "Order " + order_no) + " was already corrected in full.";
    out = TCorrectionResult{};
    return false;
  }

  // A void undoes a sale of the shift still open (of today without one);
  // anything later is a return, booked where it happens.
  int32_t shift_id = 0;
  bool shift_required = false;
  // A void needs the sale's own shift to be still open. A sale made without a shift can be voided
  // only on the day it was made, and then on the till's shift. A return always takes the till's
  // current shift.
  if (is_void) {
    if (sale.sale.shift_id > 0) {
      if (!ShiftIsOpen(*this, sale.sale.shift_id)) {
        error = "The shift of sale " + ref + " is closed: record a return instead.";
        out = TCorrectionResult{};
        return false;
      }
      shift_id = sale.sale.shift_id;
    } else {
      // The sale's day is the first ten characters of created_at, compared with today's local
      // date.
      const std::string day = sale.sale.created_at.substr(0, 10);
      if (day != LocalDate(Now())) {
        error = "Sale " + ref + " was made on " + day + ": record a return instead.";
        out = TCorrectionResult{};
        return false;
      }
      if (!TillShiftForCorrection(*this, workstation, shift_id, shift_required, error)) {
        out = TCorrectionResult{};
        return false;
      }
    }
  } else if (!TillShiftForCorrection(*this, workstation, shift_id, shift_required, error)) {
    out = TCorrectionResult{};
    return false;
  }

  std::string refund_method, refund_ref;
  if (!CheckRefund(req, sale.payment, refund_method, refund_ref, error)) {
    out = TCorrectionResult{};
    return false;
  }
  double total = 0;
  for (const TCorrectionRecord& c : lines) total += c.amount;
  out.amount = RoundMoney(total);
  const std::string currency = DepotCurrency(*this);
  // A cash refund during a shift cannot exceed the cash expected in the drawer. The 0.001 allows
  // for floating-point rounding.
  if (refund_method == kRefundCash && shift_id > 0) {
    const double in_drawer = CashExpectedIn(*this, shift_id);
    if (out.amount > in_drawer + 0.001) {
      error = "Cash to pay back (" + FormatMoney(out.amount, currency) +
              ") is more than the cash expected in the drawer (" + FormatMoney(in_drawer, currency) + ").";
      out = TCorrectionResult{};
      return false;
    }
  }
  const std::string actor = ActorName(CleanText(req.staff_name), workstation);
  const std::string supervisor = CleanText(req.supervisor);
  TCorrectionSettings limits;
  GetCorrectionSettings(limits);
  const std::string what = std::string(is_void ? "Void" : "Return") + " of " +
                           (order_no.empty() ? "sale " + ref : "order " + order_no) + " for " +
                           FormatMoney(out.amount, currency);
  // Above the limit without a supervisor the correction is refused, yet the refusal is audited in
  // its own committed write. needs_supervisor is set after out is cleared, so it survives the
  // reset.
  if (out.amount > limits.approval_limit + 0.001 && supervisor.empty()) {
    error = "A correction of " + FormatMoney(out.amount, currency) + " is above the limit of " +
            FormatMoney(limits.approval_limit, currency) + ": a supervisor's PIN is needed.";
    out = TCorrectionResult{};
    out.needs_supervisor = true;
    TWriteScope tx(*this);
    InsertAudit(*this, actor, what + " refused: no supervisor's PIN");
    tx.Commit();
    return false;
  }
  // By this point supervisor is non-empty whenever approved is true.
  const bool approved = out.amount > limits.approval_limit + 0.001;

  TWriteScope tx(*this);
  // All rows of one request share one correction_id, the next after the highest so far. It is read
  // inside the write scope that inserts them.
  int32_t correction_id = 1;
  {
    TStatement st = Prepare("SELECT COALESCE(MAX(correction_id), 0) + 1 FROM corrections;");
    if (st.Step()) correction_id = st.Int(0);
  }
  const std::string now = LocalStamp(Now());
  for (TCorrectionRecord& c : lines) {
    // Finds the order row behind this planned line by its order id.
    const TDeliveryRecord* d = nullptr;
    for (const TDeliveryRecord* t : targets)
      if (t->id == c.order_id) d = t;
    {
      // Full stock gains the units back. Empty stock and customer-held empties lose theirs,
      // floored at 0 in SQL.
      TStatement st = Prepare(
          "UPDATE cylinders SET full_stock = full_stock + :full, empty_stock = MAX(empty_stock - :empty, 0), "
          "customer_held_empties = MAX(customer_held_empties - :held, 0) WHERE id = :cid;");
      st.Bind(":full", c.full_back).Bind(":empty", c.empties_back).Bind(":held", c.held_back);
      st.Bind(":cid", d->cylinder_id).Exec();
    }
    if (c.held_back > 0) {
      TEmptiesLedgerRecord line;
      FindLedgerLine(*d, line);
      if (line.id > 0) {
        c.ledger_id = line.id;
        // The deposit returned cannot exceed what the customer's ledger line still holds.
        c.deposit_back = std::min(c.deposit_back, std::max(line.deposit_held, 0.0));
        // Appended piece by piece: GCC 12 at -O3 mistakes a prepend here for
        // an overlapping copy (-Wrestrict).
        std::string note = "-";
        note += std::to_string(c.held_back);
        note += " shell(s): ";
        note += kind;
        note += " of ";
        note += d->order_no;
        TStatement st = Prepare(
            "UPDATE empties_ledger SET empties_owed = MAX(empties_owed - :owed, 0), "
            "deposit_held = MAX(ROUND(deposit_held - :dep, 2), 0), last_updated = :lu, notes = :nt WHERE id = :id;");
        st.Bind(":owed", c.held_back)
            .Bind(":dep", c.deposit_back)
            .Bind(":lu", now)
            .Bind(":nt", note)
            .Bind(":id", line.id)
            .Exec();
      } else {
        // With no ledger line there is no deposit to give back, and the value stays 0 for the
        // totals and credit note below.
        c.deposit_back = 0;
      }
      // A deposit the customer paid in money goes back to him from the drawer.
      if (sale.sale.deposit_paid > 0 && c.deposit_back > 0)
        BookDepositReleased(*this, workstation, c.deposit_back, d->customer_name, true);
    }
    if (c.rider_id > 0) {
      TStatement st = Prepare(
          "UPDATE riders SET deliveries_count = deliveries_count - :drops, "
          "cash_collected = ROUND(cash_collected - :cash, 2), mpesa_collected = ROUND(mpesa_collected - :mpesa, 2) "
          "WHERE id = :rid;");
      // Drops, cash and M-Pesa figures planned for the line are subtracted from the rider's
      // counters.
      st.Bind(":drops", c.rider_drops).Bind(":cash", c.rider_cash).Bind(":mpesa", c.rider_mpesa);
      st.Bind(":rid", c.rider_id).Exec();
    }
    c.correction_id = correction_id;
    c.kind = kind;
    c.sale_ref = ref;
    c.refund_method = refund_method;
    c.refund_ref = refund_ref;
    c.reason_code = reason_code;
    c.reason_text = reason_text;
    c.staff_name = actor;
    // The supervisor is stored only when the amount needed approval; below the limit a name given
    // is not recorded.
    c.supervisor = approved ? supervisor : std::string();
    c.workstation = workstation;
    c.shift_id = shift_id;
    c.created_at = now;
    c.id = InsertRecord(c);
  }
  std::string event = what + " (correction " + std::to_string(correction_id) + "), reason " + reason_code;
  if (!reason_text.empty()) event += ": " + reason_text;
  event += ", refund " + refund_method;
  if (approved) event += ", approved by " + supervisor;
  InsertAudit(*this, actor, event);
  double deposit_back = 0;
  for (const TCorrectionRecord& c : lines) deposit_back += c.deposit_back;
  // The eTIMS credit note is queued inside the same transaction, with the summed deposit returned.
  QueueEtimsCreditNote(ref, lines, RoundMoney(deposit_back), reason_code);
  tx.Commit();
  out.correction_id = correction_id;
  return true;
}

std::vector<TCorrectionRecord> TGasWaterDB::ListCorrections(std::string_view from_day, std::string_view to_day) {
  TStatement st = Prepare(
      "SELECT * FROM corrections WHERE (:from = '' OR created_at >= :from) AND (:to = '' OR created_at < :to_end) "
      "ORDER BY id;");
  // to_end is to_day followed by "z", so every stamp that starts with that day sorts below it and
  // the whole last day is included. An empty bound disables its side.
  st.Bind(":from", from_day).Bind(":to", to_day).Bind(":to_end", std::string(to_day) + "z");
  std::vector<TCorrectionRecord> out;
  while (st.Step()) ReadRecord(st, out.emplace_back());
  return out;
}

std::vector<TCorrectionRecord> TGasWaterDB::CorrectionsOfOrders(int32_t first_id, int32_t last_id) {
  // Both ends of the order id range are inclusive.
  TStatement st = Prepare("SELECT * FROM corrections WHERE order_id BETWEEN :first AND :last ORDER BY id;");
  st.Bind(":first", first_id).Bind(":last", last_id);
  std::vector<TCorrectionRecord> out;
  while (st.Step()) ReadRecord(st, out.emplace_back());
  return out;
}

void TGasWaterDB::GetCorrectionSettings(TCorrectionSettings& out) {
  // The settings start from their defaults, which stay in place when there is no row with id 1.
  out = TCorrectionSettings{};
  TStatement st = Prepare("SELECT * FROM correction_settings WHERE id = 1;");
  if (st.Step()) ReadRecord(st, out);
}

bool TGasWaterDB::SaveCorrectionSettings(const TCorrectionSettings& in, std::string& error) {
  error.clear();
  if (!CheckAmount(in.approval_limit, "Approval limit", error)) return false;
  if (in.approval_limit < 0) {
    error = "Approval limit cannot be negative.";
    return false;
  }
  TWriteScope tx(*this);
  // A single row with id 1 is inserted the first time and overwritten after that.
  TStatement st = Prepare(
      "INSERT INTO correction_settings (id, approval_limit) VALUES (1, :limit) "
      "ON CONFLICT (id) DO UPDATE SET approval_limit = excluded.approval_limit;");
  st.Bind(":limit", RoundMoney(in.approval_limit)).Exec();
  tx.Commit();
  return true;
}

}  // namespace tovani
