#include "suite/access/pin_attempts.h"

#include <algorithm>

#include "base/text.h"

namespace tovani {

void TPinAttempts::Expire(const std::string& key, std::time_t now) {
  auto it = records_.find(key);
  if (it == records_.end()) return;
  TRecord& record = it->second;
  // A clock set back must not stretch a lock beyond its length from now.
  record.locked_until = std::min(record.locked_until, now + kLockSeconds);
  if (record.locked_until <= now) record.locked_until = 0;
  std::erase_if(record.failures, [now](std::time_t t) { return now - t >= kWindowSeconds; });
  if (record.failures.empty() && record.locked_until == 0) records_.erase(it);
}

std::time_t TPinAttempts::LockedFor(const std::string& user_id, std::time_t now) {
  const std::string key = AsciiLower(Trim(user_id));
  Expire(key, now);
  auto it = records_.find(key);
  return it == records_.end() ? 0 : it->second.locked_until == 0 ? 0 : it->second.locked_until - now;
}

void TPinAttempts::RecordFailure(const std::string& user_id, std::time_t now) {
  const std::string key = AsciiLower(Trim(user_id));
  Expire(key, now);
  TRecord& record = records_[key];
  record.failures.push_back(now);
  if (static_cast<int>(record.failures.size()) >= kMaxFailures) record.locked_until = now + kLockSeconds;
}

void TPinAttempts::Reset(const std::string& user_id) { records_.erase(AsciiLower(Trim(user_id))); }

long long TPinAttempts::MinutesLeft(std::time_t seconds) {
  return std::max<long long>(1, (static_cast<long long>(seconds) + 59) / 60);
}

std::string TPinAttempts::LockedMessage(std::time_t seconds) {
  const long long minutes = MinutesLeft(seconds);
  return "Too many wrong PINs. Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
}

}  // namespace tovani
