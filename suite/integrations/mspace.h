// The mSpace Bulk SMS v2 gateway: the request in its three methods (GET,
// POST_XML, POST_JSON) and how its answer is judged and logged.
#pragma once

#include <string>

#include "base/json.h"
#include "suite/integrations/integration_call.h"

namespace tovani {

// Sends `message` to `recipient` (one number or several, comma-separated)
// through mSpace. The api key, user name, sender id and method come from
// the request when it holds them as non-blank strings, else from the
// settings. Answers 422 without those three, 502 when mSpace refused or
// did not answer, else 200 with the count of recipients mSpace accepted
// (status 111); every send that reached the wire asks for a log line.
TSendOutcome SendViaMspace(const TIntegrationContext& ctx, const TJson& request, const TJson& settings,
                           const std::string& recipient, const std::string& message);

// The recipient text as it goes into the GET form's path: digits, letters,
// "+", "," and "-._~" stay as they are; anything else is percent-encoded,
// so the text cannot add path segments or a query of its own.
std::string MspacePathRecipient(const std::string& recipient);

}  // namespace tovani
