// Copies rows of `SELECT *` over the depot tables into their records.
#include "depot/gas_water_db.h"

namespace tovani {

void ReadCylinder(TStatement& st, TCylinderRecord& r) {
  r.id = st.Int("id");
  r.sku = st.Text("sku");
  r.brand_name = st.Text("brand_name");
  r.category = st.Text("category");
  r.refill_price = st.Double("refill_price");
  r.outright_price = st.Double("outright_price");
  r.deposit_value = st.Double("deposit_value");
  r.full_stock = st.Int("full_stock");
  r.empty_stock = st.Int("empty_stock");
  r.customer_held_empties = st.Int("customer_held_empties");
  r.active = st.Int("active");
}

void ReadRider(TStatement& st, TRiderRecord& r) {
  r.id = st.Int("id");
  r.full_name = st.Text("full_name");
  r.phone = st.Text("phone");
  r.bike_plate = st.Text("bike_plate");
  r.route_zone = st.Text("route_zone");
  r.deliveries_count = st.Int("deliveries_count");
  r.cash_collected = st.Double("cash_collected");
  r.mpesa_collected = st.Double("mpesa_collected");
  r.active = st.Int("active");
}

void ReadDelivery(TStatement& st, TDeliveryRecord& r) {
  r.id = st.Int("id");
  r.order_no = st.Text("order_no");
  r.customer_name = st.Text("customer_name");
  r.customer_phone = st.Text("customer_phone");
  r.estate_address = st.Text("estate_address");
  r.cylinder_id = st.Int("cylinder_id");
  r.cylinder_name = st.Text("cylinder_name");
  r.sale_type = st.Text("sale_type");
  r.qty = st.Int("qty");
  r.empties_returned = st.Int("empties_returned");
  r.unit_price = st.Double("unit_price");
  r.delivery_fee = st.Double("delivery_fee");
  r.total_amount = st.Double("total_amount");
  r.payment_method = st.Text("payment_method");
  r.mpesa_ref = st.Text("mpesa_ref");
  r.rider_id = st.Int("rider_id");
  r.rider_name = st.Text("rider_name");
  r.status = st.Text("status");
  r.created_at = st.Text("created_at");
}

void ReadLedgerEntry(TStatement& st, TEmptiesLedgerRecord& r) {
  r.id = st.Int("id");
  r.customer_name = st.Text("customer_name");
  r.customer_phone = st.Text("customer_phone");
  r.estate_address = st.Text("estate_address");
  r.cylinder_id = st.Int("cylinder_id");
  r.cylinder_name = st.Text("cylinder_name");
  r.empties_owed = st.Int("empties_owed");
  r.deposit_held = st.Double("deposit_held");
  r.last_updated = st.Text("last_updated");
  r.notes = st.Text("notes");
}

void ReadRefillBatch(TStatement& st, TRefillBatchRecord& r) {
  r.id = st.Int("id");
  r.supplier_name = st.Text("supplier_name");
  r.cylinder_id = st.Int("cylinder_id");
  r.cylinder_name = st.Text("cylinder_name");
  r.qty_refilled = st.Int("qty_refilled");
  r.unit_cost = st.Double("unit_cost");
  r.total_cost = st.Double("total_cost");
  r.batch_date = st.Text("batch_date");
  r.notes = st.Text("notes");
}

}  // namespace tovani
