// The "modem" channel of POST /api/tovani/sms/send: one SMS per number of
// the comma-separated recipient text through the GSM modem.
#pragma once

#include <string>

#include "base/json.h"
#include "suite/integrations/integration_call.h"

namespace tovani {

// The port is the request's `modemPort`, else the stored one. Each
// comma-separated item is normalised to a Kenyan international number;
// items without digits are skipped but counted in the total. Answers 422
// without a port, with a port that is not a serial device, or when no
// message went; otherwise the counts, with a log line.
TSendOutcome SendViaModem(const TIntegrationContext& ctx, const TJson& request, const TJson& settings,
                          const std::string& recipient, const std::string& message);

}  // namespace tovani
