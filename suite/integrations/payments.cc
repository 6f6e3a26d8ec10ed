/*
 * Handles Paystack and PayPal merchant payments, with a start route and a verify route for each.
 * Paystack start tries an M-Pesa mobile-money charge when a phone is given and hostedOnly is not
 * set. If that is not accepted, it falls back to a hosted checkout link under the same reference.
 * PayPal start and verify both first fetch an OAuth2 client-credentials token; verify then reads
 * the order and captures it when it is APPROVED. Every provider call goes through Call with a JSON
 * accept header, and each answer is a hand-built JSON text with escaped values.
 */
#include "suite/integrations/payments.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/clock.h"
#include "base/digest.h"
#include "base/text.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/provider_hosts.h"
#include "suite/outbound.h"
#include "suite/suite_text.h"

namespace tovani {
namespace {

// Paystack wants an e-mail address for every charge; counter customers
// rarely give one.
constexpr const char* kPlaceholderEmail = "pos-customer@tovani.co.ke";
// The verify routes answer with this when the provider cannot be read, so the caller sees
// not-yet-paid instead of an error.
constexpr const char* kPending = R"({"ok":true,"paid":false,"status":"pending"})";

// A number member, or 0. Overflowing input (1e999) parses as infinity;
// it reads as 0 here so it is refused like any amount not above zero.
double Amount(const TJson& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : 0;
}

// Only a JSON true counts; the string "true" or the number 1 reads as false.
bool Flag(const TJson& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

std::string Description(const TIntegrationContext& ctx, const TJson& body) {
  std::string d = TrimmedText(body, "description");
  return d.empty() ? ctx.display_name + " Customer Payment" : d;
}

std::string Bearer(const std::string& token) { return "Authorization: Bearer " + token; }

// GET calls pass an empty type and an empty body.
THttpReply Call(const TIntegrationContext& ctx, const char* method, const std::string& url,
                std::vector<std::string> headers, const char* type, std::string body) {
  THttpCall call;
  call.method = method;
  call.url = url;
  call.headers = std::move(headers);
  call.content_type = type;
  call.accept = "application/json";
  call.body = std::move(body);
  return SendProviderCall(ctx, call);
}

// The answer as a JSON object, or a discarded value when it is none.
TJson ObjectOf(const THttpReply& reply) {
  // A failed transport and a body that is not a JSON object both give a discarded value, so
  // callers test is_object before any lookup.
  if (!reply.ok) return TJson(TJson::value_t::discarded);
  TJson parsed = TJson::parse(reply.body, nullptr, false);
  return parsed.is_object() ? parsed : TJson(TJson::value_t::discarded);
}

// Only a boolean true passes; "true" or 1 does not.
bool StatusTrue(const TJson& answer) {
  auto it = answer.is_object() ? answer.find("status") : answer.end();
  return answer.is_object() && it != answer.end() && it->is_boolean() && it->get<bool>();
}

// "MERCH_" + the local time as yyyymmddhhnnss + "_" + 100..998.
std::string PaystackReference(TEnv& env) {
  // Four random bytes are read as a uint32_t in host byte order. r % 899 lies in 0..898, so the
  // suffix lies in 100..998; for example r = 1000 gives 101 and a suffix of 201.
  const std::string bytes = RandomBytes(4);
  uint32_t r = 0;
  std::memcpy(&r, bytes.data(), sizeof r);
  return "MERCH_" + DigitsOnly(LocalStamp(env.Now())) + "_" + std::to_string(100 + r % 899);
}

// base is the API root chosen by mode and is set even on failure. A non-empty error means token
// must not be used.
struct TPaypalToken {
  std::string base;
  std::string token;
  std::string error;
};

TPaypalToken PaypalAccessToken(const TIntegrationContext& ctx, const std::string& id, const std::string& secret,
                               const std::string& mode) {
  TPaypalToken t;
  // Only "sandbox", in any case, selects the sandbox; every other mode, blank included, goes live.
  t.base = ProviderUrl(ctx.env, AsciiLower(mode) == "sandbox" ? kPaypalSandbox : kPaypalLive, "");
  const THttpReply reply =
      Call(ctx, "POST", t.base + "/v1/oauth2/token", {"Authorization: Basic " + Base64Encode(id + ":" + secret)},
           "application/x-www-form-urlencoded", "grant_type=client_credentials");
  if (!reply.ok) {
    t.error = "Could not connect to PayPal OAuth2 server.";
    return t;
  }
  TJson parsed = TJson::parse(reply.body, nullptr, false);
  // A body that is valid JSON but has no usable access_token is reported as rejected credentials,
  // not as invalid.
  if (parsed.is_discarded()) {
    t.error = "Invalid PayPal token response.";
    return t;
  }
  t.token = parsed.is_object() ? TrimmedText(parsed, "access_token") : "";
  if (t.token.empty()) t.error = "PayPal rejected Merchant Client ID / Secret.";
  return t;
}

}  // namespace

TRouteAnswer StartPaystackPayment(const TIntegrationContext& ctx, const TJson& body, const TJson& settings) {
  const std::string secret = Trim(SettingText(settings, "paystackSecretKey"));
  // A stored currency that is blank after trimming also falls back to KES.
  std::string currency = AsciiUpper(Trim(SettingText(settings, "paystackCurrency", "KES")));
  if (currency.empty()) currency = "KES";
  if (secret.empty())
    return {422, R"({"ok":false,"error":"Configure your merchant Paystack secret key (sk_live_... or sk_test_...) in the Paystack & Bulk SMS settings first."})"};
  const double amount = Amount(body, "amount");
  const std::string phone = NormalizePhoneKE(TrimmedText(body, "phone"));
  std::string email = TrimmedText(body, "email");
  // Any email without "@", an empty one included, is replaced by the placeholder.
  if (email.find('@') == std::string::npos) email = kPlaceholderEmail;
  const std::string description = Description(ctx, body);
  const std::string reference = PaystackReference(ctx.env);
  if (!(amount > 0)) return {422, R"({"ok":false,"error":"Enter a payment amount greater than zero."})"};
  // Main units become subunits, rounded to the nearest integer: 150.5 gives 15050.
  const long long subunits = std::llround(amount * 100);
  const std::vector<std::string> auth = {Bearer(secret)};
  const std::string base = ProviderUrl(ctx.env, kPaystackApi, "");

  // The mobile-money charge is tried only with a usable phone and without hostedOnly. If it fails,
  // control falls through to the hosted checkout with the same reference.
  if (!Flag(body, "hostedOnly") && !phone.empty()) {
    TJson charge{{"email", email},
                 {"amount", subunits},
                 {"currency", currency},
                 {"reference", reference},
                 {"mobile_money", {{"phone", phone}, {"provider", "mpesa"}}},
                 {"metadata", {{"description", description}, {"app_slug", ctx.app_slug}}}};
    if (StatusTrue(ObjectOf(Call(ctx, "POST", base + "/charge", auth, "application/json", WriteJsonSpaced(charge)))))
      return {200, "{\"ok\":true,\"reference\":\"" + JsonEscape(reference) + "\",\"phone\":\"" + JsonEscape(phone) +
                       "\",\"amount\":" + FormatFixed2(amount) + ",\"message\":\"M-Pesa STK prompt sent to customer (" +
                       JsonEscape(phone) + "). Watching for confirmation...\"}"};
  }

  TJson init{{"email", email}, {"amount", subunits}, {"currency", currency}, {"reference", reference}};
  const TJson answer =
      ObjectOf(Call(ctx, "POST", base + "/transaction/initialize", auth, "application/json", WriteJsonSpaced(init)));
  if (StatusTrue(answer)) {
    auto data = answer.find("data");
    // A true status without an authorization_url still ends in the 502 below.
    const std::string url = data != answer.end() && data->is_object() ? TrimmedText(*data, "authorization_url") : "";
    if (!url.empty())
      return {200, "{\"ok\":true,\"fallback_checkout\":true,\"reference\":\"" + JsonEscape(reference) +
                       "\",\"authorization_url\":\"" + JsonEscape(url) +
                       "\",\"message\":\"Paystack checkout link ready. Watching live for customer payment "
                       "confirmation...\"}"};
  }
  return {502, R"({"ok":false,"error":"Paystack rejected customer charge initiation. Check your Merchant Paystack Secret Key and currency."})"};
}

TRouteAnswer VerifyPaystackPayment(const TIntegrationContext& ctx, const std::string& reference_text,
                                   const TJson& settings) {
  const std::string reference = Trim(reference_text);
  if (reference.empty()) return {422, R"({"ok":false,"paid":false,"error":"Missing reference."})"};
  const std::string secret = Trim(SettingText(settings, "paystackSecretKey"));
  if (secret.empty())
    return {422, R"({"ok":false,"paid":false,"error":"Merchant Paystack Secret Key not configured."})"};
  const TJson answer = ObjectOf(Call(ctx, "GET",
                                     ProviderUrl(ctx.env, kPaystackApi, "/transaction/verify/" + PercentEncode(reference)),
                                     {Bearer(secret)}, "", ""));
  auto data = answer.is_object() ? answer.find("data") : answer.end();
  // A reply that cannot be read or has no data object counts as pending, not as an error.
  if (!answer.is_object() || data == answer.end() || !data->is_object()) return {200, kPending};
  std::string status = AsciiLower(TrimmedText(*data, "status"));
  if (status.empty()) status = "pending";
  auto amount = data->find("amount");
  // Paystack's subunits go back to main units: 15050 becomes 150.00, and a missing amount gives 0.
  const double paid_amount = amount != data->end() && amount->is_number() ? amount->get<double>() / 100 : 0;
  auto gateway = data->find("gateway_response");
  const std::string gateway_response =
      gateway != data->end() && gateway->is_string() ? gateway->get<std::string>() : std::string();
  // paid is true only for the status "success"; every other status is passed on lowercased.
  return {200, std::string("{\"ok\":true,\"paid\":") + (status == "success" ? "true" : "false") + ",\"status\":\"" +
                   JsonEscape(status) + "\",\"reference\":\"" + JsonEscape(reference) +
                   "\",\"amount\":" + FormatFixed2(paid_amount) + ",\"gateway_response\":\"" +
                   JsonEscape(gateway_response) + "\"}"};
}

TRouteAnswer StartPaypalPayment(const TIntegrationContext& ctx, const TJson& body, const TJson& settings) {
  // Unlike Paystack start, the amount is checked here before the credentials.
  const double amount = Amount(body, "amountUsd");
  const std::string description = Description(ctx, body);
  if (!(amount > 0)) return {422, R"({"ok":false,"error":"Enter a valid USD amount greater than 0."})"};
  const std::string id = Trim(SettingText(settings, "paypalClientId"));
  const std::string secret = Trim(SettingText(settings, "paypalClientSecret"));
  if (id.empty() || secret.empty())
    return {422, R"({"ok":false,"error":"Save your Merchant PayPal Client ID and Secret Key above first."})"};
  const TPaypalToken token = PaypalAccessToken(ctx, id, secret, Trim(SettingText(settings, "paypalMode", "live")));
  // Any token failure ends the start with its message and 502, before an order is tried.
  if (!token.error.empty()) return {502, JsonError(token.error)};

  // The same two-decimal text is sent to PayPal and echoed in the answer, so the two match.
  const std::string value = FormatFixed2(amount);
  const THttpReply reply =
      Call(ctx, "POST", token.base + "/v2/checkout/orders", {Bearer(token.token)}, "application/json",
           R"({"intent":"CAPTURE","purchase_units":[{"description":")" + JsonEscape(description) +
               R"(","amount":{"currency_code":"USD","value":")" + value +
               R"("}}],"application_context":{"shipping_preference":"NO_SHIPPING","user_action":"PAY_NOW"}})");
  // Only a failed transport stops here. An HTTP error body without an id and an approve link fails
  // the check below.
  if (!reply.ok) return {502, R"({"ok":false,"error":"Could not create PayPal order."})"};
  const TJson order = ObjectOf(reply);
  std::string order_id, approve;
  if (order.is_object()) {
    order_id = TrimmedText(order, "id");
    auto links = order.find("links");
    // The first link whose rel is "approve" is used.
    if (links != order.end() && links->is_array())
      for (const TJson& link : *links)
        if (link.is_object() && TrimmedText(link, "rel") == "approve") {
          approve = TrimmedText(link, "href");
          break;
        }
  }
  if (order_id.empty() || approve.empty())
    return {502,
            R"({"ok":false,"error":"PayPal did not return an approval link. Verify your Merchant PayPal credentials."})"};
  // Only PayPal's own https page goes to the browser, whatever the answer held.
  if (Flag(body, "openBrowser") && StartsWith(AsciiLower(approve), "https://")) OpenUrl(ctx.env, approve);
  return {200, "{\"ok\":true,\"orderId\":\"" + JsonEscape(order_id) + "\",\"approve_url\":\"" + JsonEscape(approve) +
                   "\",\"amountUsd\":" + value + ",\"message\":\"PayPal checkout opened ($" + value +
                   " USD). Watching live for confirmation...\"}"};
}

TRouteAnswer VerifyPaypalPayment(const TIntegrationContext& ctx, const std::string& order_text,
                                 const TJson& settings) {
  const std::string order_id = Trim(order_text);
  if (order_id.empty()) return {422, R"({"ok":false,"paid":false,"error":"Missing orderId."})"};
  const std::string id = Trim(SettingText(settings, "paypalClientId"));
  const std::string secret = Trim(SettingText(settings, "paypalClientSecret"));
  // Missing credentials give 200 with paid false here, unlike the 422 from the start route.
  if (id.empty() || secret.empty())
    return {200, R"({"ok":false,"paid":false,"error":"Merchant PayPal credentials not configured."})"};
  const TPaypalToken token = PaypalAccessToken(ctx, id, secret, Trim(SettingText(settings, "paypalMode", "live")));
  // A token failure and an unreachable order below both read as pending.
  if (!token.error.empty()) return {200, kPending};

  const std::string order_url = token.base + "/v2/checkout/orders/" + PercentEncode(order_id);
  const THttpReply reply = Call(ctx, "GET", order_url, {Bearer(token.token)}, "", "");
  if (!reply.ok) return {200, kPending};
  auto upper_status = [](const TJson& answer, const std::string& def) {
    std::string s = answer.is_object() ? AsciiUpper(TrimmedText(answer, "status")) : "";
    return s.empty() ? def : s;
  };
  std::string status = upper_status(ObjectOf(reply), "PENDING");
  // An approved order is captured at once. The capture's status replaces APPROVED; if the capture
  // answer has no status, APPROVED stays and paid is false.
  if (status == "APPROVED")
    status = upper_status(
        ObjectOf(Call(ctx, "POST", order_url + "/capture", {Bearer(token.token)}, "application/json", "{}")), status);
  // paid is true only for COMPLETED; the status is passed on lowercased.
  return {200, std::string("{\"ok\":true,\"paid\":") + (status == "COMPLETED" ? "true" : "false") +
                   ",\"status\":\"" + JsonEscape(AsciiLower(status)) + "\",\"reference\":\"" + JsonEscape(order_id) +
                   "\"}"};
}

}  // namespace tovani
