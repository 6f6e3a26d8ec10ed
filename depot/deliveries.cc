// Counter sales and rider deliveries: validation, pricing, the stock and
// empties bookkeeping, rider collections and order numbering.
#include <algorithm>
#include <cstdio>

#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

// Only the fee column: the whole settings row carries the logo, which may be
// a large data URI, and a sale needs none of it. No row reads as 0, as the
// cleared settings record would.
double DefaultDeliveryFee(TGasWaterDB& db) {
  TStatement st = db.Prepare("SELECT default_delivery_fee FROM settings WHERE id = 1;");
  return st.Step() ? st.Double(0) : 0.0;
}

// The collection counter each payment method adds the order's total to; Credit
// and Bank orders only count as a drop.
const char* RiderUpdateFor(const std::string& payment) {
  if (payment == kPayCash)
    return "UPDATE riders SET deliveries_count = deliveries_count + 1, cash_collected = "
           "cash_collected + :amt WHERE id = :rid;";
  if (payment == kPayMpesa)
    return "UPDATE riders SET deliveries_count = deliveries_count + 1, mpesa_collected = "
           "mpesa_collected + :amt WHERE id = :rid;";
  return "UPDATE riders SET deliveries_count = deliveries_count + 1 WHERE id = :rid;";
}

std::string FormatNotes(const char* pattern, int32_t shells, const std::string& order_no,
                        const std::string& sale_type) {
  char buf[512];
  std::snprintf(buf, sizeof buf, pattern, shells, order_no.c_str(), sale_type.c_str());
  return buf;
}

// What CreateDelivery has worked out so far: the order row to store, the
// catalogue row it sells and the shells the customer keeps.
struct TSale {
  TDeliveryRecord order;
  TCylinderRecord item;
  TRiderRecord rider;      // when the order has one
  int32_t unreturned = 0;
  double deposit = 0;      // taken for the unreturned shells
  TEmptiesLedgerRecord ledger;  // id, owed and deposit of the customer's line for the item; id 0 when none yet
};

// Who the order is for, and the checks that come before the rider's.
bool CheckOrder(TGasWaterDB& db, const TDeliveryRequest& req, TSale& sale, std::string& error) {
  TDeliveryRecord& d = sale.order;
  if (!CleanField(req.customer_name, kMaxNameChars, "Customer name", d.customer_name, error) ||
      !CleanField(req.customer_phone, kMaxPhoneChars, "Customer phone", d.customer_phone, error) ||
      !CleanField(req.estate_address, kMaxAddressChars, "Estate address", d.estate_address, error))
    return false;
  if (d.customer_name.empty()) d.customer_name = kWalkInCustomer;
  if (d.estate_address.empty()) d.estate_address = kDepotCounter;

  if (req.qty < 1) {
    error = "Order quantity must be at least 1.";
    return false;
  }
  if (!CheckQuantity(req.qty, "Order quantity", error) || !CheckAmount(req.unit_price, "Unit price", error) ||
      (req.fee_given && !CheckAmount(req.delivery_fee, "Delivery fee", error)))
    return false;
  if (!db.GetCylinder(req.cylinder_id, sale.item)) {
    error = "Selected cylinder or water SKU was not found.";
    return false;
  }
  if (sale.item.full_stock < req.qty) {
    // Built by concatenation: a brand name has no length limit.
    error = "Insufficient FULL stock for " + sale.item.brand_name + ": only " +
            std::to_string(sale.item.full_stock) + " full unit(s) on hand.";
    return false;
  }
  d.qty = req.qty;
  d.cylinder_id = req.cylinder_id;
  d.cylinder_name = sale.item.brand_name;
  return true;
}

// The sale type, the shells brought back and owed, and the unit price.
void PriceOrder(const TDeliveryRequest& req, TSale& sale) {
  TDeliveryRecord& d = sale.order;
  d.sale_type = sale.item.category == kCategoryAccessory ? std::string(kSaleAccessory)
                                                         : NormalizeSaleType(req.sale_type);
  // Only an exchange counts shells brought back, and never more than it sells.
  if (d.sale_type == kSaleRefillExchange) d.empties_returned = std::clamp(req.empties_returned, 0, d.qty);
  sale.unreturned = EmptiesOwedBy(d.sale_type, d.qty, d.empties_returned);
  if (req.unit_price > 0.001) {
    d.unit_price = RoundMoney(req.unit_price);
  } else {
    d.unit_price = d.sale_type == kSaleOutright ? sale.item.outright_price : sale.item.refill_price;
  }
}

// The rider (the last check) and his fee, then the order's labels and total.
bool AssignRider(TGasWaterDB& db, const TDeliveryRequest& req, TSale& sale, std::string& error) {
  TDeliveryRecord& d = sale.order;
  double fee = 0;
  if (req.rider_id < 1) {
    d.rider_id = 0;
    d.rider_name = kCounterPickup;
    if (req.fee_given) fee = RoundMoney(req.delivery_fee);
  } else {
    if (!db.GetRider(req.rider_id, sale.rider)) {
      error = "Selected delivery rider not found.";
      return false;
    }
    d.rider_id = req.rider_id;
    d.rider_name = sale.rider.full_name;
    fee = RoundMoney(req.fee_given ? req.delivery_fee : DefaultDeliveryFee(db));
  }
  d.delivery_fee = fee < 0 ? 0 : fee;

  d.payment_method = NormalizePaymentMethod(req.payment_method);
  d.mpesa_ref = NormalizeCode(req.mpesa_ref, false);
  if (!CheckLength(d.mpesa_ref, kMaxCodeChars, "M-Pesa reference", error)) return false;
  d.status = NormalizeStatus(req.status, d.rider_id);
  d.total_amount = RoundMoney(d.qty * d.unit_price + d.delivery_fee);
  d.created_at = LocalStamp(db.Now());
  return true;
}

// Every counter the sale adds to must still hold its value afterwards:
// the item's empties, the customer's ledger line and the rider's figures.
bool CheckCountersAfter(const TSale& sale, std::string& error) {
  const TDeliveryRecord& d = sale.order;
  if (!CheckCountAfter(int64_t{sale.item.empty_stock} + d.empties_returned, "Empty stock", error) ||
      !CheckCountAfter(int64_t{sale.item.customer_held_empties} + sale.unreturned, "Empties held by customers",
                       error))
    return false;
  if (sale.unreturned > 0 &&
      (!CheckCountAfter(int64_t{sale.ledger.empties_owed} + sale.unreturned, "Empties owed by " + d.customer_name,
                        error) ||
       !CheckMoneyAfter(sale.ledger.deposit_held + sale.deposit, "Deposit held for " + d.customer_name, error)))
    return false;
  if (d.rider_id <= 0) return true;
  const TRiderRecord& r = sale.rider;
  if (!CheckCountAfter(int64_t{r.deliveries_count} + 1, "Deliveries by " + r.full_name, error)) return false;
  if (d.payment_method == kPayCash)
    return CheckMoneyAfter(r.cash_collected + d.total_amount, "Cash collected by " + r.full_name, error);
  if (d.payment_method == kPayMpesa)
    return CheckMoneyAfter(r.mpesa_collected + d.total_amount, "M-Pesa collected by " + r.full_name, error);
  return true;
}

// Full units leave the depot; shells brought back join the empties, shells
// kept count as held by customers.
void MoveStock(TGasWaterDB& db, const TSale& sale) {
  TStatement st = db.Prepare(
      "UPDATE cylinders SET full_stock = full_stock - :qty, empty_stock = empty_stock + :ret, "
      "customer_held_empties = customer_held_empties + :unret WHERE id = :cid;");
  st.Bind(":qty", sale.order.qty).Bind(":ret", sale.order.empties_returned).Bind(":unret", sale.unreturned);
  st.Bind(":cid", sale.order.cylinder_id).Exec();
}

// A rider's drop and the money he now carries for the depot.
void CreditRider(TGasWaterDB& db, const TDeliveryRecord& d) {
  if (d.rider_id <= 0) return;
  TStatement st = db.Prepare(RiderUpdateFor(d.payment_method));
  st.Bind(":rid", d.rider_id);
  if (d.payment_method == kPayCash || d.payment_method == kPayMpesa) st.Bind(":amt", d.total_amount);
  st.Exec();
}

}  // namespace

std::string TGasWaterDB::NextOrderNumber() {
  std::string year = LocalYear(Now());
  // The sequence counts every order ever stored, so it carries on across a
  // change of year; the loop only steps over numbers already taken.
  int64_t n = OrderCount() + 1;
  for (;; ++n) {
    std::string candidate = FormatOrderNumber(year, n);
    TStatement taken = Prepare("SELECT COUNT(*) AS cnt FROM deliveries WHERE order_no = :no;");
    taken.Bind(":no", candidate);
    if (taken.Step() && taken.Int64(0) == 0) return candidate;
  }
}

int64_t TGasWaterDB::OrderCount() { return OrderTotals().count; }

int32_t TGasWaterDB::InsertDeliveryRow(const TDeliveryRecord& d) { return InsertRecord(d); }

int32_t TGasWaterDB::InsertLedgerRow(const TEmptiesLedgerRecord& l) { return InsertRecord(l); }

void TGasWaterDB::FindLedgerLine(const TDeliveryRecord& d, TEmptiesLedgerRecord& line) {
  // One ledger line per customer and item: matched on the phone when there
  // is one, else on the name (walk-ins without a phone share a line). The
  // item is compared first: the cheap test rules out most lines before
  // LOWER() runs; the rows scanned, their order and the line found are
  // the same.
  bool by_phone = !d.customer_phone.empty();
  TStatement find = Prepare(
      by_phone ? "SELECT id, empties_owed, deposit_held FROM empties_ledger WHERE cylinder_id = :cid AND "
                 "LOWER(customer_phone) = :ph LIMIT 1;"
               : "SELECT id, empties_owed, deposit_held FROM empties_ledger WHERE cylinder_id = :cid AND "
                 "LOWER(customer_name) = :cn LIMIT 1;");
  find.Bind(by_phone ? ":ph" : ":cn", AsciiLower(by_phone ? d.customer_phone : d.customer_name));
  find.Bind(":cid", d.cylinder_id);
  if (!find.Step()) return;
  line.id = find.Int(0);
  line.empties_owed = find.Int(1);
  line.deposit_held = find.Double(2);
}

void TGasWaterDB::BookEmptiesOwed(const TDeliveryRecord& d, int32_t ledger_id, int32_t shells, double deposit) {
  if (ledger_id >= 1) {
    TStatement st = Prepare(
        "UPDATE empties_ledger SET customer_name = :cn, estate_address = :ea, empties_owed = "
        "empties_owed + :add_ow, deposit_held = deposit_held + :add_dep, last_updated = :lu, "
        "notes = :nt WHERE id = :lid;");
    st.Bind(":cn", d.customer_name)
        .Bind(":ea", d.estate_address)
        .Bind(":add_ow", shells)
        .Bind(":add_dep", deposit)
        .Bind(":lu", d.created_at)
        .Bind(":nt", FormatNotes("+%d unreturned shell(s) on %s (%s)", shells, d.order_no, d.sale_type))
        .Bind(":lid", ledger_id)
        .Exec();
  } else {
    InsertLedgerRow({.customer_name = d.customer_name,
                     .customer_phone = d.customer_phone,
                     .estate_address = d.estate_address,
                     .cylinder_id = d.cylinder_id,
                     .cylinder_name = d.cylinder_name,
                     .empties_owed = shells,
                     .deposit_held = deposit,
                     .last_updated = d.created_at,
                     .notes = FormatNotes("%d empty shell(s) owed from %s (%s)", shells, d.order_no,
                                          d.sale_type)});
  }
}

bool TGasWaterDB::CreateDelivery(const TDeliveryRequest& req, TDeliveryResult& out, std::string& error) {
  error.clear();
  out = TDeliveryResult{};

  // Everything that can refuse runs before the first write.
  TSale sale;
  if (!CheckOrder(*this, req, sale, error)) return false;
  PriceOrder(req, sale);
  if (!AssignRider(*this, req, sale, error)) return false;
  if (sale.unreturned > 0) {
    sale.deposit = RoundMoney(sale.unreturned * sale.item.deposit_value);
    FindLedgerLine(sale.order, sale.ledger);
  }
  if (!CheckCountersAfter(sale, error)) return false;

  // Numbering runs inside the write transaction so that no other writer on
  // the file can take the same number between the check and the insert.
  TDeliveryRecord& d = sale.order;
  TWriteScope tx(*this);
  d.order_no = NextOrderNumber();
  MoveStock(*this, sale);
  if (sale.unreturned > 0) BookEmptiesOwed(d, sale.ledger.id, sale.unreturned, sale.deposit);
  CreditRider(*this, d);
  d.id = InsertDeliveryRow(d);
  tx.Commit();
  // The record holds exactly the values just stored, so it is handed back
  // without reading the row again.
  out.delivery = std::move(d);
  out.empties_owed_added = sale.unreturned;
  return true;
}

bool TGasWaterDB::UpdateDeliveryStatus(int32_t delivery_id, std::string_view status,
                                       std::string& error) {
  error.clear();
  TDeliveryRecord order;
  if (!GetDelivery(delivery_id, order)) {
    error = "Delivery order not found.";
    return false;
  }
  // Only the label changes: stock, ledger and rider money were booked when
  // the order was created.
  TWriteScope tx(*this);
  {
    TStatement st = Prepare("UPDATE deliveries SET status = :st WHERE id = :id;");
    st.Bind(":st", NormalizeStatus(status, order.rider_id)).Bind(":id", delivery_id).Exec();
  }
  tx.Commit();
  return true;
}

}  // namespace tovani
