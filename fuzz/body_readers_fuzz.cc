// Fuzzes what every POST route does with its body before any database work:
// the JSON parse, the field readers with their aliases, and the bounds and
// cleaning checks applied to what they read. Besides crashes and undefined
// behaviour it checks what the rest of the engine relies on: whatever a
// parsed body holds is written back as JSON that parses again, and a cleaned
// text holds no control byte it promised to remove.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/text.h"
#include "depot/input_checks.h"
#include "depot_api/body_fields.h"

namespace {

using tovani::TJson;

// The members the depot's POST routes read, with their aliases.
struct TMember {
  const char* name;
  const char* alias;
};
constexpr TMember kMembers[] = {
    {"customer_name", "customerName"}, {"customer_phone", "customerPhone"}, {"estate_address", "estateAddress"},
    {"sale_type", "saleType"},         {"payment_method", "paymentMethod"}, {"mpesa_ref", "mpesaRef"},
    {"status", ""},                    {"rider_id", "riderId"},             {"delivery_fee", "deliveryFee"},
    {"unit_price", "unitPrice"},       {"qty", "quantity"},                 {"empties_returned", "emptiesReturned"},
    {"cylinder_id", "cylinderId"},     {"delivery_id", "id"},               {"id", "cylinderId"},
    {"sku", ""},                       {"brand_name", "brandName"},         {"category", ""},
    {"refill_price", "refillPrice"},   {"outright_price", "outrightPrice"}, {"deposit_value", "depositValue"},
    {"full_stock", "fullStock"},       {"empty_stock", "emptyStock"},       {"customer_held_empties", "customerHeldEmpties"},
    {"active", ""},                    {"source_mode", "sourceMode"},       {"new_purchase", "newPurchase"},
    {"supplier_name", "supplierName"}, {"batch_date", "batchDate"},         {"notes", ""},
    {"unit_cost", "unitCost"},         {"qty_refilled", "qty"},             {"qty_returned", "qty"},
    {"ledger_id", "id"},               {"full_name", "fullName"},           {"bike_plate", "bikePlate"},
    {"route_zone", "routeZone"},       {"depot_name", "depotName"},         {"currency", ""},
    {"default_delivery_fee", "defaultDeliveryFee"}, {"low_full_alert", "lowFullAlert"},
    {"brand_color", "brandColor"},     {"logo_data_uri", "logoDataURI"},    {"preset", "presetType"},
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "body_readers_fuzz: %s\n", what);
  std::abort();
}

// Every written form of a parsed body is JSON again, an object again.
void CheckWrittenForms(const TJson& body) {
  for (const std::string& text :
       {tovani::WriteJsonCompact(body), tovani::WriteJsonSpaced(body), tovani::WriteJsonFormatted(body)}) {
    std::optional<TJson> again;
    try {
      again = tovani::ParseJsonBody(text);
    } catch (const tovani::TJsonSyntaxError&) {
      Fail("a written body does not parse");
    }
    if (!again) Fail("a written body is not an object");
  }
}

void CheckCleaned(std::string_view text) {
  const std::string single = tovani::CleanText(text);
  for (char ch : single)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) Fail("single-line text keeps a control byte");
  if (single != tovani::Trim(single)) Fail("cleaned text is not trimmed");
  for (char ch : tovani::CleanText(text, true)) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if ((u < 32 && ch != '\n' && ch != '\t') || u == 127) Fail("multi-line text keeps a control byte");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<TJson> body;
  try {
    body = tovani::ParseJsonBody(text);
  } catch (const tovani::TJsonSyntaxError&) {
    return 0;  // answered 400 by the routes
  }
  if (!body) return 0;
  CheckWrittenForms(*body);

  tovani::TBodyFields fields(*body);
  std::string error, cleaned;
  for (const TMember& m : kMembers) {
    const std::string value = fields.Text(m.name, m.alias, "");
    CheckCleaned(value);
    tovani::CleanField(value, tovani::kMaxNameChars, m.name, cleaned, error);
    tovani::CleanField(value, tovani::kMaxNotesChars, m.name, cleaned, error, true);
    tovani::IsColourValue(tovani::Trim(value));
    tovani::CheckAmount(fields.Number(m.name, m.alias, 0), m.name, error);
    const int32_t count = fields.Integer(m.name, m.alias, 0);
    tovani::CheckQuantity(count, m.name, error);
    tovani::CheckCountAfter(int64_t{count} + count, m.name, error);
    fields.Has(m.name, m.alias);
  }
  // The first out-of-range integer is named by its member, whichever
  // spelling was sent.
  if (!fields.Error().empty() && fields.Error().find("The number given for ") != 0)
    Fail("an unexpected integer refusal");
  return 0;
}
