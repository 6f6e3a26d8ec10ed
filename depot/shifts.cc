// Shifts: a till's drawer from the float to the count, one computation for
// the X report and the Z report, and a Z report that never changes once
// the shift is closed. Amounts are added up in whole cents, so the X and
// the Z of the same data agree to the cent.
#include <algorithm>
#include <cmath>

#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/order_steps.h"
#include "depot/shift_report.h"
#include "depot/shift_steps.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

// Each query turns every row's amount into integer cents before summing, so the totals are exact
// whole numbers. ComputeFigures reads the results by column position, so the column order here is
// part of its contract.
const char* const kShiftFigureQueries[kShiftFigureQueryCount] = {
    // the sales by payment method and M-Pesa state
    "SELECT p.payment_method, p.mpesa_status, COUNT(*), SUM(CAST(ROUND(p.amount * 100) AS INTEGER)), "
    "SUM(CAST(ROUND(p.change_given * 100) AS INTEGER)), SUM(CAST(ROUND(s.deposit_booked * 100) AS INTEGER)), "
    "SUM(CAST(ROUND(s.deposit_paid * 100) AS INTEGER)) "
    "FROM sales s JOIN sale_payments p ON p.sale_id = s.id "
    "WHERE s.shift_id = :sid GROUP BY p.payment_method, p.mpesa_status;",
    // the sales whose M-Pesa code is still to follow
    "SELECT s.sale_ref FROM sales s JOIN sale_payments p ON p.sale_id = s.id "
    "WHERE s.shift_id = :sid AND p.mpesa_status = 'to_follow' ORDER BY s.id;",
    // the items sold, from the sales' order rows
    "SELECT COALESCE(SUM(d.qty), 0) FROM sales s JOIN deliveries d "
    "ON d.id BETWEEN s.first_order_id AND s.last_order_id WHERE s.shift_id = :sid;",
    // the drawer's entries by kind
    "SELECT direction, SUM(CAST(ROUND(amount * 100) AS INTEGER)) FROM shift_cash WHERE shift_id = :sid "
    "GROUP BY direction;",
    // the corrections whose money moved in the shift, by how it went back
    "SELECT c.refund_method, d.payment_method, COUNT(DISTINCT c.correction_id), "
    "SUM(CAST(ROUND(c.amount * 100) AS INTEGER)) FROM corrections c JOIN deliveries d ON d.id = c.order_id "
    "WHERE c.shift_id = :sid GROUP BY c.refund_method, d.payment_method;",
};

namespace {


// Cleans the name with the common field rules, then refuses an empty result, so every shift
// operation works on a named, length-checked workstation.
bool CleanTill(std::string_view text, std::string& till, std::string& error) {
  if (!CleanField(text, kMaxNameChars, "Workstation name", till, error)) return false;
  if (!till.empty()) return true;
  error = "Name the till (workstation) the shift is for.";
  return false;
}

// Resets `out` first, so on no row the caller sees a default record. An empty `text_key` binds the
// integer key instead, and only the first row is read.
bool ReadShift(TGasWaterDB& db, const char* sql, std::string_view text_key, int32_t id_key, TShiftRecord& out) {
  out = TShiftRecord{};
  TStatement st = db.Prepare(sql);
  if (text_key.empty()) st.Bind(":key", id_key);
  else st.Bind(":key", text_key);
  if (!st.Step()) return false;
  ReadRecord(st, out);
  return true;
}

// OpenShift refuses a second open shift for a till, so at most one row is expected here.
bool FindOpenShift(TGasWaterDB& db, std::string_view till, TShiftRecord& out) {
  return ReadShift(db, "SELECT * FROM shifts WHERE workstation = :key AND status = 'open';", till, 0, out);
}

// Returns the line for `method`, appending a new one when it is absent, so lines keep the order in
// which they were first asked for. The returned reference stays valid only until the next append
// to `lines`.
TShiftMethodLine& LineFor(std::vector<TShiftMethodLine>& lines, const std::string& method) {
  for (TShiftMethodLine& line : lines)
    if (line.payment_method == method) return line;
  TShiftMethodLine& line = lines.emplace_back();
  line.payment_method = method;
  return line;
}

// The one computation: what the shift's sales, payments and drawer
// movements add up to, read in grouped passes.
void ComputeFigures(TGasWaterDB& db, const TShiftRecord& shift, TShiftFigures& f) {
  // Starts from empty figures so a reused `f` carries nothing over from an earlier call.
  f = TShiftFigures{};
  f.shift = shift;
  // Cash and M-Pesa are seeded at 0 so they always sit at indexes 0 and 1 and always get an
  // expected line, even for a shift with no sales. CashExpectedIn relies on cash being first.
  std::vector<std::pair<std::string, int64_t>> taken = {{kPayCash, 0}, {kPayMpesa, 0}};
  // Adds `cents` to the method's running total, or appends the method with that amount; void(...)
  // lets the early return sit inside the loop.
  auto add_taken = [&taken](const std::string& method, int64_t cents) {
    for (auto& [name, sum] : taken)
      if (name == method) return void(sum += cents);
    taken.emplace_back(method, cents);
  };
  int64_t sales_cents = 0, change_cents = 0, to_follow_cents = 0, deposit_cents = 0, paid_cents = 0;
  {
    TStatement st = db.Prepare(kShiftFigureQueries[0]);
    st.Bind(":sid", shift.id);
    while (st.Step()) {
      const std::string method = st.Text(0), status = st.Text(1);
      const int64_t count = st.Int64(2), cents = st.Int64(3);
      // COUNT(*) counts the payment rows of one method and state; the groups are added up for the
      // shift.
      f.sales_count += static_cast<int32_t>(count);
      sales_cents += cents;
      change_cents += st.Int64(4);
      deposit_cents += st.Int64(5);
      // A deposit paid with the sale is in the payment, not in the sale.
      paid_cents += st.Int64(6);
      sales_cents -= st.Int64(6);
      // M-Pesa still to follow has no code yet, so it stays out of the expected M-Pesa and is
      // reported on its own.
      if (method == kPayMpesa && status == kMpesaToFollow) {
        f.mpesa_to_follow_count += static_cast<int32_t>(count);
        to_follow_cents += cents;
        continue;
      }
      add_taken(method, cents);
    }
  }
  // The references are read only when some payment is still to follow, which spares the query
  // otherwise.
  if (f.mpesa_to_follow_count > 0) {
    TStatement st = db.Prepare(kShiftFigureQueries[1]);
    st.Bind(":sid", shift.id);
    while (st.Step()) f.mpesa_to_follow_refs.push_back(st.Text(0));
  }
  {
    TStatement st = db.Prepare(kShiftFigureQueries[2]);
    st.Bind(":sid", shift.id);
    // The sum always yields one row, and COALESCE makes it 0 for a shift with no sales.
    if (st.Step()) f.items_sold = st.Int(0);
  }
  int64_t in_cents = 0, out_cents = 0, late_cents = 0, released_cents = 0, rider_cents = 0, paid_back_cents = 0;
  {
    TStatement st = db.Prepare(kShiftFigureQueries[3]);
    st.Bind(":sid", shift.id);
    while (st.Step()) {
      const std::string direction = st.Text(0);
      const int64_t cents = st.Int64(1);
      // Each direction is its own group, so each sum is assigned rather than added. A direction
      // not named here is ignored.
      if (direction == kCashIn) in_cents = cents;
      else if (direction == kCashOut) out_cents = cents;
      else if (direction == kLateMpesa) late_cents = cents;
      else if (direction == kDepositReleased) released_cents = cents;
      else if (direction == kDepositPaidBack) paid_back_cents = cents;
      else if (direction == kRiderCash) rider_cents = cents;
    }
  }
  // Corrections stay apart from the sales: the sales are as they were
  // taken, and what was paid back leaves the drawer or the M-Pesa line.
  int64_t corrected_cents = 0, refund_cash_cents = 0, refund_mpesa_cents = 0, refund_later_cents = 0;
  {
    TStatement st = db.Prepare(kShiftFigureQueries[4]);
    st.Bind(":sid", shift.id);
    while (st.Step()) {
      const std::string method = st.Text(0);
      const int64_t cents = st.Int64(3);
      // Each group adds its count and amount to the totals. The amount also goes to the refund
      // kind that moved the money.
      f.corrections_count += st.Int(2);
      corrected_cents += cents;
      if (method == kRefundCash) refund_cash_cents += cents;
      else if (method == kRefundMpesa) refund_mpesa_cents += cents;
      else if (method == kRefundToFollow) refund_later_cents += cents;
      // Nothing was paid (a credit sale): what was booked to be paid is not owed any more.
      else if (method == kRefundNone) add_taken(st.Text(1), -cents);
    }
  }
  // Cash sales are kept aside before index 0 is overwritten with the drawer's expected total.
  const int64_t cash_sales = taken[0].second;
  // Expected cash example: float 1000.00 + cash sales 2500.00 + in 200.00 - out 300.00 + rider
  // 400.00 - paid back 100.00 - cash refunds 50.00. In cents that is 100000 + 250000 + 20000 -
  // 30000 + 40000 - 10000 - 5000 = 365000, so 3650.00.
  taken[0].second =
      Cents(shift.opening_float) + cash_sales + in_cents - out_cents + rider_cents - paid_back_cents - refund_cash_cents;
  // M-Pesa expected is what was taken, plus late codes booked into this shift, less M-Pesa
  // refunds. For example, 1200.00 + 300.00 - 100.00 gives 1400.00.
  taken[1].second += late_cents - refund_mpesa_cents;
  // Cash and M-Pesa first, every till counts them; then the others taken, by name.
  std::sort(taken.begin() + 2, taken.end());
  // f.methods is still empty here, so the lines come out in the order of `taken`: cash, M-Pesa,
  // then the rest.
  for (const auto& [method, cents] : taken) LineFor(f.methods, method).expected = FromCents(cents);

  f.sales_total = FromCents(sales_cents);
  f.cash_sales = FromCents(cash_sales);
  f.change_given = FromCents(change_cents);
  f.cash_in = FromCents(in_cents);
  f.cash_out = FromCents(out_cents);
  f.mpesa_late = FromCents(late_cents);
  f.mpesa_to_follow_total = FromCents(to_follow_cents);
  f.deposits_taken = FromCents(deposit_cents);
  // Released deposits include those paid back in money, so deposits_paid_back is a part of this
  // total, not an addition to it.
  f.deposits_released = FromCents(released_cents + paid_back_cents);
  f.deposits_paid = FromCents(paid_cents);
  f.deposits_paid_back = FromCents(paid_back_cents);
  f.rider_cash = FromCents(rider_cents);
  f.corrections_total = FromCents(corrected_cents);
  f.corrections_cash = FromCents(refund_cash_cents);
  f.corrections_mpesa = FromCents(refund_mpesa_cents);
  f.corrections_to_follow = FromCents(refund_later_cents);

  // A closed shift's counts, as entered.
  if (shift.status != kShiftClosed) return;
  TStatement st = db.Prepare("SELECT * FROM shift_counts WHERE shift_id = :sid ORDER BY id;");
  st.Bind(":sid", shift.id);
  while (st.Step()) {
    TShiftCountRecord count;
    ReadRecord(st, count);
    // A count for a method with nothing taken still gets its own line through LineFor, with
    // expected left at 0.
    TShiftMethodLine& line = LineFor(f.methods, count.payment_method);
    line.counted_given = true;
    line.counted = count.counted;
    line.difference = count.difference;
  }
}

// An entry the sale and return operations book into an open shift, inside
// their own transaction.
void BookShiftEntry(TGasWaterDB& db, const TShiftCashRecord& entry) {
  // The entry's own created_at is not bound; the stamp comes from db.Now() at insert time. No
  // transaction is opened here, so the insert rides in the caller's.
  TStatement st = db.Prepare(
      "INSERT INTO shift_cash (shift_id, direction, amount, reason, sale_ref, staff_name, created_at) "
      "VALUES (:sid, :dir, :amount, :reason, :ref, :who, :at);");
  st.Bind(":sid", entry.shift_id)
      .Bind(":dir", entry.direction)
      .Bind(":amount", entry.amount)
      .Bind(":reason", entry.reason)
      .Bind(":ref", entry.sale_ref)
      .Bind(":who", entry.staff_name)
      .Bind(":at", LocalStamp(db.Now()))
      .Exec();
}

// The four method labels, matched whole: a count under a misspelt name must
// not land on another method.
bool CountMethod(std::string_view text, std::string& method) {
  // Both sides are trimmed and lowercased, so input that differs from a label only in case or in
  // outer spaces maps to the label as stored. `method` is left untouched when nothing matches.
  const std::string key = AsciiLower(Trim(text));
  for (const char* label : {kPayCash, kPayMpesa, kPayCredit, kPayBank})
    if (key == AsciiLower(label)) {
      method = label;
      return true;
    }
  return false;
}

}  // namespace

// Settings live in the single row with id 1. When that row is absent, the caller gets
// default-constructed settings.
void TGasWaterDB::GetShiftSettings(TShiftSettings& out) {
  out = TShiftSettings{};
  TStatement st = Prepare("SELECT * FROM shift_settings WHERE id = 1;");
  if (st.Step()) ReadRecord(st, out);
}

bool TGasWaterDB::SaveShiftSettings(const TShiftSettings& in, std::string& error) {
  error.clear();
  // A zero tolerance is allowed. It makes any difference of a cent or more need a supervisor,
  // since CloseShift compares with a strict greater-than.
  if (!CheckAmount(in.tolerance, "Tolerance", error)) return false;
  if (in.tolerance < 0) {
    error = "Tolerance cannot be negative.";
    return false;
  }
  TWriteScope tx(*this);
  // The upsert on id 1 keeps the table to one row, whether or not that row existed before.
  TStatement st = Prepare(
      "INSERT INTO shift_settings (id, enabled, tolerance, deposits_in_money) VALUES (1, :enabled, :tolerance, :money) "
      "ON CONFLICT (id) DO UPDATE SET enabled = excluded.enabled, tolerance = excluded.tolerance, "
      "deposits_in_money = excluded.deposits_in_money;");
  // The flags are stored as 0 or 1 whatever nonzero value came in, and the tolerance is rounded to
  // money.
  st.Bind(":enabled", in.enabled != 0 ? 1 : 0)
      .Bind(":tolerance", RoundMoney(in.tolerance))
      .Bind(":money", in.deposits_in_money != 0 ? 1 : 0)
      .Exec();
  tx.Commit();
  return true;
}

bool TGasWaterDB::OpenShift(const TShiftOpenRequest& req, TShiftRecord& out, std::string& error) {
  error.clear();
  out = TShiftRecord{};
  std::string till;
  // Validation happens before any read, so a bad request touches nothing.
  if (!CleanTill(req.workstation, till, error) || !CheckAmount(req.opening_float, "Opening float", error))
    return false;
  if (req.opening_float < 0) {
    error = "Opening float cannot be negative.";
    return false;
  }
  TShiftRecord open;
  // The refusal names who opened the existing shift and when, so the till can be handed over or
  // closed first.
  if (FindOpenShift(*this, till, open)) {
    error = till + " already has an open shift, opened by " + open.opened_by + " at " + open.opened_at + ".";
    return false;
  }
  TShiftRecord last;
  // This is the till's most recent closed shift. With none, ReadShift leaves `last`
  // default-constructed, and its cash_left becomes the expected float.
  ReadShift(*this, "SELECT * FROM shifts WHERE workstation = :key AND status = 'closed' ORDER BY id DESC LIMIT 1;",
            till, 0, last);
  out.workstation = till;
  out.status = kShiftOpen;
  out.opened_by = ActorName(CleanText(req.staff_name), till);
  out.opened_at = LocalStamp(Now());
  out.opening_float = RoundMoney(req.opening_float);
  // The expected float is what the previous close declared it left in the drawer. The report's
  // float_difference measures the opening float against it.
  out.expected_float = last.cash_left;
  // Only the insert is inside the write scope, and out.id is taken from the new row.
  TWriteScope tx(*this);
  out.id = InsertRecord(out);
  tx.Commit();
  return true;
}

bool TGasWaterDB::ShiftCash(const TShiftCashRequest& req, TShiftCashRecord& out, std::string& error) {
  error.clear();
  out = TShiftCashRecord{};
  std::string till, reason;
  if (!CleanTill(req.workstation, till, error)) return false;
  // Direction is compared after trimming and lowercasing, and only the in and out kinds pass. Late
  // M-Pesa, rider cash and deposit entries go through BookShiftEntry instead.
  const std::string direction = AsciiLower(Trim(req.direction));
  if (direction != kCashIn && direction != kCashOut) {
    error = "Direction must be \"in\" or \"out\".";
    return false;
  }
  if (!CheckAmount(req.amount, "Amount", error)) return false;
  // The rounded amount is tested, so an amount that rounds to zero is refused.
  if (RoundMoney(req.amount) <= 0) {
    error = "Amount must be greater than zero.";
    return false;
  }
  if (!CleanField(req.reason, kMaxNotesChars, "Reason", reason, error)) return false;
  if (reason.empty()) {
    error = "Give a reason for the cash paid in or out.";
    return false;
  }
  TShiftRecord shift;
  if (!FindOpenShift(*this, till, shift)) {
    error = till + " has no open shift. Open a shift first.";
    return false;
  }
  out.amount = RoundMoney(req.amount);
  if (direction == kCashOut) {
    // Cash out may not exceed what ComputeFigures now expects in the cash line. For example,
    // 500.00 expected refuses 600.00 out but allows 500.00.
    const double in_drawer = CashExpectedIn(*this, shift.id);
    if (out.amount > in_drawer) {
      const std::string currency = DepotCurrency(*this);
      error = "Cash out (" + FormatMoney(out.amount, currency) + ") is more than the cash expected in the drawer (" +
              FormatMoney(in_drawer, currency) + ").";
      // `out` is reset so a refused request returns no half-filled record.
      out = TShiftCashRecord{};
      return false;
    }
  }
  out.shift_id = shift.id;
  out.direction = direction;
  out.reason = reason;
  out.staff_name = ActorName(CleanText(req.staff_name), till);
  out.created_at = LocalStamp(Now());
  TWriteScope tx(*this);
  out.id = InsertRecord(out);
  tx.Commit();
  return true;
}

bool TGasWaterDB::CloseShift(const TShiftCloseRequest& req, TShiftFigures& out, bool& needs_supervisor,
                             std::string& error) {
  error.clear();
  out = TShiftFigures{};
  needs_supervisor = false;
  std::string till;
  if (!CleanTill(req.workstation, till, error)) return false;
  std::vector<TShiftCount> counts;
  bool has_cash = false, has_mpesa = false;
  double cash_counted = 0;
  for (const TShiftCount& given : req.counted) {
    // Each count is copied, and its method is replaced by the label as stored. The duplicate check
    // below compares only with earlier entries, since i + 1 < size skips the one just added.
    TShiftCount& count = counts.emplace_back(given);
    if (!CountMethod(given.payment_method, count.payment_method)) {
      error = "Unknown payment method in the counts: " + CleanText(given.payment_method) + ".";
      return false;
    }
    if (!CheckAmount(count.counted, "Counted amount", error)) return false;
    if (count.counted < 0) {
      error = "Counted amounts cannot be negative.";
      return false;
    }
    for (size_t i = 0; i + 1 < counts.size(); ++i)
      if (counts[i].payment_method == count.payment_method) {
        error = count.payment_method + " is counted twice.";
        return false;
      }
    // A second cash entry is refused as a duplicate, so cash_counted holds the single cash count.
    if (count.payment_method == kPayCash) cash_counted = count.counted;
    has_cash = has_cash || count.payment_method == kPayCash;
    has_mpesa = has_mpesa || count.payment_method == kPayMpesa;
  }
  // Cash and M-Pesa are required, while the other two labels may be left out.
  if (!has_cash || !has_mpesa) {
    error = "Enter the counted amount for Cash and M-Pesa.";
    return false;
  }
  if (req.cash_left_given) {
    if (!CheckAmount(req.cash_left, "Cash left in the drawer", error)) return false;
    // Cash left is bounded by the counted cash: with 3590.00 counted, anything from 0 to 3590.00
    // is accepted.
    if (req.cash_left < 0 || req.cash_left > cash_counted) {
      error = "Cash left in the drawer must be between 0 and the cash counted.";
      return false;
    }
  }

  // From here the shift lookup, the figures, the count rows, the Z number and the update share one
  // write scope. Every refusal below returns before Commit.
  TWriteScope tx(*this);
  TShiftRecord shift;
  if (!FindOpenShift(*this, till, shift)) {
    error = till + " has no open shift. Open a shift first.";
    return false;
  }
  const std::string closer = ActorName(CleanText(req.staff_name), till);
  // An empty staff name skips this check. Otherwise the closer's name, as ActorName builds it,
  // must equal opened_by, unless may_close_others is set.
  if (!req.may_close_others && !req.staff_name.empty() && shift.opened_by != closer) {
    error = "Only a manager can close a shift someone else opened.";
    return false;
  }
  TShiftFigures f;
  // The figures are computed on the still-open shift, so no stored counts are loaded and the
  // counts given here fill the lines.
  ComputeFigures(*this, shift, f);
  TShiftSettings settings;
  GetShiftSettings(settings);
  // The tolerance is in cents. For example, 50.00 is 5000 cents, and expected 3650.00 with 3590.00
  // counted gives a difference of -60.00, which is 6000 cents and so beyond it.
  const int64_t tolerance = Cents(settings.tolerance);
  std::vector<TShiftCountRecord> rows;
  bool beyond = false;
  for (const TShiftCount& count : counts) {
    TShiftMethodLine& line = LineFor(f.methods, count.payment_method);
    line.counted_given = true;
    line.counted = count.counted;  // as entered: never rounded
    line.difference = RoundMoney(count.counted - line.expected);
    beyond = beyond || std::llabs(Cents(line.difference)) > tolerance;
    rows.push_back({.shift_id = shift.id,
                    .payment_method = line.payment_method,
                    .expected = line.expected,
                    .counted = line.counted,
                    .difference = line.difference});
  }
  const std::string supervisor = CleanText(req.supervisor);
  // This refusal comes before any row is written, with needs_supervisor set, so the caller can ask
  // for a supervisor and send the close again.
  if (beyond && supervisor.empty()) {
    needs_supervisor = true;
    error = "The count is over or short by more than the tolerance: a supervisor's PIN is needed.";
    return false;
  }
  // Count rows are written with expected and difference as computed above, fixing them alongside
  // the Z report.
  for (const TShiftCountRecord& row : rows) InsertRecord(row);
  {
    // Z numbers run across every till: the next is one past the highest so far, and 1 for the very
    // first close.
    TStatement st = Prepare("SELECT COALESCE(MAX(z_no), 0) + 1 FROM shifts;");
    if (st.Step()) shift.z_no = st.Int(0);
  }
  shift.status = kShiftClosed;
  shift.closed_by = closer;
  shift.closed_at = LocalStamp(Now());
  // The supervisor is kept only when one was needed; a name given for a count within tolerance is
  // dropped.
  shift.supervisor = beyond ? supervisor : std::string();
  // Without an explicit cash left, all the counted cash stays in the drawer and becomes the next
  // shift's expected float.
  shift.cash_left = req.cash_left_given ? RoundMoney(req.cash_left) : RoundMoney(cash_counted);
  // f.shift must carry the closed fields before the text is built, so the Z report shows its
  // number, closer and cash left. z_report is assigned after, so it is not inside itself.
  f.shift = shift;
  shift.z_report = ShiftReportText(f);
  {
    // The status = 'open' condition leaves a shift that is no longer open unchanged.
    TStatement st = Prepare(
        "UPDATE shifts SET status = :status, z_no = :z, closed_by = :by, closed_at = :at, supervisor = :sup, "
        "cash_left = :left, z_report = :report WHERE id = :id AND status = 'open';");
    st.Bind(":status", shift.status)
        .Bind(":z", shift.z_no)
        .Bind(":by", shift.closed_by)
        .Bind(":at", shift.closed_at)
        .Bind(":sup", shift.supervisor)
        .Bind(":left", shift.cash_left)
        .Bind(":report", shift.z_report)
        .Bind(":id", shift.id)
        .Exec();
  }
  tx.Commit();
  // Set again so the caller's figures include the stored z_report text.
  f.shift = shift;
  out = std::move(f);
  return true;
}

bool TGasWaterDB::OpenShiftFigures(std::string_view workstation, TShiftFigures& out) {
  out = TShiftFigures{};
  TShiftRecord shift;
  // The name is only passed through CleanText, not refused when empty. False means the till has no
  // open shift.
  if (!FindOpenShift(*this, CleanText(workstation), shift)) return false;
  ComputeFigures(*this, shift, out);
  return true;
}

bool TGasWaterDB::ShiftFiguresById(int32_t shift_id, TShiftFigures& out) {
  out = TShiftFigures{};
  TShiftRecord shift;
  if (!ReadShift(*this, "SELECT * FROM shifts WHERE id = :key;", "", shift_id, shift)) return false;
  // A closed shift answers with its stored Z report alone: nothing is added up again.
  if (shift.status == kShiftClosed) out.shift = std::move(shift);
  else ComputeFigures(*this, shift, out);
  return true;
}

std::vector<TShiftFigures> TGasWaterDB::ShiftsOfDay(std::string_view day) {
  std::vector<TShiftRecord> shifts;
  {
    // opened_at begins with the day; a range keeps the comparison on the text's order.
    TStatement st = Prepare("SELECT * FROM shifts WHERE opened_at >= :day AND opened_at < :day || 'z' ORDER BY id;");
    st.Bind(":day", day);
    while (st.Step()) ReadRecord(st, shifts.emplace_back());
  }
  std::vector<TShiftFigures> out(shifts.size());
  for (size_t i = 0; i < shifts.size(); ++i) {
    // Closed shifts answer with their stored record alone, as in ShiftFiguresById, while open ones
    // are added up now.
    if (shifts[i].status == kShiftClosed) out[i].shift = std::move(shifts[i]);
    else ComputeFigures(*this, shifts[i], out[i]);
  }
  return out;
}

namespace {

// The till's open shift in `shift_id`, or 0; refused, with `required`, when
// shifts are on and the named till has none. `doing` ends the refusal.
bool TillShiftFor(TGasWaterDB& db, const std::string& till, const char* doing, int32_t& shift_id, bool& required,
                  std::string& error) {
  // The outputs are reset first so every return leaves them defined.
  shift_id = 0;
  required = false;
  // A sale without a till needs no shift and is never refused.
  if (till.empty()) return true;
  TShiftRecord shift;
  if (FindOpenShift(db, till, shift)) {
    shift_id = shift.id;
    return true;
  }
  TShiftSettings settings;
  db.GetShiftSettings(settings);
  // With shifts disabled, a till with no open shift goes on with shift_id 0.
  if (settings.enabled == 0) return true;
  required = true;
  error = "Open a shift at " + till + " before " + doing + ".";
  return false;
}

}  // namespace

// What CreateSale asks of the till before it writes; `shift_id` the till's
// open shift, or 0.
bool TillShiftForSale(TGasWaterDB& db, const std::string& till, int32_t& shift_id, bool& required,
                      std::string& error) {
  return TillShiftFor(db, till, "selling", shift_id, required, error);
}

bool TillShiftForCorrection(TGasWaterDB& db, const std::string& till, int32_t& shift_id, bool& required,
                            std::string& error) {
  return TillShiftFor(db, till, "correcting a sale", shift_id, required, error);
}

// The id test runs first, so 0 and negative ids need no query.
bool ShiftIsOpen(TGasWaterDB& db, int32_t shift_id) {
  TShiftRecord shift;
  return shift_id > 0 && ReadShift(db, "SELECT * FROM shifts WHERE id = :key;", "", shift_id, shift) &&
         shift.status == kShiftOpen;
}

double CashExpectedIn(TGasWaterDB& db, int32_t shift_id) {
  TShiftRecord shift;
  // A shift that does not exist expects no cash.
  if (!ReadShift(db, "SELECT * FROM shifts WHERE id = :key;", "", shift_id, shift)) return 0;
  TShiftFigures f;
  ComputeFigures(db, shift, f);
  // front() is the cash line, because ComputeFigures seeds cash first.
  return f.methods.front().expected;
}

bool TillShiftForRiderCash(TGasWaterDB& db, const std::string& till, int32_t& shift_id, bool& required,
                           std::string& error) {
  return TillShiftFor(db, till, "receiving a rider's cash", shift_id, required, error);
}

void BookRiderCash(TGasWaterDB& db, int32_t shift_id, double amount, const std::string& reason,
                   const std::string& who) {
  // Negative ids and negative amounts book nothing too, and the amount is tested after rounding.
  if (shift_id <= 0 || RoundMoney(amount) <= 0) return;
  BookShiftEntry(db, {.shift_id = shift_id,
                      .direction = kRiderCash,
                      .amount = RoundMoney(amount),
                      .reason = reason,
                      .sale_ref = "",
                      .staff_name = who,
                      .created_at = ""});
}

// For SettleMpesa: a code that arrives after its sale's shift closed is
// booked in the settling till's open shift, naming the sale.
void BookLateMpesa(TGasWaterDB& db, const TSaleRecord& sale, const std::string& till, const std::string& who) {
  // Sales outside any shift, or settled with no till, book nothing.
  if (sale.shift_id <= 0 || till.empty()) return;
  TShiftRecord own, open;
  // Only a sale whose own shift exists and is closed is booked late, and the reason names that
  // shift's Z number.
  if (!ReadShift(db, "SELECT * FROM shifts WHERE id = :key;", "", sale.shift_id, own) || own.status != kShiftClosed)
    return;
  if (!FindOpenShift(db, till, open)) return;
  // The whole sale total is booked as the late entry.
  BookShiftEntry(db, {.shift_id = open.id,
                      .direction = kLateMpesa,
                      .amount = sale.total_amount,
                      .reason = "M-Pesa code settled for sale " + sale.sale_ref + " of Z " + std::to_string(own.z_no),
                      .sale_ref = sale.sale_ref,
                      .staff_name = who,
                      .created_at = ""});
}

void BookDepositReleased(TGasWaterDB& db, const std::string& till, double amount, const std::string& customer,
                         bool paid_back) {
  TShiftRecord open;
  // An empty till, an amount of zero or less, or a till with no open shift books nothing.
  if (till.empty() || amount <= 0 || !FindOpenShift(db, till, open)) return;
  // A paid-back deposit goes under its own direction, so ComputeFigures takes it out of the
  // expected cash, while a plain release only shows in deposits_released. The till name is stored
  // as the staff name.
  BookShiftEntry(db, {.shift_id = open.id,
                      .direction = paid_back ? kDepositPaidBack : kDepositReleased,
                      .amount = RoundMoney(amount),
                      .reason = std::string(paid_back ? "Deposit paid back to " : "Deposit released to ") + customer +
                                " for empties brought back",
                      .sale_ref = "",
                      .staff_name = till,
                      .created_at = ""});
}

}  // namespace tovani
