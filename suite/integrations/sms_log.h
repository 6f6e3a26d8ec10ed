// The SMS log (tovani_sms_log.json): the outcome of every mSpace and modem
// send, newest first, the 50 newest kept. Written by
// TTovaniManager::AppendSmsLog under the manager lock.
#pragma once

#include <cstddef>
#include <ctime>

#include "base/json.h"
#include "suite/integrations/integration_call.h"

namespace tovani {

inline constexpr const char* kSmsLogFile = "tovani_sms_log.json";
inline constexpr size_t kSmsLogCap = 50;

// One log line: createdAt (local time at `now`), channel, recipients,
// status, summary, in that order.
TJson SmsLogLine(std::time_t now, const TSmsLogEntry& entry);

}  // namespace tovani
