// The scheduler's tick against the engine's clock, which the test moves:
// due, not due, missed while the engine was stopped, never without a
// password, and a failed run not retried before its next due time.
#include <gtest/gtest.h>

#include "suite/backup/backup_fixture.h"
#include "suite/tovani_manager.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

size_t BackupCount(const fs::path& folder) {
  size_t n = 0;
  if (fs::exists(folder))
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) n += e.path().extension() == ".tvnbkp";
  return n;
}

TEST_F(TBackupEngineTest, TickRunsWhatIsDue) {
  struct TCase {
    const char* what;
    TJson config;
    bool runs;
  } cases[] = {
      {"not due yet", {{"enabled", true}, {"passphrase", "secret1"}, {"nextBackupEpoch", now_ + 1}}, false},
      {"due now", {{"enabled", true}, {"passphrase", "secret1"}, {"nextBackupEpoch", now_}}, true},
      {"missed while stopped", {{"enabled", true}, {"passphrase", "secret1"}, {"nextBackupEpoch", now_ - 3 * 86400}},
       true},
      {"never scheduled (a hand-edited file)", {{"enabled", true}, {"passphrase", "secret1"}, {"nextBackupEpoch", 0}},
       true},
      {"turned off", {{"enabled", false}, {"passphrase", "secret1"}, {"nextBackupEpoch", 0}}, false},
      {"password too short", {{"enabled", true}, {"passphrase", " abc "}, {"nextBackupEpoch", 0}}, false},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(AppPath() / "data");
    fs::remove_all(BackupsPath());
    c.config["interval"] = "6hours";
    WriteFile(DataPath("tovani_backup_config.json"), c.config.dump());
    StartServer();  // the first tick after a start catches up with a missed run
    api_->Suite().BackupTick();
    EXPECT_EQ(BackupCount(BackupsPath()), c.runs ? 1u : 0u);
    if (c.runs) {
      EXPECT_EQ(Config()["nextBackupEpoch"], now_ + 21600) << "counted from the tick, not from the missed time";
      EXPECT_EQ(Config()["lastBackupStatus"], "ok");
      EXPECT_EQ(env_.Notices().back().rfind("Tovani Gas: LPG & Water Scheduled Backup Saved|Backup saved safely", 0), 0u);
    }
    api_.reset();
  }
}

TEST_F(TBackupEngineTest, ScheduleFollowsTheClock) {
  StartServer();
  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"enabled", true}, {"passphrase", "secret1"}, {"interval", "hourly"}})
                .status,
            200);
  TTovaniManager& suite = api_->Suite();
  suite.BackupTick();
  EXPECT_EQ(BackupCount(BackupsPath()), 0u) << "saving the settings starts the hour from now";
  now_ += 3599;
  suite.BackupTick();
  EXPECT_EQ(BackupCount(BackupsPath()), 0u);
  now_ += 1;
  suite.BackupTick();
  EXPECT_EQ(BackupCount(BackupsPath()), 1u);
  suite.BackupTick();
  EXPECT_EQ(BackupCount(BackupsPath()), 1u) << "one run per due time";

  // A run that fails is recorded and not retried before the next due time.
  WriteFile(AppPath() / "a-file", "x");
  ASSERT_EQ(PostJson("/api/tovani/backup/config",
                     {{"localFolder", (AppPath() / "a-file" / "b").string()}, {"currentPassphrase", "secret1"}})
                .status,
            200);
  now_ += 3600;
  suite.BackupTick();
  EXPECT_EQ(Config()["lastBackupStatus"], "error");
  EXPECT_EQ(Config()["nextBackupEpoch"], now_ + 3600);
  const size_t notices = env_.Notices().size();
  suite.BackupTick();
  EXPECT_EQ(env_.Notices().size(), notices);
}

}  // namespace
}  // namespace tovani::testing
