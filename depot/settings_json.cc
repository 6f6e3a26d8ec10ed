/*
 * Builds a fresh JSON object and copies each settings field into a member named after it. The logo
 * data URI is copied a second time under a camel-case key, so both keys carry the same text.
 */
#include "depot/settings_json.h"

namespace tovani {

TJson SettingsToJson(const TDepotSettings& s) {
  TJson j = TJson::object();
  j["depot_name"] = s.depot_name;
  j["branch_name"] = s.branch_name;
  j["currency"] = s.currency;
  j["paybill_no"] = s.paybill_no;
  j["till_no"] = s.till_no;
  j["tax_pin"] = s.tax_pin;
  j["phone"] = s.phone;
  j["receipt_footer"] = s.receipt_footer;
  j["default_delivery_fee"] = s.default_delivery_fee;
  j["low_full_alert"] = s.low_full_alert;
  j["preset_type"] = s.preset_type;
  j["brand_color"] = s.brand_color;
  j["address_line"] = s.address_line;
  j["logo_data_uri"] = s.logo_data_uri;
  j["logoDataURI"] = s.logo_data_uri;
  return j;
}

}  // namespace tovani
