/*
 * Holds the provider table and one request builder per provider. HandleMessagingSend finds a row
 * with FindProvider and checks the row's required keys against the stored configuration. It then
 * calls the row's build pointer, which fills a THttpCall through Post. Builders only assemble the
 * method, URL, headers and body; the sending happens elsewhere. Most JSON bodies are concatenated
 * by hand with Quoted escaping each value, and form bodies use PercentEncode.
 */
#include "suite/integrations/messaging_providers.h"

#include "base/digest.h"
#include "base/text.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/provider_hosts.h"
#include "suite/suite_text.h"

namespace tovani {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr const char* kJson = "application/json";

// Returns a whole header line whose credential is Base64Encode of "user:secret". For example,
// BuildMailgun passes the fixed user "api" with the stored apiKey.
std::string BasicAuth(const std::string& user, const std::string& secret) {
  return "Authorization: Basic " + Base64Encode(user + ":" + secret);
}

std::string Bearer(const std::string& token) { return "Authorization: Bearer " + token; }

// Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
// "\"" + std::string.
std::string Quoted(const std::string& s) { return std::string("\"").append(JsonEscape(s)).append("\""); }

// The configured name, or the app display name.
std::string FromName(const TMessageInput& in, const char* key) {
  // A blank or missing configured name falls back to display_name, so the sender name is empty
  // only when the display name is.
  std::string name = TrimmedText(in.config, key);
  return name.empty() ? in.display_name : name;
}

// Every builder goes through here, so all requests are POSTs asking for a JSON answer, whatever
// content type the body has.
void Post(THttpCall& call, std::string url, std::vector<std::string> headers, const char* type, std::string body) {
  call.method = "POST";
  call.url = std::move(url);
  call.headers = std::move(headers);
  call.content_type = type;
  call.accept = kJson;
  call.body = std::move(body);
}

void BuildAfricasTalking(TEnv& env, const TMessageInput& in, THttpCall& call) {
  const std::string user = TrimmedText(in.config, "username");
  const std::string sender = TrimmedText(in.config, "senderId");
  // A username of "sandbox" in any letter case selects the sandbox origin; every other username
  // selects the live one.
  const char* origin = AsciiLower(user) == "sandbox" ? kAfricasTalkingSandbox : kAfricasTalkingLive;
  std::string body = "username=" + PercentEncode(user) + "&to=" + PercentEncode(in.recipient) +
                     "&message=" + PercentEncode(in.message);
  // The from field is left out entirely when senderId is blank, rather than sent empty.
  if (!sender.empty()) body += "&from=" + PercentEncode(sender);
  Post(call, ProviderUrl(env, origin, "/version1/messaging"), {"apiKey: " + TrimmedText(in.config, "apiKey")},
       kForm, std::move(body));
}

// Twilio's Messages resource, for SMS and (with whatsapp: addresses) WhatsApp.
void TwilioMessage(TEnv& env, const TMessageInput& in, const std::string& to, const std::string& from,
                   THttpCall& call) {
  // The account sid is used twice: percent-encoded in the resource path, and as the Basic user
  // with authToken as the password.
  const std::string sid = TrimmedText(in.config, "accountSid");
  Post(call, ProviderUrl(env, kTwilioApi, "/2010-04-01/Accounts/" + PercentEncode(sid) + "/Messages.json"),
       {BasicAuth(sid, TrimmedText(in.config, "authToken"))}, kForm,
       "To=" + PercentEncode(to) + "&From=" + PercentEncode(from) + "&Body=" + PercentEncode(in.message));
}

void BuildTwilio(TEnv& env, const TMessageInput& in, THttpCall& call) {
  TwilioMessage(env, in, in.recipient, TrimmedText(in.config, "fromNumber"), call);
}

void BuildTwilioWhatsApp(TEnv& env, const TMessageInput& in, THttpCall& call) {
  std::string to = in.recipient;
  // A recipient already starting with "whatsapp:" passes unchanged; any other gets "whatsapp:+"
  // put before its DigitsOnly form.
  if (!StartsWith(to, "whatsapp:")) to = "whatsapp:+" + DigitsOnly(to);
  std::string from = TrimmedText(in.config, "fromNumber");
  // The stored from number only gets the prefix, without DigitsOnly, so "+15550001" becomes
  // "whatsapp:+15550001".
  if (!StartsWith(from, "whatsapp:")) from = "whatsapp:" + from;
  TwilioMessage(env, in, to, from, call);
}

void BuildVonage(TEnv& env, const TMessageInput& in, THttpCall& call) {
  // This body is a TJson written by WriteJsonSpaced, so escaping is left to the JSON library. The
  // credentials travel in the body, which is why no header is passed.
  TJson body{{"api_key", TrimmedText(in.config, "apiKey")},
             {"api_secret", TrimmedText(in.config, "apiSecret")},
             {"from", FromName(in, "senderId")},
             {"to", DigitsOnly(in.recipient)},
             {"text", in.message}};
  Post(call, ProviderUrl(env, kVonageApi, "/sms/json"), {}, kJson, WriteJsonSpaced(body));
}

void BuildClickSend(TEnv& env, const TMessageInput& in, THttpCall& call) {
  // Basic auth pairs username with apiKey. The source field is the fixed text "tovani", and the
  // recipient is sent as typed, not reduced to digits.
  Post(call, ProviderUrl(env, kClickSendApi, "/v3/sms/send"),
       {BasicAuth(TrimmedText(in.config, "username"), TrimmedText(in.config, "apiKey"))}, kJson,
       R"({"messages":[{"source":"tovani","body":)" + Quoted(in.message) + ",\"to\":" + Quoted(in.recipient) +
           "}]}");
}

void BuildResend(TEnv& env, const TMessageInput& in, THttpCall& call) {
  // From is one escaped string of the form "Name <email>", with the name taken from fromName or
  // display_name.
  Post(call, ProviderUrl(env, kResendApi, "/emails"), {Bearer(TrimmedText(in.config, "apiKey"))}, kJson,
       "{\"from\":" + Quoted(FromName(in, "fromName") + " <" + TrimmedText(in.config, "fromEmail") + ">") +
           ",\"to\":[" + Quoted(in.recipient) + "],\"subject\":" + Quoted(in.subject) +
           ",\"text\":" + Quoted(in.message) + "}");
}

void BuildSendGrid(TEnv& env, const TMessageInput& in, THttpCall& call) {
  // Sender email and name are separate fields here, and the message goes as a single text/plain
  // content item.
  Post(call, ProviderUrl(env, kSendGridApi, "/v3/mail/send"), {Bearer(TrimmedText(in.config, "apiKey"))}, kJson,
       R"({"personalizations":[{"to":[{"email":)" + Quoted(in.recipient) + "}]}],\"from\":{\"email\":" +
           Quoted(TrimmedText(in.config, "fromEmail")) + ",\"name\":" + Quoted(FromName(in, "fromName")) +
           "},\"subject\":" + Quoted(in.subject) + R"(,"content":[{"type":"text/plain","value":)" +
           Quoted(in.message) + "}]}");
}

void BuildBrevo(TEnv& env, const TMessageInput& in, THttpCall& call) {
  // The key travels in an api-key header, not an Authorization header.
  Post(call, ProviderUrl(env, kBrevoApi, "/v3/smtp/email"), {"api-key: " + TrimmedText(in.config, "apiKey")}, kJson,
       "{\"sender\":{\"email\":" + Quoted(TrimmedText(in.config, "fromEmail")) +
           ",\"name\":" + Quoted(FromName(in, "fromName")) + "},\"to\":[{\"email\":" + Quoted(in.recipient) +
           "}],\"subject\":" + Quoted(in.subject) + ",\"textContent\":" + Quoted(in.message) + "}");
}

void BuildMailgun(TEnv& env, const TMessageInput& in, THttpCall& call) {
  const std::string from = FromName(in, "fromName") + " <" + TrimmedText(in.config, "fromEmail") + ">";
  // The domain is percent-encoded into the path. Its row lists domain under then_required, so a
  // blank domain is refused with its own answer before this runs.
  Post(call, ProviderUrl(env, kMailgunApi, "/v3/" + PercentEncode(TrimmedText(in.config, "domain")) + "/messages"),
       {BasicAuth("api", TrimmedText(in.config, "apiKey"))}, kForm,
       "from=" + PercentEncode(from) + "&to=" + PercentEncode(in.recipient) + "&subject=" +
           PercentEncode(in.subject) + "&text=" + PercentEncode(in.message));
}

void BuildPostmark(TEnv& env, const TMessageInput& in, THttpCall& call) {
  // Only the bare fromEmail is sent; neither fromName nor display_name is used for this provider.
  Post(call, ProviderUrl(env, kPostmarkApi, "/email"),
       {"X-Postmark-Server-Token: " + TrimmedText(in.config, "apiKey")}, kJson,
       "{\"From\":" + Quoted(TrimmedText(in.config, "fromEmail")) + ",\"To\":" + Quoted(in.recipient) +
           ",\"Subject\":" + Quoted(in.subject) + ",\"TextBody\":" + Quoted(in.message) + "}");
}

void BuildMetaCloud(TEnv& env, const TMessageInput& in, THttpCall& call) {
  // The phone number id goes into the path, and the recipient is reduced to DigitsOnly with no
  // plus sign.
  Post(call,
       ProviderUrl(env, kMetaGraphApi,
                   "/v21.0/" + PercentEncode(TrimmedText(in.config, "phoneNumberId")) + "/messages"),
       {Bearer(TrimmedText(in.config, "accessToken"))}, kJson,
       R"({"messaging_product":"whatsapp","to":)" + Quoted(DigitsOnly(in.recipient)) +
           R"(,"type":"text","text":{"body":)" + Quoted(in.message) + "}}");
}

// The env is unused: the call goes to the stored instanceUrl as it stands instead of through
// ProviderUrl. The access token is sent both as a Bearer header and as the token body field.
void BuildUltraMsg(TEnv&, const TMessageInput& in, THttpCall& call) {
  const std::string token = TrimmedText(in.config, "accessToken");
  Post(call, TrimmedText(in.config, "instanceUrl"), {Bearer(token)}, kJson,
       "{\"token\":" + Quoted(token) + ",\"to\":" + Quoted(in.recipient) + ",\"body\":" + Quoted(in.message) + "}");
}

// Shared by all five e-mail rows; only the mailgun row adds a second check, for domain.
constexpr const char* kEmailKeys = "apiKey fromEmail";
constexpr const char* kEmailMissing =
    R"({"ok":false,"error":"Save your Email Service Key and From Email first."})";
constexpr const char* kEmailSent = R"({"ok":true,"message":"Email sent cleanly!"})";
// HandleMessagingSend replaces %d with the reply status, or with 0 when reply.ok is false.
constexpr const char* kEmailFailed =
    R"({"ok":false,"error":"Could not send email (code %d). Please check your email settings."})";
constexpr const char* kWaSent = R"({"ok":true,"message":"WhatsApp message sent!"})";
constexpr const char* kWaFailed =
    R"({"ok":false,"error":"Could not send WhatsApp message (code %d). Please check your settings."})";

// Each channel and provider pair appears once, so FindProvider's first match is the only one. The
// direct_wa row has no keys, no failure text and no builder, and HandleMessagingSend answers its
// success text before reading any configuration. The twilio and twilio_wa rows require the same
// keys but use different builders.
const TProviderSpec kProviders[] = {
    {"sms", "africastalking", "username apiKey",
     R"({"ok":false,"error":"Save your Africa's Talking Username & Secret Key first."})", nullptr, nullptr,
     R"({"ok":true,"message":"SMS sent via Africa's Talking!"})",
     R"({"ok":false,"error":"Could not send via Africa's Talking (code %d). Please check your settings."})",
     &BuildAfricasTalking},
    {"sms", "twilio", "accountSid authToken fromNumber",
     R"({"ok":false,"error":"Save your Twilio Account ID, Secret Key & From Number first."})", nullptr, nullptr,
     R"({"ok":true,"message":"SMS sent via Twilio!"})",
     R"({"ok":false,"error":"Could not send via Twilio (code %d). Please check your settings."})", &BuildTwilio},
    {"sms", "vonage", "apiKey apiSecret", R"({"ok":false,"error":"Save your Vonage Key & Secret first."})", nullptr,
     nullptr, R"({"ok":true,"message":"SMS sent via Vonage!"})",
     R"({"ok":false,"error":"Could not send via Vonage (code %d). Please check your settings."})", &BuildVonage},
    {"sms", "clicksend", "username apiKey",
     R"({"ok":false,"error":"Save your ClickSend Username & Secret Key first."})", nullptr, nullptr,
     R"({"ok":true,"message":"SMS sent via ClickSend!"})",
     R"({"ok":false,"error":"Could not send via ClickSend (code %d). Please check your settings."})",
     &BuildClickSend},
    {"email", "resend", kEmailKeys, kEmailMissing, nullptr, nullptr, kEmailSent, kEmailFailed, &BuildResend},
    {"email", "sendgrid", kEmailKeys, kEmailMissing, nullptr, nullptr, kEmailSent, kEmailFailed, &BuildSendGrid},
    {"email", "brevo", kEmailKeys, kEmailMissing, nullptr, nullptr, kEmailSent, kEmailFailed, &BuildBrevo},
    {"email", "mailgun", kEmailKeys, kEmailMissing, "domain", R"({"ok":false,"error":"Enter your Mailgun domain."})",
     kEmailSent, kEmailFailed, &BuildMailgun},
    {"email", "postmark", kEmailKeys, kEmailMissing, nullptr, nullptr, kEmailSent, kEmailFailed, &BuildPostmark},
    {"whatsapp", "direct_wa", "", nullptr, nullptr, nullptr,
     R"({"ok":true,"directWa":true,"message":"Opening WhatsApp directly."})", nullptr, nullptr},
    {"whatsapp", "meta_cloud", "phoneNumberId accessToken",
     R"({"ok":false,"error":"Save your Meta WhatsApp Phone Number ID & Access Key first."})", nullptr, nullptr,
     kWaSent, kWaFailed, &BuildMetaCloud},
    {"whatsapp", "twilio_wa", "accountSid authToken fromNumber",
     R"({"ok":false,"error":"Save Twilio WhatsApp credentials first."})", nullptr, nullptr, kWaSent, kWaFailed,
     &BuildTwilioWhatsApp},
    {"whatsapp", "ultramsg", "instanceUrl accessToken",
     R"({"ok":false,"error":"Save your WhatsApp Service Link & Access Key first."})", nullptr, nullptr, kWaSent,
     kWaFailed, &BuildUltraMsg},
};

}  // namespace

// A linear, case-sensitive comparison; HandleMessagingSend passes names already lowered by Choice.
// The sms/mspace pair has no row and yields nullptr, which is why it is routed before this call.
const TProviderSpec* FindProvider(const std::string& channel, const std::string& provider) {
  for (const TProviderSpec& spec : kProviders)
    if (channel == spec.channel && provider == spec.provider) return &spec;
  return nullptr;
}

}  // namespace tovani
