// The order steps: validation, pricing, the stock bookkeeping and rider
// collections of one order row.
#include "depot/order_steps.h"

#include <algorithm>

#include "depot/input_checks.h"
#include "depot/vocabulary.h"

namespace tovani {

namespace {

// Only the fee column: the whole settings row carries the logo, which may be
// a large data URI, and a sale needs none of it. No row reads as 0, as the
// cleared settings record would.
double DefaultDeliveryFee(TGasWaterDB& db) {
  // With no settings row the fee is 0.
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

}  // namespace

// `n` is both input and output: the search starts at its value and leaves it at the number
// returned. Each taken number costs one query, and the year comes from the database clock.
std::string FreeOrderNumber(TGasWaterDB& db, int64_t& n) {
  const std::string year = LocalYear(db.Now());
  // The loop only steps over numbers already taken.
  for (;; ++n) {
    std::string candidate = FormatOrderNumber(year, n);
    TStatement taken = db.Prepare("SELECT COUNT(*) AS cnt FROM deliveries WHERE order_no = :no;");
    taken.Bind(":no", candidate);
    if (taken.Step() && taken.Int64(0) == 0) return candidate;
  }
}

bool CheckCustomer(const TDeliveryRequest& req, TDeliveryRecord& d, std::string& error) {
  // The first field that fails sets `error` and stops. Blank values get their defaults only after
  // cleaning.
  if (!CleanField(req.customer_name, kMaxNameChars, "Customer name", d.customer_name, error) ||
      !CleanField(req.customer_phone, kMaxPhoneChars, "Customer phone", d.customer_phone, error) ||
      !CleanField(req.estate_address, kMaxAddressChars, "Estate address", d.estate_address, error))
    return false;
  if (d.customer_name.empty()) d.customer_name = kWalkInCustomer;
  if (d.estate_address.empty()) d.estate_address = kDepotCounter;
  return true;
}

bool CheckOrderItem(TGasWaterDB& db, const TDeliveryRequest& req, TOrderDraft& sale, std::string& error,
                    const TCylinderRecord* item_now) {
  TDeliveryRecord& d = sale.order;
  // Zero and negative quantities get their own message before the general quantity check.
  if (req.qty < 1) {
    error = "Order quantity must be at least 1.";
    return false;
  }
  if (!CheckQuantity(req.qty, "Order quantity", error) || !CheckAmount(req.unit_price, "Unit price", error) ||
      (req.fee_given && !CheckAmount(req.delivery_fee, "Delivery fee", error)))
    return false;
  // A caller that already holds the cylinder record can pass it in to skip the lookup. Stock is
  // then judged from that copy.
  if (item_now) {
    sale.item = *item_now;
  } else if (!db.GetCylinder(req.cylinder_id, sale.item)) {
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

bool CheckOrder(TGasWaterDB& db, const TDeliveryRequest& req, TOrderDraft& sale, std::string& error) {
  // Checks the customer before the item and always reads the item from the database. Only
  // `sale.order` and `sale.item` are filled.
  return CheckCustomer(req, sale.order, error) && CheckOrderItem(db, req, sale, error);
}

void PriceOrder(const TDeliveryRequest& req, TOrderDraft& sale) {
  TDeliveryRecord& d = sale.order;
  // Accessories always use the accessory sale type, whatever type the request asks for.
  d.sale_type = sale.item.category == kCategoryAccessory ? std::string(kSaleAccessory)
                                                         : NormalizeSaleType(req.sale_type);
  // Only an exchange counts shells brought back, and never more than it sells.
  if (d.sale_type == kSaleRefillExchange) d.empties_returned = std::clamp(req.empties_returned, 0, d.qty);
  // Empties owed depend on the sale type and the empties returned, both decided just above.
  sale.unreturned = EmptiesOwedBy(d.sale_type, d.qty, d.empties_returned);
  // Any price above 0.001 counts as given. Otherwise only an outright sale uses the outright
  // price, and every other type, accessories included, uses the refill price.
  if (req.unit_price > 0.001) {
    d.unit_price = RoundMoney(req.unit_price);
  } else {
    d.unit_price = d.sale_type == kSaleOutright ? sale.item.outright_price : sale.item.refill_price;
  }
}

bool AssignRider(TGasWaterDB& db, const TDeliveryRequest& req, TOrderDraft& sale, std::string& error) {
  TDeliveryRecord& d = sale.order;
  double fee = 0;
  // A rider id below 1 means the order is picked up at the counter. Its fee comes only from the
  // request, and it is 0 when none is given.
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
    // A rider's order with no fee in the request takes the default fee from settings.
    fee = RoundMoney(req.fee_given ? req.delivery_fee : DefaultDeliveryFee(db));
  }
  d.delivery_fee = fee < 0 ? 0 : fee;

  d.payment_method = NormalizePaymentMethod(req.payment_method);
  d.mpesa_ref = NormalizeCode(req.mpesa_ref, false);
  if (!CheckLength(d.mpesa_ref, kMaxCodeChars, "M-Pesa reference", error)) return false;
  d.status = NormalizeStatus(req.status, d.rider_id);
  // Needs the unit price from PriceOrder. For example, 2 units at 1200 with a 100 fee give a total
  // of 2500.
  d.total_amount = RoundMoney(d.qty * d.unit_price + d.delivery_fee);
  d.created_at = LocalStamp(db.Now());
  return true;
}

// Checks the counters that MoveStock and CreditRider will raise, using the values read into
// `sale`, before anything is written. The customer ledger is checked only when empties stay out,
// and rider counters only when there is a rider.
bool CheckCountersAfter(const TOrderDraft& sale, std::string& error) {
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

void MoveStock(TGasWaterDB& db, const TOrderDraft& sale) {
  // Full units leave the depot; shells brought back join the empties,
  // shells kept count as held by customers.
  TStatement st = db.Prepare(
      "UPDATE cylinders SET full_stock = full_stock - :qty, empty_stock = empty_stock + :ret, "
      "customer_held_empties = customer_held_empties + :unret WHERE id = :cid;");
  st.Bind(":qty", sale.order.qty).Bind(":ret", sale.order.empties_returned).Bind(":unret", sale.unreturned);
  st.Bind(":cid", sale.order.cylinder_id).Exec();
}

void CreditRider(TGasWaterDB& db, const TDeliveryRecord& d) {
  if (d.rider_id <= 0) return;
  TStatement st = db.Prepare(RiderUpdateFor(d.payment_method));
  st.Bind(":rid", d.rider_id);
  // `:amt` is bound only for cash and M-Pesa, the only cases where RiderUpdateFor's statement
  // contains that placeholder.
  if (d.payment_method == kPayCash || d.payment_method == kPayMpesa) st.Bind(":amt", d.total_amount);
  st.Exec();
}

std::string ActorName(const std::string& staff, const std::string& workstation) {
  // The staff name is used when set, otherwise the workstation.
  return staff.empty() ? workstation : staff;
}

std::string DepotCurrency(TGasWaterDB& db) {
  TStatement st = db.Prepare("SELECT currency FROM settings WHERE id = 1;");
  // An empty string is returned when there is no settings row.
  return st.Step() ? st.Text(0) : std::string();
}

}  // namespace tovani
