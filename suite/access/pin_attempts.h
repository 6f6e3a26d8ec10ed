// Wrong-PIN counting per account, so that a PIN of four digits cannot be
// guessed by a script on the network: 5 wrong PINs for one account within
// 15 minutes lock that account's PIN checks (sign-in and the Admin PIN of
// a save) for 15 minutes. Kept in memory only: a restart forgets it.
// Times are Unix seconds from the engine's clock. Not thread-safe: the
// manager lock guards it.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace tovani {

class TPinAttempts {
 public:
  static constexpr int kMaxFailures = 5;
  static constexpr std::time_t kWindowSeconds = 15 * 60;
  static constexpr std::time_t kLockSeconds = 15 * 60;

  // Seconds until the account's lock ends; 0 when it is not locked.
  std::time_t LockedFor(const std::string& user_id, std::time_t now);
  // Counts a wrong PIN; the fifth within the window starts the lock.
  void RecordFailure(const std::string& user_id, std::time_t now);
  // A correct PIN (or a new one set by an administrator): the account
  // starts again with no failures.
  void Reset(const std::string& user_id);

  // Whole minutes (at least 1) in `seconds` left, rounded up.
  static long long MinutesLeft(std::time_t seconds);
  // "Too many wrong PINs. Try again in N minutes." for `seconds` left.
  static std::string LockedMessage(std::time_t seconds);

 private:
  struct TRecord {
    std::vector<std::time_t> failures;  // times of the wrong PINs still in the window
    std::time_t locked_until = 0;
  };
  // Drops failures older than the window and a lock that has ended;
  // forgets the account when nothing is left.
  void Expire(const std::string& key, std::time_t now);

  std::map<std::string, TRecord> records_;  // by account id in lower case
};

}  // namespace tovani
