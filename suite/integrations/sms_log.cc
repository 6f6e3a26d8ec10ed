/*
 * Builds SMS log lines and prepends each to the log file under the manager lock, keeping at most
 * kSmsLogCap.
 */
#include "suite/integrations/sms_log.h"

#include "base/clock.h"
#include "suite/data_files.h"
#include "suite/tovani_manager.h"

namespace tovani {

TJson SmsLogLine(std::time_t now, const TSmsLogEntry& entry) {
  TJson line = TJson::object();
  line["createdAt"] = LocalStamp(now);
  line["channel"] = entry.channel;
  line["recipients"] = entry.recipients;
  line["status"] = entry.status;
  line["summary"] = entry.summary;
  return line;
}

void TTovaniManager::AppendSmsLog(const TSmsLogEntry& entry) {
  // The stamp comes from env_.Now(), so it follows the environment's clock.
  TJson line = SmsLogLine(env_.Now(), entry);
  UpdateJsonFile(lock_, DataFilePath(Paths(), kSmsLogFile), TJsonKind::kArray,
                 [&](TJson& log) { PrependCapped(log, std::move(line), kSmsLogCap); });
}

}  // namespace tovani
