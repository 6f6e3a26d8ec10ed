// The engine log as a support call reads it: the start and stop, a failed
// background check, a write refused after the database file went, and not
// one of the depot's secrets after a run that used them all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine_fixture.h"
#include "suite/tovani_manager.h"

namespace tovani::testing {
namespace {

// The fixture adds two things to the server fixture: the path where the engine writes its log, and
// a loopback port that no test listens on.
class EngineLogTest : public TEngineServerTest {
 protected:
  std::filesystem::path LogFile() const { return AppPath() / "data" / "logs" / "engine.log"; }
  // A loopback address where nothing answers.
  std::string DeadUrl() const { return "http://127.0.0.1:" + std::to_string(dead_port_); }
  int dead_port_ = FreePort();
};

TEST_F(EngineLogTest, SaysWhatSupportNeedsAndIsTheOwnersAlone) {
  // This is put into env_ before StartServer creates the server, so the server thread is made with
  // the dead address already set.
  env_.SetVar("TOVANI_API_BASE", DeadUrl());
  StartServer();
  api_->Suite().RunBackgroundCheck();
  // Removing the database file while the server runs makes the next depot write fail with 503. It
  // also produces the "write refused" and "Depot database missing" lines checked below.
  std::filesystem::remove(DbPath());
  EXPECT_EQ(Post("/api/rider", R"({"full_name":"Kamau"})").status, 503);
  // Releasing the server before the log is read is what puts "engine: stopped" into the file.
  api_.reset();

  const std::string log = ReadFile(LogFile());
  for (const char* line : {"engine: starting version ", "update check: the vendor service did not answer (127.0.0.1)",
                           "database: write refused (POST /api/rider): The depot database file ",
                           "notice: error: Depot database missing: ", "engine: stopped"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  struct stat st {};
  ASSERT_EQ(stat(LogFile().c_str(), &st), 0);
  // Only the permission bits are compared: the owner may read and write, and nobody else has any
  // access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(EngineLogTest, HoldsNoSecretAfterARunThatUsedThemAll) {
  env_.SetVar("TOVANI_API_BASE", DeadUrl());
  env_.SetVar("TOVANI_MSPACE_URL", DeadUrl() + "/sms");
  env_.SetVar("TOVANI_CLOUD_BACKUP_BASE", DeadUrl());
  StartServer();
  // Every value posted below as a key, passphrase or PIN is listed here, and none of them may
  // appear anywhere in the log.
  const std::string secrets[] = {"sk_live_Q81payZ", "PPcl1entS3cret", "MSPkey4412Z", "SYNCpass9931",
                                 "BackupPass5521", "WrongPass0001", "730915"};
  EXPECT_EQ(Post("/api/tovani/integrations",
                 R"({"paystackSecretKey":"sk_live_Q81payZ","paypalClientSecret":"PPcl1entS3cret",
                     "mspaceApiKey":"MSPkey4412Z","mspaceUsername":"depot","syncRoomCode":"ROOM1",
                     "syncPasskey":"SYNCpass9931","cloudSyncEnabled":true})")
                .status,
            200);
  EXPECT_EQ(Post("/api/tovani/backup/config", R"({"enabled":true,"passphrase":"BackupPass5521"})").status, 200);
  // The answers to these calls are ignored. The wrong passphrase and the missing file only need to
  // leave "restore: refused" in the log.
  Post("/api/tovani/backup/run-now", R"({"passphrase":"BackupPass5521"})");
  Post("/api/tovani/backup/restore", R"({"passphrase":"WrongPass0001","filePath":"/nowhere/x.tgbk"})");
  Post("/api/tovani/rbac/login", R"({"pin":"730915"})");
  Post("/api/tovani/sms/send", R"({"to":"0712345678","message":"Your gas is ready"})");
  Post("/api/tovani/sync/cloud-now", R"({"roomCode":"ROOM1","passkey":"SYNCpass9931"})");
  api_->Suite().RunBackgroundCheck();
  api_.reset();

  const std::string log = ReadFile(LogFile());
  EXPECT_NE(log.find("restore: refused"), std::string::npos) << log;
  for (const std::string& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

}  // namespace
}  // namespace tovani::testing
