// The "modem" channel of POST /api/tovani/sms/send: one SMS per number of
// the comma-separated recipient text through the GSM modem.
#pragma once

#include <string>

#include "base/json.h"
#include "suite/integrations/integration_call.h"

namespace tovani {

// The settings member where the hardware scan stores the ports it found a
// modem on (an array of texts), replaced by every scan. The save route
// never writes it.
inline constexpr const char* kScannedModemPorts = "modemScanPorts";

// The port is the stored `modemPort`, and only when the last hardware scan
// found a modem on it: a request never names the port. Each
// comma-separated item is normalised to a Kenyan international number;
// items without digits are skipped but counted in the total. Answers 422
// without a stored port, 409 when the last scan did not find it (or there
// was none), 422 for a port that is not a serial device or when no
// message went; otherwise the counts, with a log line.
TSendOutcome SendViaModem(const TJson& settings, const std::string& recipient, const std::string& message);

}  // namespace tovani
