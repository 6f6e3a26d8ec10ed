// The SMS, e-mail and WhatsApp providers as one table: for each, the
// configuration keys it cannot do without, how its request is built, and
// the answers it gives. Adding a provider is one row and one builder.
#pragma once

#include <string>

#include "base/json.h"
#include "platform/env.h"

namespace tovani {

// What a provider's request is built from.
struct TMessageInput {
  std::string recipient;
  std::string subject;
  std::string message;
  std::string display_name;  // default sender and e-mail from-name
  const TJson& config;       // the channel's stored provider configuration
};

struct TProviderSpec {
  const char* channel;        // "sms", "email" or "whatsapp"
  const char* provider;       // the name settings and requests use
  const char* required;       // configuration keys that must not be blank, space-separated
  const char* missing_error;  // the answer (422) when one of them is blank
  const char* then_required;  // a second such check, or nullptr
  const char* then_error;
  const char* success;  // the answer when the provider took the message
  const char* failure;  // the answer (502) otherwise; %d becomes the HTTP status
  // Fills method, URL, headers, content type and body; nullptr for a
  // provider that needs no request (its success answer is given at once).
  void (*build)(TEnv& env, const TMessageInput& in, THttpCall& call);
};

// The row for `provider` on `channel`, or nullptr.
const TProviderSpec* FindProvider(const std::string& channel, const std::string& provider);

}  // namespace tovani
