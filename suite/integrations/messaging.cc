/*
 * Routes the two send requests. HandleSmsSend chooses between the GSM modem and SendViaMspace.
 * HandleMessagingSend resolves a kChannels row and a provider row from FindProvider, then checks
 * the stored configuration against them. The row's builder then fills an HTTP call, and the reply
 * becomes the row's success or failure answer. Settings arrive already loaded and are only read.
 */
#include "suite/integrations/messaging.h"

#include <sstream>

#include "base/text.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/messaging_providers.h"
#include "suite/integrations/modem_sms.h"
#include "suite/integrations/mspace.h"
#include "suite/integrations/provider_hosts.h"

namespace tovani {
namespace {

// One row per channel: which settings members hold the provider name and its configuration, the
// fallback provider, and the two answers given outside the provider table.
struct TChannelSpec {
  const char* channel;
  const char* provider_key;  // the settings member naming the channel's provider
  const char* config_key;    // the settings member holding its configuration
  const char* default_provider;
  const char* no_config_error;
  const char* unsupported_error;
};

constexpr TChannelSpec kChannels[] = {
    {"sms", "smsProvider", "smsProviderConfig", "mspace",
     R"({"ok":false,"error":"Save your SMS provider credentials first."})",
     R"({"ok":false,"error":"Unsupported SMS provider."})"},
    {"email", "emailProvider", "emailProviderConfig", "resend",
     R"({"ok":false,"error":"Save your Email provider settings first."})",
     R"({"ok":false,"error":"Choose Resend, SendGrid, Brevo, Mailgun, or Postmark."})"},
    {"whatsapp", "waProvider", "waProviderConfig", "direct_wa",
     R"({"ok":false,"error":"Save your WhatsApp Business settings first."})",
     R"({"ok":false,"error":"Unsupported WhatsApp provider."})"},
};

// The trimmed, lower-cased member, or `def` when it is blank.
std::string Choice(const TJson& obj, const char* key, const std::string& def) {
  // Case and outer blanks are ignored on both sides, so a request channel " SMS " gives "sms", and
  // a blank one gives the lowered default.
  std::string v = AsciiLower(TrimmedText(obj, key));
  return v.empty() ? AsciiLower(Trim(def)) : v;
}

// Splits the space-separated list by stream extraction, so "accountSid authToken fromNumber" means
// three checks, and an empty list passes. A member that is absent, not a string or all blanks
// counts as missing.
bool AllPresent(const TJson& config, const char* keys) {
  std::istringstream names(keys);
  std::string name;
  while (names >> name)
    if (TrimmedText(config, name.c_str()).empty()) return false;
  return true;
}

TSendOutcome Answer(int status, std::string body) { return TSendOutcome{{status, std::move(body)}, std::nullopt}; }

}  // namespace

TSendOutcome HandleSmsSend(const TIntegrationContext& ctx, const TJson& request, const TJson& settings) {
  auto single = request.find("recipient");
  // A string recipient member wins even when blank, so {"recipient":"","recipients":"x"} ends in
  // 422. The recipients member is read only when recipient is absent or not a string.
  const std::string recipient = single != request.end() && single->is_string() ? TrimmedText(request, "recipient")
                                                                                : TrimmedText(request, "recipients");
  const std::string message = TrimmedText(request, "message");
  if (recipient.empty() || message.empty())
    return Answer(422,
                  R"({"ok":false,"error":"Recipient phone number(s) and SMS message text are required."})");
  const std::string channel =
      Choice(request, "channel", SettingText(settings, "defaultSmsChannel", "mspace"));
  // Only an exact "modem" after lowering uses the modem; any other value, unknown ones included,
  // goes through SendViaMspace.
  if (channel == "modem") return SendViaModem(settings, recipient, message);
  return SendViaMspace(ctx, request, settings, recipient, message);
}

TSendOutcome HandleMessagingSend(const TIntegrationContext& ctx, const TJson& request, const TJson& settings) {
  const std::string channel = Choice(request, "channel", "sms");
  const std::string recipient = TrimmedText(request, "recipient");
  std::string subject = TrimmedText(request, "subject");
  if (subject.empty()) subject = ctx.display_name + " Notification";
  const std::string message = TrimmedText(request, "message");
  if (recipient.empty() || message.empty())
    return Answer(422, R"({"ok":false,"error":"Enter recipient and message first."})");

  const TChannelSpec* ch = nullptr;
  for (const TChannelSpec& c : kChannels)
    if (channel == c.channel) ch = &c;
  if (!ch) return Answer(422, R"({"ok":false,"error":"Unknown messaging channel."})");
  const std::string provider =
      Choice(request, "provider", SettingText(settings, ch->provider_key, ch->default_provider));
  // The sms/mspace pair has no row in the provider table, so it is routed here before
  // FindProvider.
  if (channel == "sms" && provider == "mspace") return SendViaMspace(ctx, request, settings, recipient, message);
  const TProviderSpec* spec = FindProvider(channel, provider);
  // A row without a builder answers success before any configuration is read, so that provider
  // needs nothing stored.
  if (spec && !spec->build) return Answer(200, spec->success);

  auto config = settings.find(ch->config_key);
  // Missing configuration is checked first, so an unsupported provider with nothing saved gets
  // no_config_error.
  if (config == settings.end() || !config->is_object()) return Answer(422, ch->no_config_error);
  if (!spec) return Answer(422, ch->unsupported_error);
  if (!AllPresent(*config, spec->required)) return Answer(422, spec->missing_error);
  if (spec->then_required && !AllPresent(*config, spec->then_required)) return Answer(422, spec->then_error);

  THttpCall call;
  spec->build(ctx.env, TMessageInput{recipient, subject, message, ctx.display_name, *config}, call);
  const THttpReply reply = SendProviderCall(ctx, call);
  // Any 2xx or 3xx status counts as taken. Otherwise the 502 text carries the status, or 0 when
  // reply.ok is false; for example, a 401 gives "(code 401)".
  if (reply.ok && reply.status >= 200 && reply.status <= 399) return Answer(200, spec->success);
  return Answer(502, ReplaceAll(spec->failure, "%d", std::to_string(reply.ok ? reply.status : 0)));
}

}  // namespace tovani
