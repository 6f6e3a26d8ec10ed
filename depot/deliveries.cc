// Counter sales and rider deliveries: validation, pricing, the stock and
// empties bookkeeping, rider collections and order numbering.
#include <cstdio>

#include "depot/gas_water_db.h"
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

int64_t TGasWaterDB::OrderCount() {
  // Outside a transaction the data version may not show yet what another
  // connection committed, so the remembered count serves only inside one.
  bool in_tx = InTransaction();
  TWriteStamp stamp = in_tx ? WriteStamp() : TWriteStamp{};
  if (in_tx && order_count_.count >= 0 && order_count_.stamp == stamp) return order_count_.count;
  // The bare count is answered from the pages of the order-number index
  // without stepping through the rows, which "COUNT(*) + 1" would do.
  TStatement st = Prepare("SELECT COUNT(*) AS cnt FROM deliveries;");
  int64_t count = st.Step() ? st.Int64(0) : 0;
  order_count_ = in_tx ? TOrderCount{stamp, count} : TOrderCount{};
  return count;
}

int32_t TGasWaterDB::InsertDeliveryRow(const TDeliveryRecord& d) { return InsertRecord(d); }

int32_t TGasWaterDB::InsertLedgerRow(const TEmptiesLedgerRecord& l) { return InsertRecord(l); }

bool TGasWaterDB::CreateDelivery(std::string_view customer_name, std::string_view customer_phone,
                                 std::string_view estate_address, int32_t cylinder_id,
                                 std::string_view sale_type_text, int32_t qty,
                                 int32_t empties_returned, double unit_price, double delivery_fee,
                                 bool fee_given, std::string_view payment_text,
                                 std::string_view mpesa_ref_text, int32_t rider_id,
                                 std::string_view status_text, TDeliveryRecord& out,
                                 int32_t& empties_owed_added, std::string& error) {
  error.clear();
  empties_owed_added = 0;
  out = TDeliveryRecord{};

  TDeliveryRecord d;
  d.customer_name = Trim(customer_name);
  if (d.customer_name.empty()) d.customer_name = kWalkInCustomer;
  d.customer_phone = Trim(customer_phone);
  d.estate_address = Trim(estate_address);
  if (d.estate_address.empty()) d.estate_address = kDepotCounter;

  if (qty < 1) {
    error = "Order quantity must be at least 1.";
    return false;
  }
  TCylinderRecord item;
  if (!GetCylinder(cylinder_id, item)) {
    error = "Selected cylinder or water SKU was not found.";
    return false;
  }
  if (item.full_stock < qty) {
    // Built by concatenation: a brand name has no length limit.
    error = "Insufficient FULL stock for " + item.brand_name + ": only " +
            std::to_string(item.full_stock) + " full unit(s) on hand.";
    return false;
  }

  d.sale_type = item.category == kCategoryAccessory ? std::string(kSaleAccessory)
                                                    : NormalizeSaleType(sale_type_text);
  int32_t unreturned = 0;
  if (d.sale_type == kSaleRefillExchange) {
    d.empties_returned = empties_returned < 0 ? 0 : (empties_returned > qty ? qty : empties_returned);
    unreturned = qty - d.empties_returned;
  } else if (d.sale_type == kSaleCreditEmpty) {
    unreturned = qty;
  }

  if (unit_price > 0.001) {
    d.unit_price = RoundMoney(unit_price);
  } else {
    d.unit_price = d.sale_type == kSaleOutright ? item.outright_price : item.refill_price;
  }

  double fee = 0;
  if (rider_id < 1) {
    d.rider_id = 0;
    d.rider_name = kCounterPickup;
    if (fee_given) fee = RoundMoney(delivery_fee);
  } else {
    TRiderRecord rider;
    if (!GetRider(rider_id, rider)) {
      error = "Selected delivery rider not found.";
      return false;
    }
    d.rider_id = rider_id;
    d.rider_name = rider.full_name;
    fee = RoundMoney(fee_given ? delivery_fee : DefaultDeliveryFee(*this));
  }
  d.delivery_fee = fee < 0 ? 0 : fee;

  d.payment_method = NormalizePaymentMethod(payment_text);
  d.mpesa_ref = NormalizeCode(mpesa_ref_text, false);
  d.status = NormalizeStatus(status_text, d.rider_id);
  d.total_amount = RoundMoney(qty * d.unit_price + d.delivery_fee);
  d.qty = qty;
  d.cylinder_id = cylinder_id;
  d.cylinder_name = item.brand_name;
  d.created_at = LocalStamp(Now());

  // Numbering runs inside the write transaction so that no other writer on
  // the file can take the same number between the check and the insert.
  TWriteScope tx(*this);
  d.order_no = NextOrderNumber();
  {
    TStatement st = Prepare(
        "UPDATE cylinders SET full_stock = full_stock - :qty, empty_stock = empty_stock + :ret, "
        "customer_held_empties = customer_held_empties + :unret WHERE id = :cid;");
    st.Bind(":qty", qty).Bind(":ret", d.empties_returned).Bind(":unret", unreturned);
    st.Bind(":cid", cylinder_id).Exec();
  }

  if (unreturned > 0) {
    double deposit = RoundMoney(unreturned * item.deposit_value);
    // One ledger line per customer and item: matched on the phone when there
    // is one, else on the name (walk-ins without a phone share a line). The
    // item is compared first: the cheap test rules out most lines before
    // LOWER() runs; the rows scanned, their order and the line found are
    // the same.
    int32_t ledger_id = 0;
    {
      bool by_phone = !d.customer_phone.empty();
      TStatement find = Prepare(
          by_phone ? "SELECT id FROM empties_ledger WHERE cylinder_id = :cid AND "
                     "LOWER(customer_phone) = :ph LIMIT 1;"
                   : "SELECT id FROM empties_ledger WHERE cylinder_id = :cid AND "
                     "LOWER(customer_name) = :cn LIMIT 1;");
      find.Bind(by_phone ? ":ph" : ":cn", AsciiLower(by_phone ? d.customer_phone : d.customer_name));
      find.Bind(":cid", cylinder_id);
      if (find.Step()) ledger_id = find.Int(0);
    }
    if (ledger_id >= 1) {
      TStatement st = Prepare(
          "UPDATE empties_ledger SET customer_name = :cn, estate_address = :ea, empties_owed = "
          "empties_owed + :add_ow, deposit_held = deposit_held + :add_dep, last_updated = :lu, "
          "notes = :nt WHERE id = :lid;");
      st.Bind(":cn", d.customer_name)
          .Bind(":ea", d.estate_address)
          .Bind(":add_ow", unreturned)
          .Bind(":add_dep", deposit)
          .Bind(":lu", d.created_at)
          .Bind(":nt", FormatNotes("+%d unreturned shell(s) on %s (%s)", unreturned, d.order_no,
                                   d.sale_type))
          .Bind(":lid", ledger_id)
          .Exec();
    } else {
      InsertLedgerRow({.customer_name = d.customer_name,
                       .customer_phone = d.customer_phone,
                       .estate_address = d.estate_address,
                       .cylinder_id = cylinder_id,
                       .cylinder_name = d.cylinder_name,
                       .empties_owed = unreturned,
                       .deposit_held = deposit,
                       .last_updated = d.created_at,
                       .notes = FormatNotes("%d empty shell(s) owed from %s (%s)", unreturned,
                                            d.order_no, d.sale_type)});
    }
    empties_owed_added = unreturned;
  }

  if (d.rider_id > 0) {
    const char* sql = RiderUpdateFor(d.payment_method);
    TStatement st = Prepare(sql);
    st.Bind(":rid", d.rider_id);
    if (d.payment_method == kPayCash || d.payment_method == kPayMpesa) st.Bind(":amt", d.total_amount);
    st.Exec();
  }

  d.id = InsertDeliveryRow(d);
  tx.Commit();
  // One order more than the count this sale was numbered from, as of what
  // our own commit just wrote.
  if (order_count_.count >= 0) order_count_ = TOrderCount{WriteStamp(), order_count_.count + 1};
  // The record holds exactly the values just stored, so it is handed back
  // without reading the row again.
  out = std::move(d);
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
