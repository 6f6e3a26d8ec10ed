/*
 * Counts wrong PINs per account id (trimmed, lower case) and trimmed address, and turns the fifth
 * failure within the window into a lock that doubles with each remembered earlier lock. Every call
 * on one key runs Expire first, so old failures, ended locks and day-old lock history are dropped
 * before deciding, and an empty record is erased.
 */
#include "suite/access/pin_attempts.h"

#include <algorithm>

#include "base/text.h"

namespace tovani {

TPinAttempts::TKey TPinAttempts::KeyOf(const std::string& user_id, const std::string& address) {
  return {AsciiLower(Trim(user_id)), Trim(address)};
}

void TPinAttempts::Expire(const TKey& key, std::time_t now) {
  auto it = records_.find(key);
  if (it == records_.end()) return;
  TRecord& record = it->second;
  // A clock set back must not stretch a lock beyond its longest from now.
  record.locked_until = std::min(record.locked_until, now + kLongestLockSeconds);
  if (record.locked_until <= now) record.locked_until = 0;
  std::erase_if(record.failures, [now](std::time_t t) { return now - t >= kWindowSeconds; });
  // The lock count is cleared only once no lock is running and a full day has passed since the
  // last lock ended, so the next lock starts again at 15 minutes.
  if (record.locked_until == 0 && now - record.last_lock_end >= kMemorySeconds) record.locks = 0;
  if (record.failures.empty() && record.locked_until == 0 && record.locks == 0) records_.erase(it);
}

std::time_t TPinAttempts::LockedFor(const std::string& user_id, const std::string& address, std::time_t now) {
  const TKey key = KeyOf(user_id, address);
  Expire(key, now);
  auto it = records_.find(key);
  return it == records_.end() || it->second.locked_until == 0 ? 0 : it->second.locked_until - now;
}

void TPinAttempts::RecordFailure(const std::string& user_id, const std::string& address, std::time_t now) {
  const TKey key = KeyOf(user_id, address);
  Expire(key, now);
  TRecord& record = records_[key];
  record.failures.push_back(now);
  if (static_cast<int>(record.failures.size()) < kMaxFailures) return;
  std::time_t length = kLockSeconds;
  // Worked lengths: locks 0 gives 900 s, 1 gives 1800 s, 2 gives 3600 s; at 7 the loop reaches
  // 115200 s and stops, and the min below caps it at 86400 s.
  for (int i = 0; i < record.locks && length < kLongestLockSeconds; ++i) length *= 2;
  length = std::min(length, kLongestLockSeconds);
  record.locked_until = now + length;
  record.last_lock_end = record.locked_until;
  record.locks += 1;
  // Clearing the failures means the next lock needs five new wrong PINs.
  record.failures.clear();
}

void TPinAttempts::Reset(const std::string& user_id, const std::string& address) {
  records_.erase(KeyOf(user_id, address));
}

void TPinAttempts::ResetAccount(const std::string& user_id) {
  const std::string id = AsciiLower(Trim(user_id));
  std::erase_if(records_, [&id](const auto& entry) { return entry.first.first == id; });
}

long long TPinAttempts::MinutesLeft(std::time_t seconds) {
  // Example: 61 seconds gives 2 minutes; 0 seconds still gives 1.
  return std::max<long long>(1, (static_cast<long long>(seconds) + 59) / 60);
}

std::string TPinAttempts::LockedMessage(std::time_t seconds) {
  const long long minutes = MinutesLeft(seconds);
  return "Too many wrong PINs. Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
}

}  // namespace tovani
