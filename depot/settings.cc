// The depot's settings row: first-run seeding, reading, saving and the three
// named presets.
#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

// A complete set of settings values except the logo, which belongs to the
// depot and survives a preset change.
struct TPreset {
  const char* key;
  const char* depot_name;
  const char* branch_name;
  const char* currency;
  const char* paybill_no;
  const char* till_no;
  const char* tax_pin;
  const char* phone;
  const char* receipt_footer;
  double default_delivery_fee;
  int32_t low_full_alert;
  const char* brand_color;
  const char* address_line;
};

// The first row is the fallback for every unknown key.
constexpr TPreset kPresets[] = {
    {"lpg_depot_ke", "Tovani Gas: LPG & Water", "Main Depot", "KES", "", "", "", "",
     "Safety First \u2014 Verify cylinder seal before accepting.", 100.0, 10, "#0891b2", ""},
    {"water_refill_shop_ke", "Tovani Pure Springs Water & LPG Hub",
     "Kilimani Estate Refill & Dispenser Depot", "KES", "522000", "800281", "P000000028W",
     "0700000300",
     "RO-Purified Mineral Water & Safe LPG Refills \u2014 Please return 20L bottles clean!", 50.0,
     15, "#0891b2", "Argwings Kodhek Rd, Kilimani, Nairobi"},
    {"global_gas_water_usd", "Tovani Propane & Aqua Distribution Depot",
     "Metro Dispatch & Cylinder Yard", "USD", "ACH-000280", "POS-2800", "TAX-00-0000028",
     "+1-555-010-0300", "Thank you for your order! Inspect cylinder valve seal upon delivery.", 5.0,
     10, "#0891b2", "280 Harbor Industrial Pkwy, Metro District"},
};

// Written once on a new file and immediately overwritten with the
// "lpg_depot_ke" preset; only its existence matters afterwards.
constexpr const char* kFirstSettingsRow =
    "INSERT INTO settings (id, depot_name, branch_name, currency, paybill_no, till_no, tax_pin, "
    "phone, receipt_footer, default_delivery_fee, low_full_alert, preset_type, brand_color, "
    "address_line) VALUES (1, 'Tovani Gas & Water Depot', 'Nairobi Central LPG & Water Yard', "
    "'KES', '522000', '800280', 'P000000028G', '0700000300', '', 100, 10, 'lpg_depot_ke', "
    "'#0891b2', '');";

}  // namespace

void GetPresetSettings(std::string_view preset_key, TDepotSettings& s) {
  std::string key = AsciiLower(Trim(preset_key));
  const TPreset* p = &kPresets[0];
  for (const TPreset& candidate : kPresets)
    if (key == candidate.key) p = &candidate;
  s.preset_type = p->key;
  s.depot_name = p->depot_name;
  s.branch_name = p->branch_name;
  s.currency = p->currency;
  s.paybill_no = p->paybill_no;
  s.till_no = p->till_no;
  s.tax_pin = p->tax_pin;
  s.phone = p->phone;
  s.receipt_footer = p->receipt_footer;
  s.default_delivery_fee = p->default_delivery_fee;
  s.low_full_alert = p->low_full_alert;
  s.brand_color = p->brand_color;
  s.address_line = p->address_line;
}

void TGasWaterDB::GetSettings(TDepotSettings& out) {
  out = TDepotSettings{};
  TStatement st = Prepare("SELECT * FROM settings WHERE id = 1;");
  if (!st.Step()) return;
  // A file from before the logo column existed may still lack it; the
  // reader then leaves the logo empty.
  ReadRecord(st, out);
}

bool TGasWaterDB::SaveSettings(const TDepotSettings& in, std::string& error) {
  error.clear();
  TDepotSettings c;  // the cleaned single-line texts
  const struct {
    const std::string& in;
    std::string& out;
    size_t max_chars;
    const char* label;
  } texts[] = {
      {in.depot_name, c.depot_name, kMaxNameChars, "Depot name"},
      {in.branch_name, c.branch_name, kMaxNameChars, "Branch name"},
      {in.currency, c.currency, 10, "Currency"},
      {in.paybill_no, c.paybill_no, kMaxCodeChars, "Paybill number"},
      {in.till_no, c.till_no, kMaxCodeChars, "Till number"},
      {in.tax_pin, c.tax_pin, kMaxCodeChars, "Tax PIN"},
      {in.phone, c.phone, kMaxPhoneChars, "Phone"},
      {in.preset_type, c.preset_type, kMaxLabelChars, "Preset"},
      {in.brand_color, c.brand_color, kMaxLabelChars, "Brand colour"},
      {in.address_line, c.address_line, kMaxAddressChars, "Address line"},
  };
  for (const auto& t : texts)
    if (!CleanField(t.in, t.max_chars, t.label, t.out, error)) return false;
  if (!CleanField(in.receipt_footer, kMaxNotesChars, "Receipt footer", c.receipt_footer, error, true) ||
      !CheckLength(in.logo_data_uri, kMaxLogoChars, "Logo", error) ||
      !CheckAmount(in.default_delivery_fee, "Default delivery fee", error))
    return false;
  const std::string& depot_name = c.depot_name;
  if (depot_name.empty()) {
    error = "Depot name cannot be empty.";
    return false;
  }
  std::string currency = AsciiUpper(c.currency);
  if (currency.empty()) currency = "KES";
  std::string brand_color = c.brand_color;
  if (brand_color.empty()) brand_color = "#0891b2";
  // The colour lands in the slips' styles: nothing but a colour value.
  if (!IsColourValue(brand_color)) {
    error = "Brand colour must be a colour value such as #0891b2 or #09b.";
    return false;
  }
  int32_t threshold = in.low_full_alert < 0 ? 0 : in.low_full_alert;
  if (!CheckCountAfter(threshold, "Low stock alert level", error)) return false;
  double fee = RoundMoney(in.default_delivery_fee);
  if (fee < 0) fee = 0;

  TWriteScope tx(*this);
  {
    TStatement st = Prepare(
        "UPDATE settings SET depot_name = :dn, branch_name = :bn, currency = :cur, paybill_no = "
        ":pb, till_no = :tl, tax_pin = :tp, phone = :ph, receipt_footer = :rf, "
        "default_delivery_fee = :df, low_full_alert = :la, preset_type = :pt, brand_color = :bc, "
        "address_line = :al, logo_data_uri = :lg WHERE id = 1;");
    st.Bind(":dn", depot_name)
        .Bind(":bn", c.branch_name)
        .Bind(":cur", currency)
        .Bind(":pb", c.paybill_no)
        .Bind(":tl", c.till_no)
        .Bind(":tp", c.tax_pin)
        .Bind(":ph", c.phone)
        .Bind(":rf", c.receipt_footer)
        .Bind(":df", fee)
        .Bind(":la", threshold)
        .Bind(":pt", c.preset_type)
        .Bind(":bc", brand_color)
        .Bind(":al", c.address_line)
        .Bind(":lg", in.logo_data_uri)  // a data URI is stored exactly as given
        .Exec();
  }
  tx.Commit();
  return true;
}

bool TGasWaterDB::ApplyPreset(std::string_view preset_key, std::string& error) {
  TDepotSettings s;
  GetSettings(s);
  GetPresetSettings(preset_key, s);
  return SaveSettings(s, error);
}

void TGasWaterDB::SeedSettings() {
  {
    TStatement st = Prepare("SELECT COUNT(*) AS cnt FROM settings;");
    if (st.Step() && st.Int64(0) > 0) return;
  }
  TDepotSettings preset;
  GetPresetSettings("lpg_depot_ke", preset);
  // Insert and overwrite in one transaction: SaveSettings joins the open
  // transaction and its commit publishes both, so a crash in between cannot
  // leave the placeholder row behind for good.
  TWriteScope tx(*this);
  ExecSQL(kFirstSettingsRow);
  std::string ignored;
  SaveSettings(preset, ignored);
  tx.Commit();
}

}  // namespace tovani
