// The two send routes: a plain SMS (mSpace or the GSM modem) and a message
// on a chosen channel through one of the supported providers.
#pragma once

#include "base/json.h"
#include "suite/integrations/integration_call.h"

namespace tovani {

// POST /api/tovani/sms/send: `recipient` (else `recipients`) and `message`
// are required (422); the channel is the request's, else the stored
// default; "modem" goes through the GSM modem, anything else through mSpace.
TSendOutcome HandleSmsSend(const TIntegrationContext& ctx, const TJson& request, const TJson& settings);

// POST /api/tovani/messaging/send: `channel` ("sms" by default, "email",
// "whatsapp"), `provider` (else the stored one of the channel),
// `recipient`, `subject`, `message`. mSpace sends are logged; the other
// providers leave no record.
TSendOutcome HandleMessagingSend(const TIntegrationContext& ctx, const TJson& request, const TJson& settings);

}  // namespace tovani
