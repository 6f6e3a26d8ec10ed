// Wrong-PIN counting, so that a PIN of four digits cannot be guessed by a
// script on the network, while that script cannot lock the staff out
// either: failures are counted per account and client address. Five wrong
// PINs for one account from one address within 15 minutes stop that
// address's PIN checks for that account (sign-in and the Admin PIN of a
// save) for 15 minutes; each further lock within a day doubles, up to a
// day. The same account from another device is not affected.
// Kept in memory only: a restart forgets it. Times are Unix seconds from
// the engine's clock. Not thread-safe: the manager lock guards it.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tovani {

class TPinAttempts {
 public:
  static constexpr int kMaxFailures = 5;
  static constexpr std::time_t kWindowSeconds = 15 * 60;
  static constexpr std::time_t kLockSeconds = 15 * 60;
  static constexpr std::time_t kLongestLockSeconds = 24 * 60 * 60;
  // Locks are remembered this long after the last one ended, to grow.
  static constexpr std::time_t kMemorySeconds = 24 * 60 * 60;

  // Seconds until the lock of `user_id` from `address` ends; 0 when none.
  std::time_t LockedFor(const std::string& user_id, const std::string& address, std::time_t now);
  // Counts a wrong PIN; the fifth within the window starts a lock.
  void RecordFailure(const std::string& user_id, const std::string& address, std::time_t now);
  // A correct PIN from `address`: that address starts again.
  void Reset(const std::string& user_id, const std::string& address);
  // A new PIN set by an administrator: every address starts again.
  void ResetAccount(const std::string& user_id);

  // Whole minutes (at least 1) in `seconds` left, rounded up.
  static long long MinutesLeft(std::time_t seconds);
  // "Too many wrong PINs. Try again in N minutes." for `seconds` left.
  static std::string LockedMessage(std::time_t seconds);

 private:
  using TKey = std::pair<std::string, std::string>;  // account id in lower case, address
  struct TRecord {
    std::vector<std::time_t> failures;  // times of the wrong PINs still in the window
    std::time_t locked_until = 0;
    int locks = 0;                  // locks so far, for the next one's length
    std::time_t last_lock_end = 0;  // when the latest lock ended or ends
  };
  static TKey KeyOf(const std::string& user_id, const std::string& address);
  // Drops failures older than the window, a lock that has ended and a lock
  // history older than a day; forgets the record when nothing is left.
  void Expire(const TKey& key, std::time_t now);

  std::map<TKey, TRecord> records_;
};

}  // namespace tovani
