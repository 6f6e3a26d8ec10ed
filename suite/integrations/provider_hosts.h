// The public API hosts of the messaging and payment providers, and the one
// switch that sends all of them elsewhere: TOVANI_PROVIDER_BASE. When it
// names a base URL, a call to https://api.twilio.com/x goes to
// <base>/api.twilio.com/x instead, so one local server can stand in for
// every provider and still tell them (and their sandbox hosts) apart.
#pragma once

#include <string>

#include "platform/env.h"
#include "suite/integrations/integration_call.h"

namespace tovani {

inline constexpr const char* kAfricasTalkingLive = "https://api.africastalking.com";
inline constexpr const char* kAfricasTalkingSandbox = "https://api.sandbox.africastalking.com";
inline constexpr const char* kTwilioApi = "https://api.twilio.com";
inline constexpr const char* kVonageApi = "https://rest.nexmo.com";
inline constexpr const char* kClickSendApi = "https://rest.clicksend.com";
inline constexpr const char* kResendApi = "https://api.resend.com";
inline constexpr const char* kSendGridApi = "https://api.sendgrid.com";
inline constexpr const char* kBrevoApi = "https://api.brevo.com";
inline constexpr const char* kMailgunApi = "https://api.mailgun.net";
inline constexpr const char* kPostmarkApi = "https://api.postmarkapp.com";
inline constexpr const char* kMetaGraphApi = "https://graph.facebook.com";
inline constexpr const char* kPaystackApi = "https://api.paystack.co";
inline constexpr const char* kPaypalLive = "https://api-m.paypal.com";
inline constexpr const char* kPaypalSandbox = "https://api-m.sandbox.paypal.com";

// `origin` + `path`, or, with TOVANI_PROVIDER_BASE set, that base (one
// trailing "/" dropped) + "/" + the origin's host + `path`.
std::string ProviderUrl(TEnv& env, const std::string& origin, const std::string& path);

// Sends one provider request through the suite's outbound HTTP (16 s
// limit), given up at once when the engine is closing (ctx.cancel).
THttpReply SendProviderCall(const TIntegrationContext& ctx, const THttpCall& call);

}  // namespace tovani
