// Customer payments against fake Paystack and PayPal gateways: the M-Pesa
// prompt and its checkout fallback, verification, the PayPal token, order,
// approval and capture.
// GCC 12 warns falsely inside std::regex under the sanitizers' optimised build.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>

#include "base/digest.h"
#include "base/json.h"
#include "engine/engine_fixture.h"
#include "suite/integrations/payments.h"
#include "support/fake_http_server.h"

namespace tovani {
namespace {

using testing::TFakeReply;
using testing::THttpResult;

// Each path is what the fake server records for a gateway call: SetUp points TOVANI_PROVIDER_BASE
// at fake_, so the gateway's host name arrives as the first path segment, as the live-mode check
// below also shows with "/api-m.paypal.com/...".
constexpr const char* kCharge = "/api.paystack.co/charge";
constexpr const char* kInitialize = "/api.paystack.co/transaction/initialize";
constexpr const char* kSandboxToken = "/api-m.sandbox.paypal.com/v1/oauth2/token";
constexpr const char* kSandboxOrders = "/api-m.sandbox.paypal.com/v2/checkout/orders";

class PaymentsTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override {
    env_.SetVar("TOVANI_PROVIDER_BASE", fake_.Url(""));
    StartServer();
  }
  // A failed ASSERT inside this void helper only returns from the helper, so the calling test
  // keeps running after a failed save; the failure is still recorded.
  void Save(const std::string& body) { ASSERT_EQ(Post("/api/tovani/integrations", body).status, 200); }
  // Counts every recorded request whose path matches exactly. Tests take the count before and
  // after one call and use the difference, because the server's log of requests grows for the
  // whole test.
  size_t CallsTo(const std::string& path) {
    size_t n = 0;
    for (const auto& r : fake_.Requests()) n += r.path == path;
    return n;
  }

  testing::TFakeHttpServer fake_;
};

// Traces one prompt through the normalising: amount 1250.5 is sent as 125050 (times 100), "0712
// 345 678" loses its spaces and its leading 0 becomes +254, "walk-in" has no @ and is replaced by
// the POS address, the description is trimmed and the saved currency "kes" goes out upper-cased.
TEST_F(PaymentsTest, PaystackPromptGoesToTheCustomersPhone) {
  Save(R"({"paystackSecretKey":"sk_test_abc123","paystackCurrency":"kes"})");
  fake_.Route("POST", kCharge, TFakeReply(200, R"({"status":true,"data":{"status":"send_otp"}})"));
  THttpResult r = Post("/api/tovani/customer-paystack/charge",
                       R"({"amount":1250.5,"phone":"0712 345 678","email":"walk-in","description":" 13kg refill "})");
  ASSERT_EQ(r.status, 200) << r.body;
  std::smatch m;
  // The reference is MERCH_ followed by the fixture clock's 2025-03-07 14:05:09 and a three-digit
  // suffix. Group 1 holds the whole reference and is reused in the body check; group 2 holds the
  // suffix. The amount is echoed with two decimals, 1250.50.
  ASSERT_TRUE(std::regex_match(r.body, m,
                               std::regex(R"re(\{"ok":true,"reference":"(MERCH_20250307140509_(\d{3}))",)re"
                                          R"re("phone":"\+254712345678","amount":1250\.50,"message":"M-Pesa )re"
                                          R"re(STK prompt sent to customer \(\+254712345678\)\. Watching for )re"
                                          R"re(confirmation\.\.\."\})re")))
      << r.body;
  // The suffix is random, so only its range is checked, not its value.
  const int n = std::stoi(m[2]);
  EXPECT_TRUE(n >= 100 && n <= 998);
  const testing::TRecordedRequest got = fake_.Last();
  EXPECT_EQ(got.Header("authorization"), "Bearer sk_test_abc123");
  EXPECT_EQ(got.Header("content-type"), "application/json");
  // The exact text also fixes the spacing of the server's JSON writer. The reference sent to the
  // gateway must equal the one returned to the caller.
  EXPECT_EQ(got.body, R"({ "email" : "pos-customer@tovani.co.ke", "amount" : 125050, "currency" : "KES", )"
                      R"("reference" : ")" + m[1].str() +
                          R"(", "mobile_money" : { "phone" : "+254712345678", "provider" : "mpesa" }, )"
                          R"("metadata" : { "description" : "13kg refill", "app_slug" : "tovani-gas-water" } })");
  // A "send_otp" data status still counts as a sent prompt, so the hosted-checkout call is never
  // made.
  EXPECT_EQ(CallsTo(kInitialize), 0u);
}

TEST_F(PaymentsTest, PaystackCheckoutFallback) {
  Save(R"({"paystackSecretKey":"sk_test_abc123"})");
  // Every prompt attempt is refused with 400, which forces the initialize route to be used.
  fake_.Route("POST", kCharge, TFakeReply(400, R"({"status":false,"message":"Charge attempted"})"));
  fake_.Route("POST", kInitialize,
              TFakeReply(200, R"({"status":true,"data":{"authorization_url":"https://checkout.paystack.com/x1"}})"));
  // Each case reaches hosted checkout by a different way. A prompt that is tried and refused
  // counts 1 charge. hostedOnly skips the prompt, and so does a phone with no digits; both count
  // 0.
  struct {
    const char* body;
    size_t charges;  // prompt attempts expected
  } cases[] = {
      {R"({"amount":100,"phone":"0712345678","email":"a@b.co"})", 1},  // prompt refused
      {R"({"amount":100,"phone":"0712345678","hostedOnly":true})", 0},
      {R"({"amount":100,"phone":"no digits"})", 0},
  };
  for (const auto& c : cases) {
    // The difference taken over this one request isolates its prompt attempts from those of
    // earlier cases.
    const size_t before = CallsTo(kCharge);
    THttpResult r = Post("/api/tovani/customer-paystack/charge", c.body);
    ASSERT_EQ(r.status, 200) << c.body;
    TJson a = TJson::parse(r.body);
    EXPECT_EQ(a["fallback_checkout"], true);
    EXPECT_EQ(a["authorization_url"], "https://checkout.paystack.com/x1");
    EXPECT_EQ(a["message"], "Paystack checkout link ready. Watching live for customer payment confirmation...");
    EXPECT_EQ(CallsTo(kCharge) - before, c.charges) << c.body;
    // Last() is the initialize request. Parsing it and writing it compact makes the check ignore
    // spacing. The email comes from the request only when a prompt was attempted with a valid
    // address. 100 is sent as 10000, and KES is used because no currency was saved.
    TJson sent = TJson::parse(fake_.Last().body);
    EXPECT_EQ(WriteJsonCompact(sent), R"({"email":")" + std::string(c.charges ? "a@b.co" : "pos-customer@tovani.co.ke") +
                                          R"(","amount":10000,"currency":"KES","reference":")" +
                                          a["reference"].get<std::string>() + "\"}");
  }
  // Neither way accepted; and an answer that is not JSON counts as refused.
  fake_.Route("POST", kInitialize, TFakeReply(200, "<html>busy</html>", "text/html"));
  // The prompt is refused and the checkout reply is HTML. With both ways failed the route answers
  // 502, although the gateway itself answered 200.
  THttpResult r = Post("/api/tovani/customer-paystack/charge", R"({"amount":100,"phone":"0712345678"})");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"Paystack rejected customer charge initiation. Check your Merchant )"
                    R"(Paystack Secret Key and currency."})");
}

// The first request fails only on the missing secret key. After saving a key, every body must fail
// on the amount: zero, negative, a string, 1e999 (outside double range) and a body that is not
// JSON. None of these may call out.
TEST_F(PaymentsTest, PaystackRefusesBadInputBeforeCallingOut) {
  const std::string no_amount = R"({"ok":false,"error":"Enter a payment amount greater than zero."})";
  THttpResult r = Post("/api/tovani/customer-paystack/charge", R"({"amount":100})");
  EXPECT_EQ(r.status, 422);
  EXPECT_NE(r.body.find("Paystack secret key"), std::string::npos) << r.body;
  Save(R"({"paystackSecretKey":"sk_test_abc123"})");
  for (const char* body : {R"({"amount":0,"phone":"0712345678"})", R"({"amount":-5})", R"({"amount":"100"})",
                           R"({"amount":1e999,"phone":"0712345678"})", "not json"}) {
    r = Post("/api/tovani/customer-paystack/charge", body);
    EXPECT_EQ(r.status, 422) << body;
    EXPECT_EQ(r.body, no_amount) << body;
  }
  // Even the missing-key request made no outgoing call.
  EXPECT_TRUE(fake_.Requests().empty());
}

// Verify maps the gateway's data. "success" means paid; any other status is lower-cased, so
// "Abandoned" gives "abandoned"; a missing status gives "pending". The amount is divided by 100
// with two decimals, so 5 gives 0.05. A false status or a reply that is not JSON gives the short
// pending body without reference or amount.
TEST_F(PaymentsTest, PaystackVerify) {
  struct {
    const char* reply;
    const char* answer;
  } cases[] = {
      {R"({"status":true,"data":{"status":"success","amount":125050,"gateway_response":"Approved"}})",
       R"({"ok":true,"paid":true,"status":"success","reference":"MERCH_1 /2","amount":1250.50,"gateway_response":"Approved"})"},
      {R"({"status":true,"data":{"status":"Abandoned","amount":10000}})",
       R"({"ok":true,"paid":false,"status":"abandoned","reference":"MERCH_1 /2","amount":100.00,"gateway_response":""})"},
      {R"({"status":true,"data":{"amount":5}})",
       R"({"ok":true,"paid":false,"status":"pending","reference":"MERCH_1 /2","amount":0.05,"gateway_response":""})"},
      {R"({"status":false,"message":"Transaction reference not found"})", R"({"ok":true,"paid":false,"status":"pending"})"},
      {"gateway down", R"({"ok":true,"paid":false,"status":"pending"})"},
  };
  // The key is checked before the reference, so this request fails on the key even though it
  // carries a reference.
  THttpResult r = Get("/api/tovani/customer-paystack/verify?reference=MERCH_1");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"paid":false,"error":"Merchant Paystack Secret Key not configured."})");
  Save(R"({"paystackSecretKey":"sk_test_abc123"})");
  // "%20" decodes to a single space, which is trimmed to empty.
  r = Get("/api/tovani/customer-paystack/verify?reference=%20");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"paid":false,"error":"Missing reference."})");
  for (const auto& c : cases) {
    // Routing the same method and path again replaces the earlier reply. The route holds the
    // decoded reference "MERCH_1 /2", and the server places it in the gateway path exactly as
    // decoded.
    fake_.Route("GET", "/api.paystack.co/transaction/verify/MERCH_1 /2", TFakeReply(200, c.reply));
    r = Get("/api/tovani/customer-paystack/verify?reference=MERCH_1%20%2F2");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.answer) << c.reply;
    EXPECT_EQ(fake_.Last().Header("authorization"), "Bearer sk_test_abc123");
  }
  // Nothing listens on a free port, so the connection fails. That failure is reported with the
  // same pending body as a refused lookup.
  env_.SetVar("TOVANI_PROVIDER_BASE", "http://127.0.0.1:" + std::to_string(testing::FreePort()));
  r = Get("/api/tovani/customer-paystack/verify?reference=MERCH_1");
  EXPECT_EQ(r.body, R"({"ok":true,"paid":false,"status":"pending"})");
}

// The first request fails on the amount although no credentials exist, so the amount is checked
// first. Mode "SANDBOX" in upper case still selects the sandbox host.
TEST_F(PaymentsTest, PaypalCreateAndToken) {
  THttpResult r = Post("/api/tovani/customer-paypal/create", R"({"amountUsd":0})");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"Enter a valid USD amount greater than 0."})");
  r = Post("/api/tovani/customer-paypal/create", R"({"amountUsd":12.5})");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"Save your Merchant PayPal Client ID and Secret Key above first."})");

  Save(R"({"paypalClientId":"client-1","paypalClientSecret":"secret-2","paypalMode":"SANDBOX"})");
  fake_.Route("POST", kSandboxToken, TFakeReply(401, R"({"error":"invalid_client"})"));
  r = Post("/api/tovani/customer-paypal/create", R"({"amountUsd":12.5})");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"PayPal rejected Merchant Client ID / Secret."})");
  const testing::TRecordedRequest token = fake_.Last();
  // The token call uses Basic authentication over "id:secret" in base64, with a form body asking
  // for client credentials.
  EXPECT_EQ(token.Header("authorization"), "Basic " + Base64Encode("client-1:secret-2"));
  EXPECT_EQ(token.Header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(token.body, "grant_type=client_credentials");
  // A 200 token reply that is not JSON gives its own error, distinct from the credential
  // rejection.
  fake_.Route("POST", kSandboxToken, TFakeReply(200, "not json", "text/plain"));
  EXPECT_EQ(Post("/api/tovani/customer-paypal/create", R"({"amountUsd":12.5})").body,
            R"({"ok":false,"error":"Invalid PayPal token response."})");

  fake_.Route("POST", kSandboxToken, TFakeReply(200, R"({"access_token":"A21-token","expires_in":300})"));
  fake_.Route("POST", kSandboxOrders,
              TFakeReply(201, R"({"id":"5O190127TN364715T","status":"CREATED","links":[)"
                              R"({"href":"https://api.sandbox.paypal.com/v2/checkout/orders/5O1","rel":"self"},)"
                              R"({"href":"https://www.sandbox.paypal.com/checkoutnow?token=5O1","rel":"approve"}]})"));
  // 12.5 becomes the string "12.50" in the order. The quotes in the description survive JSON
  // escaping in both directions.
  r = Post("/api/tovani/customer-paypal/create", R"({"amountUsd":12.5,"description":"Refill \"6kg\""})");
  ASSERT_EQ(r.status, 200) << r.body;
  // approve_url is taken from the link whose rel is "approve", not from the "self" link listed
  // first.
  EXPECT_EQ(r.body, R"({"ok":true,"orderId":"5O190127TN364715T",)"
                    R"("approve_url":"https://www.sandbox.paypal.com/checkoutnow?token=5O1","amountUsd":12.50,)"
                    R"("message":"PayPal checkout opened ($12.50 USD). Watching live for confirmation..."})");
  const testing::TRecordedRequest order = fake_.Last();
  EXPECT_EQ(order.Header("authorization"), "Bearer A21-token");
  EXPECT_EQ(order.body, R"({"intent":"CAPTURE","purchase_units":[{"description":"Refill \"6kg\"",)"
                        R"("amount":{"currency_code":"USD","value":"12.50"}}],)"
                        R"("application_context":{"shipping_preference":"NO_SHIPPING","user_action":"PAY_NOW"}})");

  // An order reply with only a "self" link has no approval address, so the route answers 502 even
  // though the order was created.
  fake_.Route("POST", kSandboxOrders, TFakeReply(201, R"({"id":"X","links":[{"href":"https://a","rel":"self"}]})"));
  r = Post("/api/tovani/customer-paypal/create", R"({"amountUsd":1})");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"PayPal did not return an approval link. Verify your Merchant PayPal )"
                    R"(credentials."})");
  // The live host unless the mode says sandbox.
  Save(R"({"paypalMode":"live"})");
  Post("/api/tovani/customer-paypal/create", R"({"amountUsd":1})");
  EXPECT_EQ(fake_.Last().path, "/api-m.paypal.com/v1/oauth2/token");
}

TEST_F(PaymentsTest, PaypalVerifyCapturesApprovedOrders) {
  // Without credentials the answer is 200 with an error. The next request has no orderId and no
  // credentials and gets 422 "Missing orderId.", so the orderId is checked before the credentials.
  THttpResult r = Get("/api/tovani/customer-paypal/verify?orderId=5O1");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":false,"paid":false,"error":"Merchant PayPal credentials not configured."})");
  r = Get("/api/tovani/customer-paypal/verify");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"paid":false,"error":"Missing orderId."})");

  Save(R"({"paypalClientId":"client-1","paypalClientSecret":"secret-2","paypalMode":"sandbox"})");
  const std::string pending = R"({"ok":true,"paid":false,"status":"pending"})";
  // No token route is registered yet, so no token is obtained and the answer is the bare pending
  // body.
  EXPECT_EQ(Get("/api/tovani/customer-paypal/verify?orderId=5O1").body, pending);  // no token
  fake_.Route("POST", kSandboxToken, TFakeReply(200, R"({"access_token":"A21-token"})"));
  const std::string order = std::string(kSandboxOrders) + "/5O1";
  struct {
    const char* order_reply;
    const char* capture_reply;  // nullptr: no capture expected
    const char* answer;
  } cases[] = {
      {R"({"id":"5O1","status":"PAYER_ACTION_REQUIRED"})", nullptr,
       R"({"ok":true,"paid":false,"status":"payer_action_required","reference":"5O1"})"},
      {R"({"id":"5O1","status":"APPROVED"})", R"({"id":"5O1","status":"COMPLETED"})",
       R"({"ok":true,"paid":true,"status":"completed","reference":"5O1"})"},
      {R"({"id":"5O1","status":"APPROVED"})", "capture failed",
       R"({"ok":true,"paid":false,"status":"approved","reference":"5O1"})"},
      {R"({"id":"5O1","status":"COMPLETED"})", nullptr,
       R"({"ok":true,"paid":true,"status":"completed","reference":"5O1"})"},
      {"not json", nullptr, R"({"ok":true,"paid":false,"status":"pending","reference":"5O1"})"},
  };
  // Only APPROVED orders are captured. A completed capture is reported as paid. A capture reply
  // that is not JSON leaves paid false with the order's own status, "approved". Already COMPLETED
  // orders are paid without a capture. An order reply that is not JSON gives pending but keeps the
  // reference.
  for (const auto& c : cases) {
    fake_.Route("GET", order, TFakeReply(200, c.order_reply));
    // The capture route is registered for every case, so an unexpected capture would be answered
    // and counted rather than missed.
    fake_.Route("POST", order + "/capture", TFakeReply(201, c.capture_reply ? c.capture_reply : "{}"));
    const size_t captures = CallsTo(order + "/capture");
    r = Get("/api/tovani/customer-paypal/verify?orderId=5O1");
    EXPECT_EQ(r.body, c.answer) << c.order_reply;
    EXPECT_EQ(CallsTo(order + "/capture") - captures, c.capture_reply ? 1u : 0u) << c.order_reply;
    if (c.capture_reply) {
      // The capture is the last request in the flow, so Last() is the capture, posted with an
      // empty object and the bearer token from the token call.
      EXPECT_EQ(fake_.Last().body, "{}");
      EXPECT_EQ(fake_.Last().Header("authorization"), "Bearer A21-token");
    }
  }
}

// The approval page goes to the browser only when it is an https address.
class BrowserRecordingEnv : public testing::TTestEnv {
 public:
  using TTestEnv::TTestEnv;
  // Records each address instead of opening it, and reports success.
  bool OpenBrowser(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

// Calls StartPaypalPayment directly with settings that are never saved and name no mode, so the
// live host paths are used. Both orders succeed with 200, but only the https approval address is
// handed to OpenBrowser.
TEST(PaypalApprovalTest, OpensOnlyHttpsApprovalPages) {
  testing::TTempDir dir;
  std::time_t now = testing::LocalTime(2025, 3, 7);
  BrowserRecordingEnv env(dir.Path().string(), &now);
  testing::TFakeHttpServer fake;
  env.SetVar("TOVANI_PROVIDER_BASE", fake.Url(""));
  fake.Route("POST", "/api-m.paypal.com/v1/oauth2/token", TFakeReply(200, R"({"access_token":"t"})"));
  const TJson settings{{"paypalClientId", "c"}, {"paypalClientSecret", "s"}};
  const std::string name = "Tovani Gas: LPG & Water", slug = "tovani-gas-water";
  const TIntegrationContext ctx{env, name, slug, nullptr};
  for (const char* href : {"http://evil.example/approve", "https://www.paypal.com/checkoutnow?token=1"}) {
    fake.Route("POST", "/api-m.paypal.com/v2/checkout/orders",
               TFakeReply(201, std::string(R"({"id":"1","links":[{"rel":"approve","href":")") + href + "\"}]}"));
    EXPECT_EQ(StartPaypalPayment(ctx, TJson{{"amountUsd", 2}, {"openBrowser", true}}, settings).status, 200);
  }
  EXPECT_EQ(env.opened, std::vector<std::string>{"https://www.paypal.com/checkoutnow?token=1"});
}

// Amounts that are not finite numbers never reach a gateway.
TEST(PaymentAmountTest, NonFiniteAmountsAreRefused) {
  testing::TTempDir dir;
  std::time_t now = testing::LocalTime(2025, 3, 7);
  testing::TTestEnv env(dir.Path().string(), &now);
  testing::TFakeHttpServer fake;
  env.SetVar("TOVANI_PROVIDER_BASE", fake.Url(""));
  const TJson settings{{"paystackSecretKey", "sk"}, {"paypalClientId", "c"}, {"paypalClientSecret", "s"}};
  const std::string name = "Tovani Gas: LPG & Water", slug = "tovani-gas-water";
  const TIntegrationContext ctx{env, name, slug, nullptr};
  // Infinity and NaN cannot be written in JSON text, so they are placed in TJson values and passed
  // to both start functions directly. Both must refuse with 422 before any request reaches the
  // fake server.
  for (double amount : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    TRouteAnswer paystack = StartPaystackPayment(ctx, TJson{{"amount", amount}, {"phone", "0712345678"}}, settings);
    EXPECT_EQ(paystack.status, 422);
    EXPECT_EQ(paystack.body, R"({"ok":false,"error":"Enter a payment amount greater than zero."})");
    TRouteAnswer paypal = StartPaypalPayment(ctx, TJson{{"amountUsd", amount}}, settings);
    EXPECT_EQ(paypal.status, 422);
    EXPECT_EQ(paypal.body, R"({"ok":false,"error":"Enter a valid USD amount greater than 0."})");
  }
  EXPECT_TRUE(fake.Requests().empty());
}

}  // namespace
}  // namespace tovani
