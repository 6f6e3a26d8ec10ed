// POST /api/tovani/messaging/send against one fake standing in for every
// provider (TOVANI_PROVIDER_BASE): each provider's request byte for byte,
// and its answers when the provider takes the message, refuses it, or
// does not answer at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"
#include "engine/engine_fixture.h"
#include "support/fake_http_server.h"

namespace tovani {
namespace {

using testing::TFakeReply;
using testing::THttpResult;

// The recipient keeps its plus sign and blanks, so each provider's expected body shows how that
// provider reshapes it: form-encoded as %2B and %20, cut down to digits, or passed through
// unchanged.
constexpr const char* kPhone = "+254 712 345 678";
constexpr const char* kMail = "mary@example.com";
// The message holds an ampersand, a percent sign and double quotes, so both form encoding and JSON
// escaping have something to change; every expected body splices in either kTextJson or kTextForm.
constexpr const char* kText = "Refill ready & paid 100% \"OK\"";
// The raw string keeps its backslashes, so this is the text as it appears inside a JSON string
// literal: only the quotes are escaped, while & and % pass through.
constexpr const char* kTextJson = R"(Refill ready & paid 100% \"OK\")";
// Blanks are percent-encoded as %20 rather than +, and the form bodies below must match that byte
// for byte.
constexpr const char* kTextForm = "Refill%20ready%20%26%20paid%20100%25%20%22OK%22";
// Send always passes this as the subject; the JSON e-mail bodies embed it verbatim, and mailgun's
// form body carries it encoded.
constexpr const char* kSubject = "Receipt GW-2025-001";
constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr const char* kJson = "application/json";

// Builds an HTTP Basic authorization value: the scheme name followed by the base64 of
// "user:secret".
std::string Basic(const std::string& user, const std::string& secret) {
  return "Basic " + Base64Encode(user + ":" + secret);
}

// One provider as the fake must see it. "{base}" in the configuration
// stands for the fake's own address.
struct TProviderCase {
  // As posted to the send route and to Configure: "sms", "email" or "whatsapp".
  const char* channel;
  const char* provider;
  // JSON text stored as the channel's provider configuration; Configure replaces any "{base}"
  // before parsing it.
  const char* config;
  std::string recipient;
  std::string path;  // on the fake: "/" + the provider's host + its path
  // Header names are lower case, as Header() looks them up. An empty list also means the request
  // must carry no authorization header.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type;
  // Compared byte for byte, so key order, spacing and escaping are all part of what each provider
  // must get.
  std::string body;
  std::string success;
  // The refusal test replaces %d with 401 when the fake refuses and with 0 when nothing listens.
  std::string failure;  // with %d for the HTTP status
};

// %s is the provider's display name, filled in by SmsFail; %d is left for the refusal test to
// fill.
const std::string kSmsFail = R"({"ok":false,"error":"Could not send via %s (code %d). Please check your settings."})";
const std::string kMailSent = R"({"ok":true,"message":"Email sent cleanly!"})";
const std::string kMailFail =
    R"({"ok":false,"error":"Could not send email (code %d). Please check your email settings."})";
const std::string kWaSent = R"({"ok":true,"message":"WhatsApp message sent!"})";
const std::string kWaFail =
    R"({"ok":false,"error":"Could not send WhatsApp message (code %d). Please check your settings."})";
// Shared by every e-mail case but postmark. Each provider takes what it needs: mailgun puts domain
// into its path, and resend joins fromName and fromEmail into one "from".
const char* kEmailConfig =
    R"({"apiKey":"key-123","fromEmail":"shop@depot.co.ke","fromName":"Depot One","domain":"mg.depot.co.ke"})";

// For example, SmsFail("Twilio") yields "Could not send via Twilio (code %d)...", with %d still
// open.
std::string SmsFail(const char* name) { return ReplaceAll(kSmsFail, "%s", name); }

std::vector<TProviderCase> Providers() {
  // A fragment shared by the resend, sendgrid and brevo bodies; postmark writes its own
  // capitalised Subject key instead.
  const std::string subject_json = std::string("\"subject\":\"") + kSubject + "\"";
  // Cases worth noting: username Sandbox is expected to pick the sandbox host, and with no
  // senderId the form body ends without a from field; vonage gets digits only in "to", the app's
  // name as "from", and JSON with blanks around the colons; meta_cloud also gets digits only;
  // ultramsg's instanceUrl uses "{base}", so its path on the fake has no host prefix.
  return {
      {"sms", "africastalking", R"({"username":"Sandbox","apiKey":"AT-KEY-1","senderId":"TOVANI"})", kPhone,
       "/api.sandbox.africastalking.com/version1/messaging", {{"apikey", "AT-KEY-1"}}, kForm,
       std::string("username=Sandbox&to=%2B254%20712%20345%20678&message=") + kTextForm + "&from=TOVANI",
       R"({"ok":true,"message":"SMS sent via Africa's Talking!"})", SmsFail("Africa's Talking")},
      {"sms", "africastalking", R"({"username":"depot1","apiKey":"AT-KEY-2"})", kPhone,
       "/api.africastalking.com/version1/messaging", {{"apikey", "AT-KEY-2"}}, kForm,
       std::string("username=depot1&to=%2B254%20712%20345%20678&message=") + kTextForm,
       R"({"ok":true,"message":"SMS sent via Africa's Talking!"})", SmsFail("Africa's Talking")},
      {"sms", "twilio", R"({"accountSid":"AC123","authToken":"tw-token","fromNumber":"+15005550006"})", kPhone,
       "/api.twilio.com/2010-04-01/Accounts/AC123/Messages.json", {{"authorization", Basic("AC123", "tw-token")}},
       kForm, std::string("To=%2B254%20712%20345%20678&From=%2B15005550006&Body=") + kTextForm,
       R"({"ok":true,"message":"SMS sent via Twilio!"})", SmsFail("Twilio")},
      {"sms", "vonage", R"({"apiKey":"vk1","apiSecret":"vs2"})", kPhone, "/rest.nexmo.com/sms/json", {}, kJson,
       std::string(R"({ "api_key" : "vk1", "api_secret" : "vs2", "from" : "Tovani Gas: LPG & Water", )"
                   R"("to" : "254712345678", "text" : ")") +
           kTextJson + "\" }",
       R"({"ok":true,"message":"SMS sent via Vonage!"})", SmsFail("Vonage")},
      {"sms", "clicksend", R"({"username":"cs-user","apiKey":"cs-key"})", kPhone, "/rest.clicksend.com/v3/sms/send",
       {{"authorization", Basic("cs-user", "cs-key")}}, kJson,
       std::string(R"({"messages":[{"source":"tovani","body":")") + kTextJson + R"(","to":"+254 712 345 678"}]})",
       R"({"ok":true,"message":"SMS sent via ClickSend!"})", SmsFail("ClickSend")},
      {"email", "resend", kEmailConfig, kMail, "/api.resend.com/emails", {{"authorization", "Bearer key-123"}}, kJson,
       R"({"from":"Depot One <shop@depot.co.ke>","to":["mary@example.com"],)" + subject_json + ",\"text\":\"" +
           kTextJson + "\"}",
       kMailSent, kMailFail},
      {"email", "sendgrid", kEmailConfig, kMail, "/api.sendgrid.com/v3/mail/send",
       {{"authorization", "Bearer key-123"}}, kJson,
       R"({"personalizations":[{"to":[{"email":"mary@example.com"}]}],"from":{"email":"shop@depot.co.ke",)"
       R"("name":"Depot One"},)" + subject_json + R"(,"content":[{"type":"text/plain","value":")" + kTextJson +
           "\"}]}",
       kMailSent, kMailFail},
      {"email", "brevo", kEmailConfig, kMail, "/api.brevo.com/v3/smtp/email", {{"api-key", "key-123"}}, kJson,
       R"({"sender":{"email":"shop@depot.co.ke","name":"Depot One"},"to":[{"email":"mary@example.com"}],)" +
           subject_json + ",\"textContent\":\"" + kTextJson + "\"}",
       kMailSent, kMailFail},
      {"email", "mailgun", kEmailConfig, kMail, "/api.mailgun.net/v3/mg.depot.co.ke/messages",
       {{"authorization", Basic("api", "key-123")}}, kForm,
       std::string("from=Depot%20One%20%3Cshop%40depot.co.ke%3E&to=mary%40example.com&subject=Receipt%20GW-2025-001"
                   "&text=") +
           kTextForm,
       kMailSent, kMailFail},
      {"email", "postmark", R"({"apiKey":"pm-1","fromEmail":"shop@depot.co.ke"})", kMail, "/api.postmarkapp.com/email",
       {{"x-postmark-server-token", "pm-1"}}, kJson,
       R"({"From":"shop@depot.co.ke","To":"mary@example.com","Subject":"Receipt GW-2025-001","TextBody":")" +
           std::string(kTextJson) + "\"}",
       kMailSent, kMailFail},
      {"whatsapp", "meta_cloud", R"({"phoneNumberId":"1055","accessToken":"EAAG-tok"})", kPhone,
       "/graph.facebook.com/v21.0/1055/messages", {{"authorization", "Bearer EAAG-tok"}}, kJson,
       R"({"messaging_product":"whatsapp","to":"254712345678","type":"text","text":{"body":")" +
           std::string(kTextJson) + "\"}}",
       kWaSent, kWaFail},
      {"whatsapp", "twilio_wa", R"({"accountSid":"AC9","authToken":"wa-token","fromNumber":"+14155238886"})", kPhone,
       "/api.twilio.com/2010-04-01/Accounts/AC9/Messages.json", {{"authorization", Basic("AC9", "wa-token")}}, kForm,
       std::string("To=whatsapp%3A%2B254712345678&From=whatsapp%3A%2B14155238886&Body=") + kTextForm, kWaSent,
       kWaFail},
      {"whatsapp", "ultramsg", R"({"instanceUrl":"{base}/ultramsg/instance7/messages/chat","accessToken":"um-tok"})",
       kPhone, "/ultramsg/instance7/messages/chat", {{"authorization", "Bearer um-tok"}}, kJson,
       R"({"token":"um-tok","to":"+254 712 345 678","body":")" + std::string(kTextJson) + "\"}", kWaSent, kWaFail},
  };
}

// The fake HTTP server is one object per test, so its recorded requests never carry over from
// another test.
class MessagingTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override {
    // The provider base is set before StartServer, so the server starts with the fake's address as
    // every provider's base; the refusal test below changes it between sends and expects the
    // change to take effect.
    env_.SetVar("TOVANI_PROVIDER_BASE", fake_.Url("/"));
    StartServer();
  }

  // Stores the provider and its configuration for the channel.
  void Configure(const std::string& channel, const std::string& provider, const std::string& config,
                 const std::string& base) {
    // Maps the channel to the settings key prefix. Anything other than sms or email falls to "wa",
    // so "whatsapp" is stored as waProvider and waProviderConfig.
    const char* key = channel == "sms" ? "sms" : channel == "email" ? "email" : "wa";
    // The configuration is stored as a parsed JSON object, not as a string, after "{base}" is
    // replaced; ultramsg's instanceUrl, for example, becomes the fake's address plus
    // /ultramsg/instance7/messages/chat.
    TJson body{{std::string(key) + "Provider", provider},
               {std::string(key) + "ProviderConfig", TJson::parse(ReplaceAll(config, "{base}", base))}};
    // A fatal assertion inside a void helper returns only from Configure, so the calling test
    // keeps running and a failed save also shows up in the send's expectations.
    ASSERT_EQ(Post("/api/tovani/integrations", body.dump()).status, 200);
  }
  THttpResult Send(const std::string& channel, const std::string& recipient, const std::string& provider = "") {
    // The subject is sent on every channel, but only the e-mail bodies carry it.
    TJson body{{"channel", channel}, {"recipient", recipient}, {"subject", kSubject}, {"message", kText}};
    // With no provider in the request, the engine must use the one Configure stored.
    if (!provider.empty()) body["provider"] = provider;
    return Post("/api/tovani/messaging/send", body.dump());
  }

  testing::TFakeHttpServer fake_;
};

TEST_F(MessagingTest, EveryProviderRequestByteForByte) {
  for (const TProviderCase& c : Providers()) {
    // The trace includes the config because africastalking appears twice and the two cases differ
    // only there.
    SCOPED_TRACE(std::string(c.provider) + " " + c.config);
    // Url("") has no trailing slash, so "{base}/ultramsg/..." does not get a doubled slash.
    Configure(c.channel, c.provider, c.config, fake_.Url(""));
    // 201 rather than 200, so the test expects a 201 to count as success for every provider.
    fake_.Route("POST", c.path, TFakeReply(201, R"({"id":"m-1"})"));
    // Counted before the send because the fake keeps the requests from earlier loop passes.
    const size_t before = fake_.Requests().size();
    THttpResult r = Send(c.channel, c.recipient);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.success);
    // Exactly one request per send: no retry and no extra call.
    ASSERT_EQ(fake_.Requests().size(), before + 1);
    const testing::TRecordedRequest got = fake_.Last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.Header("content-type"), c.content_type);
    // Every provider must ask for a JSON answer, even the ones that post a form.
    EXPECT_EQ(got.Header("accept"), "application/json");
    for (const auto& [name, value] : c.headers) EXPECT_EQ(got.Header(name), value) << name;
    // Only the headers a provider asks for carry credentials.
    if (c.headers.empty()) {
      // Only vonage has no expected headers; its key and secret travel in the body, and no
      // authorization header may appear.
      EXPECT_FALSE(got.HasHeader("authorization"));
    }
  }
}

TEST_F(MessagingTest, RefusalAndSilenceAreFailuresWithTheStatus) {
  // The test takes this port as one with nothing listening, so connecting fails and the engine
  // must report code 0.
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::FreePort());
  for (const TProviderCase& c : Providers()) {
    SCOPED_TRACE(c.provider);
    Configure(c.channel, c.provider, c.config, fake_.Url(""));
    // The provider's own error body must not reach the engine's answer; only the status code
    // appears there.
    fake_.Route("POST", c.path, TFakeReply(401, R"({"error":"bad credentials"})"));
    THttpResult refused = Send(c.channel, c.recipient);
    EXPECT_EQ(refused.status, 502);
    // For twilio, for example, this expects "Could not send via Twilio (code 401). Please check
    // your settings.".
    EXPECT_EQ(refused.body, ReplaceAll(c.failure, "%d", "401"));

    // Both the base and the stored configuration move to the dead address: the base for providers
    // whose URL is built from it, and the configuration for ultramsg, whose URL is stored whole.
    env_.SetVar("TOVANI_PROVIDER_BASE", dead);
    Configure(c.channel, c.provider, c.config, dead);
    THttpResult silent = Send(c.channel, c.recipient);
    EXPECT_EQ(silent.status, 502);
    EXPECT_EQ(silent.body, ReplaceAll(c.failure, "%d", "0"));
    // Restored so that the next case reaches the fake again.
    env_.SetVar("TOVANI_PROVIDER_BASE", fake_.Url("/"));
  }
}

// Each configuration lacks or blanks a key the provider needs, and the engine must answer 422 with
// that provider's own message.
TEST_F(MessagingTest, MissingKeysAreNamedPerProvider) {
  struct {
    const char* channel;
    const char* provider;
    const char* config;
    const char* error;
  } cases[] = {
      {"sms", "africastalking", R"({"username":"u","apiKey":"  "})",
       R"({"ok":false,"error":"Save your Africa's Talking Username & Secret Key first."})"},
      {"sms", "twilio", R"({"accountSid":"AC1","authToken":"t"})",
       R"({"ok":false,"error":"Save your Twilio Account ID, Secret Key & From Number first."})"},
      {"sms", "vonage", R"({"apiKey":"k"})", R"({"ok":false,"error":"Save your Vonage Key & Secret first."})"},
      {"sms", "clicksend", R"({"apiKey":"k"})",
       R"({"ok":false,"error":"Save your ClickSend Username & Secret Key first."})"},
      {"email", "resend", R"({"apiKey":"k"})",
       R"({"ok":false,"error":"Save your Email Service Key and From Email first."})"},
      {"email", "mailgun", R"({"apiKey":"k","fromEmail":"a@b.c"})",
       R"({"ok":false,"error":"Enter your Mailgun domain."})"},
      {"email", "mailgun", R"({"domain":"mg.x"})",
       R"({"ok":false,"error":"Save your Email Service Key and From Email first."})"},
      {"whatsapp", "meta_cloud", R"({"phoneNumberId":"1"})",
       R"({"ok":false,"error":"Save your Meta WhatsApp Phone Number ID & Access Key first."})"},
      {"whatsapp", "twilio_wa", R"({"accountSid":1,"authToken":"t","fromNumber":"+1"})",
       R"({"ok":false,"error":"Save Twilio WhatsApp credentials first."})"},
      {"whatsapp", "ultramsg", R"({"accessToken":"t"})",
       R"({"ok":false,"error":"Save your WhatsApp Service Link & Access Key first."})"},
  };
  for (const auto& c : cases) {
    // An empty base, since no configuration here contains "{base}".
    Configure(c.channel, c.provider, c.config, "");
    // An e-mail address is the recipient on every channel, so the missing-key error is expected
    // whatever the recipient looks like.
    THttpResult r = Send(c.channel, kMail);
    EXPECT_EQ(r.status, 422) << c.provider;
    EXPECT_EQ(r.body, c.error) << c.provider;
  }
  // No case reaches the fake, not even africastalking with an apiKey of blanks or twilio_wa with a
  // numeric accountSid.
  EXPECT_TRUE(fake_.Requests().empty());
}

// Checks run in order: a missing message or blank recipient, an unknown channel, no stored
// configuration, an unsupported provider, and then a channel name that needs trimming and
// lower-casing.
TEST_F(MessagingTest, ChannelAndProviderChoices) {
  struct {
    const char* body;
    int status;
    const char* answer;
  } cases[] = {
      {R"({"recipient":"0712345678"})", 422, R"({"ok":false,"error":"Enter recipient and message first."})"},
      {R"({"recipient":" ","message":"hi"})", 422, R"({"ok":false,"error":"Enter recipient and message first."})"},
      {R"({"channel":"fax","recipient":"1","message":"hi"})", 422,
       R"({"ok":false,"error":"Unknown messaging channel."})"},
      // Nothing stored yet: no configuration object for the channel.
      {R"({"channel":"sms","provider":"twilio","recipient":"1","message":"hi"})", 422,
       R"({"ok":false,"error":"Save your SMS provider credentials first."})"},
      {R"({"channel":" EMAIL ","recipient":"a@b.c","message":"hi"})", 422,
       R"({"ok":false,"error":"Save your Email provider settings first."})"},
      {R"({"channel":"whatsapp","provider":"meta_cloud","recipient":"1","message":"hi"})", 422,
       R"({"ok":false,"error":"Save your WhatsApp Business settings first."})"},
      // WhatsApp's default opens WhatsApp on the screen: no request, no settings needed.
      {R"({"channel":"whatsapp","recipient":"0712345678","message":"hi"})", 200,
       R"({"ok":true,"directWa":true,"message":"Opening WhatsApp directly."})"},
  };
  for (const auto& c : cases) {
    // Bodies are posted raw rather than through Send, so that fields can be left out.
    THttpResult r = Post("/api/tovani/messaging/send", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }

  // Empty configuration objects for all three channels get past the "save first" checks, so the
  // next cases reach the provider check.
  ASSERT_EQ(Post("/api/tovani/integrations",
                 R"({"smsProviderConfig":{},"emailProviderConfig":{},"waProviderConfig":{}})")
                .status,
            200);
  struct {
    const char* body;
    const char* answer;
  } unsupported[] = {
      {R"({"channel":"sms","provider":"nexmo2","recipient":"1","message":"hi"})",
       R"({"ok":false,"error":"Unsupported SMS provider."})"},
      {R"({"channel":"email","provider":"smtp","recipient":"1","message":"hi"})",
       R"({"ok":false,"error":"Choose Resend, SendGrid, Brevo, Mailgun, or Postmark."})"},
      {R"({"channel":"whatsapp","provider":"twilio","recipient":"1","message":"hi"})",
       R"({"ok":false,"error":"Unsupported WhatsApp provider."})"},
  };
  for (const auto& c : unsupported) {
    THttpResult r = Post("/api/tovani/messaging/send", c.body);
    // An unsupported provider is refused with 422; nothing is sent to the fake.
    EXPECT_EQ(r.status, 422) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }

  // A channel written EMAIL with a trailing blank and no provider takes the
  // stored e-mail provider, and the subject defaults to the app's name.
  Configure("email", "postmark", R"({"apiKey":"pm-1","fromEmail":"shop@depot.co.ke"})", "");
  // The fake answers 200 with an empty object; the success text does not depend on what the
  // provider returns.
  fake_.Route("POST", "/api.postmarkapp.com/email", TFakeReply(200, "{}"));
  THttpResult r = Post("/api/tovani/messaging/send", R"({"channel":"EMAIL ","recipient":"a@b.c","message":"hi"})");
  EXPECT_EQ(r.body, kMailSent);
  // With no subject in the request, it falls back to the app's name followed by " Notification".
  EXPECT_EQ(fake_.Last().body,
            R"({"From":"shop@depot.co.ke","To":"a@b.c","Subject":"Tovani Gas: LPG & Water Notification","TextBody":"hi"})");
}

// A request for a provider the engine does not support yet is filed as a
// support ticket: sent at once, and kept unsent while the vendor cannot be
// reached.
TEST_F(MessagingTest, ProviderRequestIsFiledAsATicket) {
  // A vendor base with nothing listening, so the tickets below stay local and unsynced.
  env_.SetVar("TOVANI_API_BASE", "http://127.0.0.1:" + std::to_string(testing::FreePort()));
  // A provider name of blanks only counts as empty.
  THttpResult r = Post("/api/tovani/provider-request", R"({"providerName":"  "})");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"Enter the provider name you would like us to add."})");

  r = Post("/api/tovani/provider-request",
           R"({"providerName":" Infobip ","country":"Uganda","contact":"0712345678","notes":"bulk promos"})");
  ASSERT_EQ(r.status, 200);
  // An unsynced ticket gets a local reference instead of one from the vendor.
  EXPECT_EQ(r.body, R"({"ok":true,"synced":false,"ticketRef":"TCK-LOCAL-140509"})");
  // This one sets channel and businessName; the request before it had no channel and is filed as
  // SMS.
  r = Post("/api/tovani/provider-request",
           R"({"channel":"WhatsApp","providerName":"Gupshup","contact":"owner@depot.co.ke","businessName":"Depot One"})");
  ASSERT_EQ(r.status, 200);

  // The file lists the newest ticket first: index 0 is the Gupshup request and index 1 the Infobip
  // one.
  TJson tickets = TJson::parse(testing::ReadFile(AppPath() / "data" / "tovani_tickets.json"));
  ASSERT_EQ(tickets.size(), 2u);
  TJson first = tickets[1];
  // With no businessName, the name falls back to the app's name plus " User"; with a phone
  // contact, the email is a fixed address and the contact goes to phone.
  EXPECT_EQ(first["name"], "Tovani Gas: LPG & Water User");
  EXPECT_EQ(first["email"], "providers@tovani.co.ke");
  EXPECT_EQ(first["phone"], "0712345678");
  // The provider name is trimmed, and the region appears in parentheses only when a country is
  // given, as the Gupshup subject below shows.
  EXPECT_EQ(first["subject"], "[PROVIDER REQUEST] SMS: Infobip (Uganda)");
  EXPECT_EQ(first["message"], "Channel: SMS | Provider: Infobip | Region: Uganda | Contact: 0712345678 | Notes: bulk promos");
  EXPECT_EQ(first["synced"], false);
  EXPECT_EQ(first["createdAt"], "2025-03-07 14:05");
  EXPECT_EQ(first["app_slug"], "tovani-gas-water");
  EXPECT_EQ(tickets[0]["subject"], "[PROVIDER REQUEST] WhatsApp: Gupshup");
  EXPECT_EQ(tickets[0]["email"], "owner@depot.co.ke");
  EXPECT_EQ(tickets[0]["name"], "Depot One");
  EXPECT_TRUE(fake_.Requests().empty());
  // The info route must report the same ticket list that the file holds.
  EXPECT_EQ(TJson::parse(Get("/api/tovani/info").body)["tickets"], tickets);

  // The vendor reachable: sent at once, with the vendor's reference.
  env_.SetVar("TOVANI_API_BASE", fake_.Url("/vendor/"));
  fake_.Route("POST", "/vendor/api/suite/support-ticket", testing::TFakeReply(200, R"({"ok":true,"ticket_ref":"T-31"})"));
  r = Post("/api/tovani/provider-request", R"({"providerName":"Termii","contact":"0712345678"})");
  EXPECT_EQ(r.body, R"({"ok":true,"synced":true,"ticketRef":"T-31"})");
  // Only the ticket post reaches the fake, because fake_ is new for each test.
  ASSERT_EQ(fake_.Requests().size(), 1u);
  // The payload sent carries the same subject as the local ticket, with the channel defaulting to
  // SMS.
  EXPECT_EQ(TJson::parse(fake_.Last().body)["subject"], "[PROVIDER REQUEST] SMS: Termii");
  tickets = TJson::parse(testing::ReadFile(AppPath() / "data" / "tovani_tickets.json"));
  // The newest ticket, at index 0, is stored as synced with the vendor's reference.
  EXPECT_EQ(tickets[0]["synced"], true);
  EXPECT_EQ(tickets[0]["ticketRef"], "T-31");
}

}  // namespace
}  // namespace tovani
