// Wrong-PIN limiting per account and client address: one device guessing
// cannot lock the account on another, and repeated locks grow.
#include <gtest/gtest.h>

#include "suite/access/pin_attempts.h"

namespace tovani {
namespace {

constexpr std::time_t kStart = 1'700'000'000;

// Five failures from `address` at `now`, one a second.
void FiveFailures(TPinAttempts& attempts, const std::string& address, std::time_t now) {
  for (int i = 0; i < TPinAttempts::kMaxFailures; ++i) attempts.RecordFailure("usr-admin", address, now + i);
}

TEST(PinAttemptsTest, AnotherAddressIsNotLocked) {
  TPinAttempts attempts;
  FiveFailures(attempts, "10.0.0.66", kStart);
  const std::time_t now = kStart + 5;
  EXPECT_GT(attempts.LockedFor("usr-admin", "10.0.0.66", now), 0);
  EXPECT_GT(attempts.LockedFor("USR-ADMIN ", "10.0.0.66", now), 0) << "the account id in any case";
  EXPECT_EQ(attempts.LockedFor("usr-admin", "10.0.0.2", now), 0) << "the owner's till is not affected";
  EXPECT_EQ(attempts.LockedFor("usr-cash", "10.0.0.66", now), 0) << "nor another account";
  // A correct PIN at the till leaves the guesser locked.
  attempts.Reset("usr-admin", "10.0.0.2");
  EXPECT_GT(attempts.LockedFor("usr-admin", "10.0.0.66", now), 0);
  // A new PIN set by an administrator lets every device in again.
  attempts.ResetAccount("usr-admin");
  EXPECT_EQ(attempts.LockedFor("usr-admin", "10.0.0.66", now), 0);
}

TEST(PinAttemptsTest, EachLockWithinADayIsTwiceTheLast) {
  struct TCase {
    std::time_t gap_after_lock;  // seconds from a lock's end to the next five failures
    std::time_t expected_lock;
  };
  const TCase kCases[] = {
      {0, 30 * 60},
      {60, 60 * 60},
      {3600, 120 * 60},
      {TPinAttempts::kMemorySeconds, 15 * 60},  // a quiet day forgets the earlier locks
  };
  TPinAttempts attempts;
  std::time_t now = kStart;
  FiveFailures(attempts, "10.0.0.66", now);
  now += TPinAttempts::kMaxFailures - 1;
  std::time_t lock = attempts.LockedFor("usr-admin", "10.0.0.66", now);
  ASSERT_EQ(lock, TPinAttempts::kLockSeconds);
  for (const TCase& c : kCases) {
    now += lock + c.gap_after_lock;
    ASSERT_EQ(attempts.LockedFor("usr-admin", "10.0.0.66", now), 0);
    FiveFailures(attempts, "10.0.0.66", now);
    now += TPinAttempts::kMaxFailures - 1;
    lock = attempts.LockedFor("usr-admin", "10.0.0.66", now);
    EXPECT_EQ(lock, c.expected_lock) << "after a gap of " << c.gap_after_lock;
  }
}

TEST(PinAttemptsTest, LocksStopAtADay) {
  TPinAttempts attempts;
  std::time_t now = kStart;
  for (int round = 0; round < 10; ++round) {
    FiveFailures(attempts, "10.0.0.66", now);
    now += TPinAttempts::kMaxFailures - 1;
    const std::time_t lock = attempts.LockedFor("usr-admin", "10.0.0.66", now);
    EXPECT_LE(lock, TPinAttempts::kLongestLockSeconds);
    now += lock;
  }
  EXPECT_EQ(attempts.LockedFor("usr-admin", "10.0.0.66", now), 0);
}

}  // namespace
}  // namespace tovani
