// Rider trips: the load and float out, the orders the trip holds, the
// hand-over that settles it and the rider's ledger for what he is short.
// Amounts are added up in whole cents, so the open trip's figures and the
// hand-over of the same data agree to the cent.
#include <algorithm>
#include <cmath>
#include <map>

#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/order_steps.h"
#include "depot/shift_steps.h"
#include "depot/trip_day.h"
#include "depot/trip_report.h"
#include "depot/trip_steps.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

// Caps both the load lines and the returned lines. The error texts spell out 100, so they must
// change with it.
constexpr size_t kMaxTripLines = 100;


// Clears `out` first, so a miss leaves an empty record. Only the first row is read.
bool ReadTrip(TGasWaterDB& db, const char* sql, int32_t key, TTripRecord& out) {
  out = TTripRecord{};
  TStatement st = db.Prepare(sql);
  st.Bind(":key", key);
  if (!st.Step()) return false;
  ReadRecord(st, out);
  return true;
}

bool FindOpenTrip(TGasWaterDB& db, int32_t rider_id, TTripRecord& out) {
  return ReadTrip(db, "SELECT * FROM trips WHERE rider_id = :key AND status = 'open';", rider_id, out);
}

bool FindTrip(TGasWaterDB& db, int32_t trip_id, TTripRecord& out) {
  return ReadTrip(db, "SELECT * FROM trips WHERE id = :key;", trip_id, out);
}

// Finds the line for the cylinder or appends a new one, so each cylinder has one line. The name is
// kept from whichever call created the line. The returned reference is invalidated by the next
// append, so each caller uses it at once.
TTripItemLine& ItemLine(std::vector<TTripItemLine>& items, int32_t cylinder_id, const std::string& name) {
  for (TTripItemLine& line : items)
    if (line.cylinder_id == cylinder_id) return line;
  TTripItemLine& line = items.emplace_back();
  line.cylinder_id = cylinder_id;
  line.cylinder_name = name;
  return line;
}

// The one computation: the trip's load and orders, and, when `returned`
// is given, what came back and is missing per item.
void ComputeTrip(TGasWaterDB& db, const TTripRecord& trip, const std::vector<TTripReturnLine>* returned,
                 TTripFigures& f) {
  // Reset first, so the counters and lists below start at zero even when `f` is reused.
  f = TTripFigures{};
  f.trip = trip;
  {
    TStatement st = db.Prepare("SELECT * FROM trip_loads WHERE trip_id = :tid ORDER BY id;");
    st.Bind(":tid", trip.id);
    while (st.Step()) ReadRecord(st, f.load.emplace_back());
  }
  // CheckLoad refuses the same cylinder twice, so normally this adds one load line per item.
  for (const TTripLoadRecord& line : f.load) ItemLine(f.items, line.cylinder_id, line.cylinder_name).loaded += line.qty;
  {
    // The orders are ordered by delivery id, so drops keep the order in which they were recorded.
    TStatement st = db.Prepare(
        "SELECT d.* FROM trip_orders o JOIN deliveries d ON d.id = o.order_id WHERE o.trip_id = :tid "
        "ORDER BY d.id;");
    st.Bind(":tid", trip.id);
    while (st.Step()) ReadDelivery(st, f.orders.emplace_back());
  }
  // A void takes back what the order handed out and collected: the rider
  // is not asked for it at the hand-over.
  struct TVoided {
    int32_t units = 0, empties = 0;
    int64_t cash = 0, mpesa = 0;
  };
  std::map<int32_t, TVoided> voided;
  {
    // Each amount is rounded to whole cents before summing, so float error cannot build up. For
    // example, 0.10 and 0.20 become 10 + 20 = 30 cents.
    TStatement st = db.Prepare(
        "SELECT c.order_id, SUM(c.full_back), SUM(c.empties_back), SUM(CAST(ROUND(c.rider_cash * 100) AS INTEGER)), "
        "SUM(CAST(ROUND(c.rider_mpesa * 100) AS INTEGER)) FROM trip_orders o JOIN corrections c "
        "ON c.order_id = o.order_id WHERE o.trip_id = :tid AND c.kind = 'void' GROUP BY c.order_id;");
    st.Bind(":tid", trip.id);
    while (st.Step()) voided[st.Int(0)] = {st.Int(1), st.Int(2), st.Int64(3), st.Int64(4)};
  }
  int64_t cash = 0, mpesa = 0, other = 0;
  for (const TDeliveryRecord& d : f.orders) {
    const auto found = voided.find(d.id);
    const TVoided back = found == voided.end() ? TVoided{} : found->second;
    // Failed and still-open orders only raise their counts. Units, empties and money come only
    // from delivered orders.
    if (d.status == kStatusFailed) {
      ++f.failed_count;
      continue;
    }
    if (d.status != kStatusDelivered) {
      ++f.out_count;
      continue;
    }
    ++f.delivered_count;
    TTripItemLine& line = ItemLine(f.items, d.cylinder_id, d.cylinder_name);
    // Voided units and empties are taken off what the order delivered and what it should bring
    // back.
    line.delivered += d.qty - back.units;
    line.empties_expected += d.empties_returned - back.empties;
    if (d.payment_method == kPayCash) {
      cash += Cents(d.total_amount) - back.cash;
    } else if (d.payment_method == kPayMpesa) {
      mpesa += Cents(d.total_amount) - back.mpesa;
      if (d.mpesa_ref.empty()) f.mpesa_without_code.push_back(d.order_no);
    } else {
      // Other payment methods add their full total, and void amounts are not subtracted from them.
      other += Cents(d.total_amount);
    }
  }
  f.cash_collected = FromCents(cash);
  f.mpesa_collected = FromCents(mpesa);
  f.other_collected = FromCents(other);
  // The float is added in cents. For example, 50000 + 120050 = 170050 cents, which gives 1700.50.
  f.expected_cash = FromCents(Cents(trip.float_amount) + cash);
  // No float is handed out in M-Pesa, so the expected M-Pesa is just what was collected.
  f.expected_mpesa = f.mpesa_collected;
  // Only the hand-over passes returned lines. Without them, returned_full, returned_empty and
  // missing stay 0 on every line.
  if (returned) {
    f.returned = *returned;
    for (const TTripReturnLine& back : *returned) {
      TCylinderRecord item;
      // The result is ignored: CloseTrip has already checked each id in CheckReturned. A returned
      // item that was never loaded or delivered gets a fresh line here.
      db.GetCylinder(back.cylinder_id, item);
      TTripItemLine& line = ItemLine(f.items, back.cylinder_id, item.brand_name);
      line.returned_full += back.full;
      line.returned_empty += back.empty;
    }
    // For example, 10 loaded, 7 delivered and 2 back full gives 1. More back than sent gives a
    // negative number.
    for (TTripItemLine& line : f.items) line.missing = line.loaded - line.delivered - line.returned_full;
  }
  // Lines are sorted by cylinder id, so the report order does not depend on whether an item was
  // first met in the load, an order or a return.
  std::sort(f.items.begin(), f.items.end(),
            [](const TTripItemLine& a, const TTripItemLine& b) { return a.cylinder_id < b.cylinder_id; });
}

// Appends to `rows`, so the caller passes an empty vector. Each row copies the item's current
// brand name. The first bad line stops the check, and its 1-based number is named in `error`.
bool CheckLoad(TGasWaterDB& db, const std::vector<TTripLoadLine>& load, std::vector<TTripLoadRecord>& rows,
               std::string& error) {
  if (load.empty()) {
    error = "Enter the load: at least one item and its quantity.";
    return false;
  }
  if (load.size() > kMaxTripLines) {
    error = "A load can have at most 100 lines.";
    return false;
  }
  for (size_t i = 0; i < load.size(); ++i) {
    const std::string prefix = "Load line " + std::to_string(i + 1) + ": ";
    const TTripLoadLine& line = load[i];
    // This rejects zero and negatives with its own message before CheckQuantity applies its own
    // limits.
    if (line.qty < 1) {
      error = prefix + "quantity must be at least 1.";
      return false;
    }
    if (!CheckQuantity(line.qty, prefix + "Quantity", error)) return false;
    TCylinderRecord item;
    if (!db.GetCylinder(line.cylinder_id, item)) {
      error = prefix + "item not found.";
      return false;
    }
    // The comparison uses the stored item's id, so two lines naming one cylinder are refused.
    for (const TTripLoadRecord& earlier : rows)
      if (earlier.cylinder_id == item.id) {
        error = prefix + item.brand_name + " is already in the load.";
        return false;
      }
    rows.push_back({.cylinder_id = item.id, .cylinder_name = item.brand_name, .qty = line.qty});
  }
  return true;
}

// An empty list is accepted: a rider may bring nothing back. Duplicates are found by comparing
// each line with all earlier ones, which the 100-line cap keeps small.
bool CheckReturned(TGasWaterDB& db, const std::vector<TTripReturnLine>& returned, std::string& error) {
  if (returned.size() > kMaxTripLines) {
    error = "A hand-over can have at most 100 returned lines.";
    return false;
  }
  for (size_t i = 0; i < returned.size(); ++i) {
    const std::string prefix = "Returned line " + std::to_string(i + 1) + ": ";
    const TTripReturnLine& line = returned[i];
    if (line.full < 0 || line.empty < 0) {
      error = prefix + "counts cannot be negative.";
      return false;
    }
    if (!CheckQuantity(line.full, prefix + "Full count", error) ||
        !CheckQuantity(line.empty, prefix + "Empty count", error))
      return false;
    TCylinderRecord item;
    if (!db.GetCylinder(line.cylinder_id, item)) {
      error = prefix + "item not found.";
      return false;
    }
    for (size_t j = 0; j < i; ++j)
      if (returned[j].cylinder_id == line.cylinder_id) {
        error = prefix + item.brand_name + " is counted twice.";
        return false;
      }
  }
  return true;
}

// Used for both counted cash and counted M-Pesa. Zero is allowed.
bool CheckCounted(double amount, std::string& error) {
  if (!CheckAmount(amount, "Counted amount", error)) return false;
  if (amount < 0) {
    error = "Counted amounts cannot be negative.";
    return false;
  }
  return true;
}

// Debts add and every other kind subtracts, each amount rounded to cents first. With no rows the
// sum is 0. For example, a debt of 50.00 and a payment of 20.00 give 3000 cents owed.
int64_t BalanceCents(TGasWaterDB& db, int32_t rider_id) {
  TStatement st = db.Prepare(
      "SELECT COALESCE(SUM(CASE kind WHEN 'debt' THEN 1 ELSE -1 END * CAST(ROUND(amount * 100) AS INTEGER)), 0) "
      "FROM rider_ledger WHERE rider_id = :rid;");
  st.Bind(":rid", rider_id);
  return st.Step() ? st.Int64(0) : 0;
}

}  // namespace

void JoinOpenTrip(TGasWaterDB& db, const TDeliveryRecord& order) {
  // A rider_id of zero or less means the order has no rider.
  if (order.rider_id <= 0) return;
  // When the rider has no open trip, the SELECT yields no rows and nothing is inserted.
  // carried_from 0 marks an order that joined fresh rather than one carried over.
  TStatement st = db.Prepare(
      "INSERT INTO trip_orders (order_id, trip_id, rider_id, carried_from) "
      "SELECT :oid, id, rider_id, 0 FROM trips WHERE rider_id = :rid AND status = 'open';");
  st.Bind(":oid", order.id).Bind(":rid", order.rider_id).Exec();
}

// Only links to a settled trip refuse. Orders carried at settlement had their trip_id reset to 0,
// so they no longer match and can still change.
bool CheckOrderNotSettled(TGasWaterDB& db, const TDeliveryRecord& order, std::string& error) {
  TStatement st = db.Prepare(
      "SELECT t.id FROM trip_orders o JOIN trips t ON t.id = o.trip_id "
      "WHERE o.order_id = :oid AND t.status = 'settled';");
  st.Bind(":oid", order.id);
  if (!st.Step()) return true;
  error = "Order " + order.order_no + " was settled with trip " + std::to_string(st.Int(0)) +
          ": its status can no longer change.";
  return false;
}

// All input is checked before the write scope begins, so bad requests never touch the database.
bool TGasWaterDB::OpenTrip(const TTripOpenRequest& req, TTripFigures& out, std::string& error) {
  error.clear();
  out = TTripFigures{};
  TRiderRecord rider;
  if (!GetRider(req.rider_id, rider)) {
    error = "Selected delivery rider not found.";
    return false;
  }
  if (!CheckAmount(req.float_amount, "Float", error)) return false;
  if (req.float_amount < 0) {
    error = "Float cannot be negative.";
    return false;
  }
  std::vector<TTripLoadRecord> rows;
  std::string workstation;
  if (!CheckLoad(*this, req.load, rows, error) ||
      !CleanField(req.workstation, kMaxNameChars, "Workstation name", workstation, error))
    return false;
  // The check for an open trip and the inserts below share one write scope, which keeps a rider to
  // a single open trip.
  TWriteScope tx(*this);
  TTripRecord open;
  if (FindOpenTrip(*this, rider.id, open)) {
    error = rider.full_name + " is already out on trip " + std::to_string(open.id) + ", opened at " +
            open.opened_at + ". Settle it first.";
    return false;
  }
  TTripRecord trip;
  trip.rider_id = rider.id;
  trip.rider_name = rider.full_name;
  trip.status = kTripOpen;
  trip.opened_by = ActorName(CleanText(req.staff_name), workstation);
  trip.opened_at = LocalStamp(Now());
  // The float is stored rounded, so the cents arithmetic in ComputeTrip starts from the same value
  // that is kept.
  trip.float_amount = RoundMoney(req.float_amount);
  trip.id = InsertRecord(trip);
  for (TTripLoadRecord& row : rows) {
    row.trip_id = trip.id;
    row.id = InsertRecord(row);
  }
  {
    // The orders still out when his last trip was settled go out again with this one.
    TStatement st = Prepare(
        "UPDATE trip_orders SET trip_id = :tid WHERE rider_id = :rid AND carried_from > 0 AND trip_id = 0;");
    st.Bind(":tid", trip.id).Bind(":rid", rider.id).Exec();
  }
  tx.Commit();
  // The figures are added up after commit, so they include the carried orders just moved.
  ComputeTrip(*this, trip, nullptr, out);
  return true;
}

bool TGasWaterDB::CloseTrip(const TTripCloseRequest& req, TTripFigures& out, bool& shift_required,
                            std::string& error) {
  error.clear();
  out = TTripFigures{};
  shift_required = false;
  std::string till;
  if (!CheckReturned(*this, req.returned, error) || !CheckCounted(req.counted_cash, error) ||
      !CheckCounted(req.counted_mpesa, error) ||
      !CleanField(req.workstation, kMaxNameChars, "Workstation name", till, error))
    return false;
  // The hand-over books cash into a till, so, unlike OpenTrip, a blank workstation is refused
  // here.
  if (till.empty()) {
    error = "Name the till (workstation) that receives the cash.";
    return false;
  }

  TWriteScope tx(*this);
  TTripRecord trip;
  if (!FindTrip(*this, req.trip_id, trip)) {
    error = "Trip " + std::to_string(req.trip_id) + " was not found.";
    return false;
  }
  if (trip.status != kTripOpen) {
    error = "Trip " + std::to_string(trip.id) + " was already settled at " + trip.settled_at + " by " +
            trip.received_by + ".";
    return false;
  }
  int32_t shift_id = 0;
  // This finds the till's shift, setting shift_required when the till needs one, before any
  // figures are written.
  if (!TillShiftForRiderCash(*this, till, shift_id, shift_required, error)) return false;

  TTripFigures f;
  ComputeTrip(*this, trip, &req.returned, f);
  f.counted_given = true;
  f.counted_cash = RoundMoney(req.counted_cash);
  f.counted_mpesa = RoundMoney(req.counted_mpesa);
  // For example, expected 1700.50 and counted 1650.00 give -50.50. Counted 1710.00 gives +9.50.
  f.cash_difference = FromCents(Cents(f.counted_cash) - Cents(f.expected_cash));
  f.mpesa_difference = FromCents(Cents(f.counted_mpesa) - Cents(f.expected_mpesa));
  // Only a cash shortfall becomes debt, so -50.50 adds 50.50. A surplus or an M-Pesa difference
  // adds nothing to the ledger.
  f.debt_added = f.cash_difference < 0 ? -f.cash_difference : 0;
  f.trip.received_by = ActorName(CleanText(req.staff_name), till);
  f.trip.workstation = till;
  // Returns before anything is written or committed, so a preview shows exactly what settling
  // would store.
  if (req.preview) {
    out = std::move(f);
    return true;
  }

  const std::string stamp = LocalStamp(Now());
  for (const TTripReturnLine& back : req.returned) {
    // Empty lines are not stored as records, but they stay in f.returned and so in the hand-over
    // document.
    if (back.full == 0 && back.empty == 0) continue;
    TCylinderRecord item;
    GetCylinder(back.cylinder_id, item);
    InsertRecord(TTripReturnRecord{.trip_id = trip.id,
                                   .cylinder_id = back.cylinder_id,
                                   .cylinder_name = item.brand_name,
                                   .full = back.full,
                                   .empty = back.empty});
  }
  if (f.debt_added > 0)
    InsertRecord(TRiderLedgerRecord{.rider_id = trip.rider_id,
                                    .kind = kLedgerDebt,
                                    .amount = f.debt_added,
                                    .trip_id = trip.id,
                                    .reason = "Cash short at the hand-over of trip " + std::to_string(trip.id),
                                    .recorded_by = f.trip.received_by,
                                    .workstation = till,
                                    .created_at = stamp});
  // The till receives the counted cash, not the expected amount.
  BookRiderCash(*this, shift_id, f.counted_cash,
                "Hand-over of trip " + std::to_string(trip.id) + " by " + trip.rider_name, f.trip.received_by);
  {
    // Orders neither delivered nor failed leave this trip and are parked with carried_from set to
    // it, so the rider's next OpenTrip takes them. f.orders was read earlier, so the hand-over
    // still lists them.
    TStatement st = Prepare(
        "UPDATE trip_orders SET carried_from = :tid, trip_id = 0 WHERE trip_id = :tid "
        "AND (SELECT status FROM deliveries WHERE id = trip_orders.order_id) NOT IN ('Delivered', 'Failed');");
    st.Bind(":tid", trip.id).Exec();
  }
  f.trip.status = kTripSettled;
  f.trip.settled_at = stamp;
  // Status and settled_at are set first, so the stored document shows the trip as settled.
  f.trip.handover = TripReportText(f);
  {
    TStatement st = Prepare(
        "UPDATE trips SET status = :status, received_by = :by, workstation = :till, settled_at = :at, "
        "handover = :doc WHERE id = :id AND status = 'open';");
    st.Bind(":status", f.trip.status)
        .Bind(":by", f.trip.received_by)
        .Bind(":till", f.trip.workstation)
        .Bind(":at", f.trip.settled_at)
        .Bind(":doc", f.trip.handover)
        .Bind(":id", trip.id)
        .Exec();
  }
  tx.Commit();
  out = std::move(f);
  return true;
}

bool TGasWaterDB::OpenTripFigures(int32_t rider_id, TTripFigures& out) {
  out = TTripFigures{};
  TTripRecord trip;
  // Returns false when the rider has no open trip, and `out` stays empty.
  if (!FindOpenTrip(*this, rider_id, trip)) return false;
  ComputeTrip(*this, trip, nullptr, out);
  return true;
}

bool TGasWaterDB::TripFiguresById(int32_t trip_id, TTripFigures& out) {
  out = TTripFigures{};
  TTripRecord trip;
  if (!FindTrip(*this, trip_id, trip)) return false;
  // A settled trip answers with its stored hand-over alone: nothing is added up again.
  if (trip.status == kTripSettled) out.trip = std::move(trip);
  else ComputeTrip(*this, trip, nullptr, out);
  return true;
}

std::vector<TTripFigures> TripsOfDay(TGasWaterDB& db, std::string_view day) {
  std::vector<TTripRecord> trips;
  {
    // opened_at begins with the day; a range keeps the comparison on the text's order.
    TStatement st = db.Prepare("SELECT * FROM trips WHERE opened_at >= :day AND opened_at < :day || 'z' ORDER BY id;");
    st.Bind(":day", day);
    while (st.Step()) ReadRecord(st, trips.emplace_back());
  }
  // The result is sized up front, so each trip keeps its position in id order.
  std::vector<TTripFigures> out(trips.size());
  for (size_t i = 0; i < trips.size(); ++i) {
    if (trips[i].status == kTripSettled) out[i].trip = std::move(trips[i]);
    else ComputeTrip(db, trips[i], nullptr, out[i]);
  }
  return out;
}

bool TGasWaterDB::GetRiderLedger(int32_t rider_id, TRiderLedger& out) {
  out = TRiderLedger{};
  // Returns false only for an unknown rider. A rider with no entries gets an empty list and a
  // balance of 0.
  if (!GetRider(rider_id, out.rider)) return false;
  TStatement st = Prepare("SELECT * FROM rider_ledger WHERE rider_id = :rid ORDER BY id;");
  st.Bind(":rid", rider_id);
  while (st.Step()) ReadRecord(st, out.entries.emplace_back());
  out.balance = FromCents(BalanceCents(*this, rider_id));
  return true;
}

bool TGasWaterDB::RecordRiderLedger(const TRiderLedgerRequest& req, TRiderLedgerResult& result, std::string& error) {
  error.clear();
  result = TRiderLedgerResult{};
  TRiderLedgerRecord& out = result.entry;
  TRiderRecord rider;
  if (!GetRider(req.rider_id, rider)) {
    error = "Selected delivery rider not found.";
    return false;
  }
  // The kind is trimmed and lowercased, so " Payment " is accepted. A debt can only be added by
  // CloseTrip.
  const std::string kind = AsciiLower(Trim(req.kind));
  if (kind != kLedgerPayment && kind != kLedgerWriteOff) {
    error = "Kind must be \"payment\" or \"write_off\".";
    return false;
  }
  // not_allowed tells the caller this refusal is about permission rather than input.
  if (kind == kLedgerWriteOff && !req.may_write_off) {
    result.not_allowed = true;
    error = "Only staff who may change the settings can write off a rider's debt.";
    return false;
  }
  if (!CheckAmount(req.amount, "Amount", error)) return false;
  if (RoundMoney(req.amount) <= 0) {
    error = "Amount must be greater than zero.";
    return false;
  }
  std::string reason, till;
  if (!CleanField(req.reason, kMaxNotesChars, "Reason", reason, error)) return false;
  if (kind == kLedgerWriteOff && reason.empty()) {
    error = "Give the reason for the write-off.";
    return false;
  }
  if (!CleanField(req.workstation, kMaxNameChars, "Workstation name", till, error)) return false;

  TWriteScope tx(*this);
  // The balance is read inside the write scope, so the check against it and the insert see the
  // same ledger.
  const int64_t owed = BalanceCents(*this, rider.id);
  if (owed <= 0) {
    error = rider.full_name + " owes nothing.";
    return false;
  }
  // For example, owing 3000 cents, a payment of 30.01 is refused and 20.00 is accepted.
  if (Cents(req.amount) > owed) {
    error = rider.full_name + " owes " + FormatMoney(FromCents(owed), DepotCurrency(*this)) +
            ": enter at most that.";
    return false;
  }
  // A write-off books no cash, so it needs no till shift and shift_id stays 0.
  int32_t shift_id = 0;
  if (kind == kLedgerPayment && !TillShiftForRiderCash(*this, till, shift_id, result.shift_required, error))
    return false;
  out.rider_id = rider.id;
  out.kind = kind;
  out.amount = RoundMoney(req.amount);
  out.reason = reason;
  out.recorded_by = ActorName(CleanText(req.staff_name), till);
  out.workstation = till;
  out.created_at = LocalStamp(Now());
  out.id = InsertRecord(out);
  if (kind == kLedgerPayment)
    BookRiderCash(*this, shift_id, out.amount, "Debt paid by " + rider.full_name, out.recorded_by);
  tx.Commit();
  // The new balance is worked out from the balance read earlier. For example, 3000 - 2000 gives
  // 10.00.
  result.balance = FromCents(owed - Cents(out.amount));
  return true;
}

}  // namespace tovani
