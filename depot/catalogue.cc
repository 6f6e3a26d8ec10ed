// Catalogue and rider editing, and the single-row lookups every operation
// builds on.
#include "depot/cylinder_register.h"
#include "depot/gas_water_db.h"
#include "depot/etims.h"
#include "depot/input_checks.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

// Runs a one-row lookup by id. A key that cannot name a row never reaches
// the database; the record is cleared whatever the outcome.
template <typename TRecord>
bool LookupById(TGasWaterDB& db, std::string_view sql, int32_t id, TRecord& out,
                void (*read)(TStatement&, TRecord&)) {
  // The record is cleared before the id check, so a caller never sees fields left over from an
  // earlier lookup when the result is false.
  out = TRecord{};
  if (id <= 0) return false;
  TStatement st = db.Prepare(sql);
  st.Bind(":id", id);
  if (!st.Step()) return false;
  read(st, out);
  return true;
}

}  // namespace

bool TGasWaterDB::GetCylinder(int32_t id, TCylinderRecord& out) {
  return LookupById(*this, "SELECT * FROM cylinders WHERE id = :id LIMIT 1;", id, out, ReadCylinder);
}

bool TGasWaterDB::GetRider(int32_t id, TRiderRecord& out) {
  return LookupById(*this, "SELECT * FROM riders WHERE id = :id LIMIT 1;", id, out, ReadRider);
}

bool TGasWaterDB::GetDelivery(int32_t id, TDeliveryRecord& out) {
  return LookupById(*this, "SELECT * FROM deliveries WHERE id = :id LIMIT 1;", id, out, ReadDelivery);
}

bool TGasWaterDB::GetLedgerEntry(int32_t id, TEmptiesLedgerRecord& out) {
  return LookupById(*this, "SELECT * FROM empties_ledger WHERE id = :id LIMIT 1;", id, out,
                    ReadLedgerEntry);
}

bool TGasWaterDB::GetCylinderBySku(std::string_view sku, TCylinderRecord& out) {
  out = TCylinderRecord{};
  std::string key = NormalizeCode(sku, true);
  // An SKU that normalises to nothing matches no row and never reaches the database.
  if (key.empty()) return false;
  // The stored sku is upper-cased in the query, so rows saved in lower or mixed case still match
  // an upper-case key.
  TStatement st = Prepare("SELECT * FROM cylinders WHERE UPPER(sku) = :sku LIMIT 1;");
  st.Bind(":sku", key);
  if (!st.Step()) return false;
  ReadCylinder(st, out);
  return true;
}

bool TGasWaterDB::GetDeliveryByOrderNo(std::string_view order_no, TDeliveryRecord& out) {
  out = TDeliveryRecord{};
  // Order numbers are trimmed and upper-cased, and compared against UPPER(order_no), so the case
  // of the input does not matter.
  std::string key = AsciiUpper(Trim(order_no));
  if (key.empty()) return false;
  int32_t id = 0;
  {
    TStatement st = Prepare("SELECT id FROM deliveries WHERE UPPER(order_no) = :no LIMIT 1;");
    st.Bind(":no", key);
    if (!st.Step()) return false;
    id = st.Int("id");
  }
  // Only the id is found here; the full row is then read through GetDelivery, the same reader as
  // the lookup by id.
  return GetDelivery(id, out);
}

bool TGasWaterDB::SaveCylinder(const TCylinderSave& in, int32_t& new_id, std::string& error) {
  const int32_t id = in.id;  // read first: new_id may be the caller's in.id
  error.clear();
  // new_id is zeroed and error cleared up front, so every failure below leaves new_id at 0.
  new_id = 0;
  std::string code = NormalizeCode(in.sku, true);
  std::string brand, cat_text, maker;
  // The fields are checked in this order, and the first failure writes its own message into error
  // and stops.
  if (!CheckLength(code, kMaxCodeChars, "SKU code", error) ||
      !CleanField(in.brand_name, kMaxNameChars, "Brand / Cylinder name", brand, error) ||
      !CleanField(in.brand, kMaxNameChars, "Brand", maker, error) ||
      !CleanField(in.category, kMaxLabelChars, "Category", cat_text, error))
    return false;
  if (code.empty()) {
    error = "Cylinder / Water SKU code is required.";
    return false;
  }
  if (brand.empty()) {
    error = "Brand / Cylinder name is required.";
    return false;
  }
  // Signs are checked before CheckAmount, so a negative price gets this message rather than a
  // generic one.
  if (in.refill_price < 0 || in.outright_price < 0 || in.deposit_value < 0) {
    error = "Prices and deposit values cannot be negative.";
    return false;
  }
  if (!CheckAmount(in.refill_price, "Refill price", error) || !CheckAmount(in.outright_price, "Outright price", error) ||
      !CheckAmount(in.deposit_value, "Deposit value", error))
    return false;
  if (in.full_stock < 0 || in.empty_stock < 0 || in.customer_held_empties < 0) {
    error = "Stock counts cannot be negative.";
    return false;
  }
  if (!CheckCountAfter(in.full_stock, "Full stock", error) || !CheckCountAfter(in.empty_stock, "Empty stock", error) ||
      !CheckCountAfter(in.customer_held_empties, "Empties held by customers", error))
    return false;
  std::string cat = NormalizeCategory(cat_text);
  std::string tax_type = AsciiUpper(Trim(in.tax_type));
  // An empty tax type is allowed here; otherwise it must pass IsEtimsTaxType after trimming and
  // upper-casing.
  if (!tax_type.empty() && !IsEtimsTaxType(tax_type)) {
    error = "Tax type must be one of A, B, C, D or E.";
    return false;
  }

  // A new item under a SKU that already exists edits that row: the counter
  // staff re-enter items rather than look them up.
  int32_t target = id;
  TCylinderRecord existing;
  bool sku_taken = GetCylinderBySku(code, existing);
  // Example: saving with id 0 under an SKU already held by row 7 sets target to 7, so row 7 is
  // updated. Editing row 5 to row 7's SKU is refused below.
  if (target < 1 && sku_taken) target = existing.id;
  if (sku_taken && existing.id != target) {
    error = "SKU " + code + " is already used by " + existing.brand_name + ". Choose another SKU code.";
    return false;
  }

  // The insert or update, the brand and the tax type are written inside one write scope, committed
  // only at the end.
  TWriteScope tx(*this);
  TStatement st = Prepare(
      target < 1
          ? "INSERT INTO cylinders (sku, brand_name, category, refill_price, outright_price, "
            "deposit_value, full_stock, empty_stock, customer_held_empties, active) VALUES (:sku, "
            ":bn, :cat, :rp, :op, :dv, :fs, :es, :ch, :ac);"
          : "UPDATE cylinders SET sku = :sku, brand_name = :bn, category = :cat, refill_price = "
            ":rp, outright_price = :op, deposit_value = :dv, full_stock = :fs, empty_stock = :es, "
            "customer_held_empties = :ch, active = :ac WHERE id = :id;");
  st.Bind(":sku", code)
      .Bind(":bn", brand)
      .Bind(":cat", cat)
      .Bind(":rp", RoundMoney(in.refill_price))
      .Bind(":op", RoundMoney(in.outright_price))
      .Bind(":dv", RoundMoney(in.deposit_value))
      .Bind(":fs", in.full_stock)
      .Bind(":es", in.empty_stock)
      .Bind(":ch", in.customer_held_empties)
      .Bind(":ac", int32_t{in.active ? 1 : 0});
  // Only the update text has :id, so it is bound only on that path.
  if (target >= 1) st.Bind(":id", target);
  st.Exec();
  new_id = target < 1 ? LastInsertId() : target;
  // The register's brand lives beside the row, so the catalogue listing
  // keeps its columns.
  TCylinderRecord saved;
  // The brand is written only when brand_given is set, so an edit that leaves it out keeps the
  // stored brand. When it is given, an empty maker is written as empty.
  if (in.brand_given && GetCylinder(new_id, saved)) WriteItemBrand(*this, new_id, maker);
  // A new item takes the owner's default as it is now; an edit without a
  // type keeps the item's own.
  if (tax_type.empty() && target < 1) {
    TEtimsSettings etims;
    GetEtimsSettings(etims);
    tax_type = etims.default_tax_type;
  }
  if (!tax_type.empty() && GetCylinder(new_id, saved)) SaveItemTaxType(new_id, tax_type);
  tx.Commit();
  return true;
}

bool TGasWaterDB::SaveRider(const TRiderSave& in, int32_t& new_id, std::string& error) {
  const int32_t id = in.id;  // read first: new_id may be the caller's in.id
  error.clear();
  new_id = 0;
  std::string name, phone, plate, zone;
  if (!CleanField(in.full_name, kMaxNameChars, "Rider full name", name, error) ||
      !CleanField(in.phone, kMaxPhoneChars, "Rider phone", phone, error) ||
      !CleanField(in.bike_plate, kMaxCodeChars, "Bike plate", plate, error) ||
      !CleanField(in.route_zone, kMaxNameChars, "Route zone", zone, error))
    return false;
  if (name.empty()) {
    error = "Rider full name is required.";
    return false;
  }
  // The plate is upper-cased, and a blank plate is stored as "MOTORBIKE".
  plate = AsciiUpper(plate);
  if (plate.empty()) plate = "MOTORBIKE";

  // The collection counters are never edited here: only orders move them.
  TWriteScope tx(*this);
  // An insert starts every counter at 0, and the update text does not name them, so this method
  // never changes them.
  TStatement st = Prepare(
      id < 1 ? "INSERT INTO riders (full_name, phone, bike_plate, route_zone, deliveries_count, "
               "cash_collected, mpesa_collected, active) VALUES (:fn, :ph, :bp, :rz, 0, 0, 0, :ac);"
             : "UPDATE riders SET full_name = :fn, phone = :ph, bike_plate = :bp, route_zone = :rz, "
               "active = :ac WHERE id = :id;");
  st.Bind(":fn", name)
      .Bind(":ph", phone)
      .Bind(":bp", plate)
      .Bind(":rz", zone)
      .Bind(":ac", int32_t{in.active ? 1 : 0});
  if (id >= 1) st.Bind(":id", id);
  st.Exec();
  new_id = id < 1 ? LastInsertId() : id;
  tx.Commit();
  return true;
}

}  // namespace tovani
