// Remote copies against a fake vendor service: the upload from a run and
// its failures, status and delete passed through, and a remote restore
// with every refusal of a local one.
#include <gtest/gtest.h>

#include "suite/backup/backup_envelope.h"
#include "suite/backup/backup_fixture.h"
#include "suite/backup/cloud_backup.h"
#include "suite/tovani_manager.h"
#include "support/fake_http_server.h"

namespace tovani::testing {
namespace {

// The path under the fake server that the cloud base "/vault/" leads to; routes add /upload,
// /status, /delete/<id> and /download/<id>.
constexpr const char* kBase = "/vault/api/suite/tovani-gas-water/cloud-backup";

class CloudBackupTest : public TBackupEngineTest {
 protected:
  // The cloud base is set before any test starts the server. Later tests change it after the start
  // and it takes effect, so the variable is read at each use.
  CloudBackupTest() { env_.SetVar("TOVANI_CLOUD_BACKUP_BASE", fake_.Url("/vault/")); }

  std::string MachineId() { return api_->Suite().MachineId(); }

  TFakeHttpServer fake_;
};

TEST_F(CloudBackupTest, UploadGoesWithTheRunAndItsFailuresOnlyWarn) {
  // This base points at an unused port; remote copies are expected to ignore it and go only to the
  // cloud base.
  env_.SetVar("TOVANI_API_BASE", "http://127.0.0.1:9/elsewhere");  // not used by remote copies
  env_.SetVar("COMPUTERNAME", "COUNTER-1");
  StartServer();
  MakeDepot();
  fake_.Route("POST", std::string(kBase) + "/upload", TFakeReply(200, R"({"ok":true,"backup_id":"b-1"})"));
  const TJson run = RunBackup({{"passphrase", kPassword}, {"cloudEmail", " Owner@Depot.KE "}, {"uploadToCloud", true}});
  EXPECT_EQ(run["status"], "ok");
  EXPECT_EQ(run["cloudSaved"], true);
  EXPECT_EQ(run["message"], "Backup saved safely to Device & Remote Cloud (" + run["fileName"].get<std::string>() + ").");
  const TRecordedRequest sent = fake_.Last();
  const TJson body = TJson::parse(sent.body);
  EXPECT_EQ(body["email"], "owner@depot.ke");
  EXPECT_EQ(body["machine_id"], MachineId());
  // The proof is derived from the application name, the e-mail and the password, and replaces the
  // password itself in the request.
  EXPECT_EQ(body["vault_proof"], VaultProof("tovani-gas-water", "owner@depot.ke", kPassword));
  EXPECT_EQ(body["filename"], run["fileName"]);
  EXPECT_EQ(body["device_name"], "COUNTER-1");
  EXPECT_EQ(body["app_version"], "1.2.0");
  EXPECT_EQ(Base64Decode(body["backup_base64"].get<std::string>()).value(),
            ReadFile(run["localPath"].get<std::string>()));
  EXPECT_EQ(sent.body.find(kPassword), std::string::npos) << "the password never leaves the engine";
  // The stamp of this first successful upload; the failed uploads below leave it as it is.
  EXPECT_EQ(Config()["lastCloudBackupAt"], "2025-03-07 14:05:09");
  EXPECT_EQ(Config()["cloudEmail"], "owner@depot.ke");

  // note is the expected cloudError: the service's own error trimmed, or a generic text with the
  // HTTP code.
  struct TCase {
    const char* what;
    TFakeReply reply;
    std::string note;
  } cases[] = {
      {"refused with a reason", TFakeReply(200, R"({"ok":false,"error":" Vault is full "})"), "Vault is full"},
      {"refused without one", TFakeReply(200, R"({"ok":false})"), "Remote Cloud upload did not complete (code 200)."},
      {"an error status", TFakeReply(507, "Insufficient Storage", "text/plain"),
       "Remote Cloud upload did not complete (code 507)."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.Route("POST", std::string(kBase) + "/upload", c.reply);
    // A new second for each case, so each run gets its own file name.
    now_ += 1;
    // The e-mail now comes from the saved settings.
    const TJson warned = RunBackup({{"uploadToCloud", true}});
    EXPECT_EQ(warned["status"], "warning");
    EXPECT_EQ(warned["cloudSaved"], false);
    EXPECT_EQ(warned["cloudError"], c.note);
    EXPECT_EQ(warned["message"], "Backup saved safely on this device (" + warned["fileName"].get<std::string>() +
                                     "). Remote Cloud note: " + c.note);
  }

  // Unreachable: the configured remote copies are on, so the run tries.
  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"remoteCloudEnabled", true}}).status, 200);
  // FreePort gives a port nobody listens on, so the connection fails. With remote copies enabled
  // in the settings, the run tries without an uploadToCloud flag.
  env_.SetVar("TOVANI_CLOUD_BACKUP_BASE", "http://127.0.0.1:" + std::to_string(FreePort()));
  now_ += 1;
  const TJson offline = RunBackup(TJson::object());
  EXPECT_EQ(offline["cloudError"],
            "Could not connect to Remote Cloud right now. Your backup is still saved safely on this device.");
  EXPECT_EQ(offline["status"], "warning");
  EXPECT_EQ(Config()["lastCloudBackupAt"], "2025-03-07 14:05:09");
}

TEST_F(CloudBackupTest, StatusAndDeleteArePassedOnUnchanged) {
  StartServer();
  fake_.Route("POST", std::string(kBase) + "/status", TFakeReply(200, R"({"ok":true,"backups":[{"id":"b-1"}]})"));
  fake_.Route("POST", std::string(kBase) + "/delete/b-1", TFakeReply(403, R"({"ok":false,"error":"Not yours"})"));

  // No e-mail anywhere: the machine id stands in, and a short password
  // sends no proof.
  THttpResult status = PostJson("/api/tovani/backup/cloud/status", {{"passphrase", "abc"}});
  // The service's answer is passed through byte for byte.
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body, R"({"ok":true,"backups":[{"id":"b-1"}]})");
  // Neither an e-mail nor a stored password exists, so the machine id goes along with an empty
  // e-mail, and no proof is sent for "abc".
  EXPECT_EQ(TJson::parse(fake_.Last().body), TJson({{"email", ""}, {"machine_id", MachineId()}}));

  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"passphrase", kPassword}}).status, 200);
  PostJson("/api/tovani/backup/cloud/status", TJson::object());
  // Once a password is stored, the proof uses the machine id in place of the e-mail.
  EXPECT_EQ(TJson::parse(fake_.Last().body)["vault_proof"], VaultProof("tovani-gas-water", MachineId(), kPassword));

  // The id is trimmed and the e-mail lower-cased; the service's 403 and body come back unchanged.
  THttpResult deleted = PostJson("/api/tovani/backup/cloud/delete", {{"backupId", " b-1 "}, {"cloudEmail", "A@B.C"}});
  EXPECT_EQ(deleted.status, 403);
  EXPECT_EQ(deleted.body, R"({"ok":false,"error":"Not yours"})");
  EXPECT_EQ(TJson::parse(fake_.Last().body)["email"], "a@b.c");
  // A blank id is refused locally with 422.
  THttpResult no_id = PostJson("/api/tovani/backup/cloud/delete", {{"backupId", " "}});
  EXPECT_EQ(no_id.status, 422);
  EXPECT_EQ(ErrorOf(no_id), "Missing backup ID.");

  env_.SetVar("TOVANI_CLOUD_BACKUP_BASE", "http://127.0.0.1:" + std::to_string(FreePort()));
  THttpResult offline = PostJson("/api/tovani/backup/cloud/status", TJson::object());
  // When offline, status and delete both give 503, but with different texts.
  EXPECT_EQ(offline.status, 503);
  EXPECT_EQ(ErrorOf(offline), "Could not connect to Remote Cloud right now. Check your internet connection.");
  offline = PostJson("/api/tovani/backup/cloud/delete", {{"backupId", "b-1"}});
  EXPECT_EQ(offline.status, 503);
  EXPECT_EQ(ErrorOf(offline), "Could not connect to Remote Cloud right now.");
}

TEST_F(CloudBackupTest, RemoteRestoreRunsEveryCheckOfALocalOne) {
  StartServer();
  const int item = MakeDepot();
  const TJson run = RunBackup();
  const std::string sealed = ReadFile(run["localPath"].get<std::string>());
  // A sale after the backup, so a restore that succeeds removes it.
  ASSERT_EQ(Sale(item, "AFTER-BACKUP").status, 200);
  // Every refusal below must leave the database's rows exactly as they are here.
  const auto before = AllRows(DbPath());
  const std::string download = std::string(kBase) + "/download/b-1";
  // Serves doc as a 200 answer for the download route.
  auto answer = [&](const TJson& doc) { fake_.Route("POST", download, TFakeReply(200, doc.dump())); };

  // script sets the fake's reply before the request. A body_or_error starting with '{' is compared
  // with the whole body, otherwise with the error text.
  struct TCase {
    const char* what;
    std::function<void()> script;
    TJson body;
    int status;
    std::string body_or_error;
  } cases[] = {
      {"no id", [] {}, {{"backupId", ""}}, 422, "Select a Remote Cloud backup to restore."},
      {"short password", [] {}, {{"backupId", "b-1"}, {"passphrase", "abc"}}, 422,
       "Enter your Backup Password (at least 4 characters) to unlock and restore this cloud backup."},
      {"the service refuses", [&] { fake_.Route("POST", download, TFakeReply(404, R"({"ok":false,"error":"Gone"})")); },
       {{"backupId", "b-1"}, {"passphrase", kPassword}}, 404, R"({"ok":false,"error":"Gone"})"},
      {"not an object", [&] { fake_.Route("POST", download, TFakeReply(200, "[1]")); },
       {{"backupId", "b-1"}, {"passphrase", kPassword}}, 502, "Could not read Remote Cloud backup."},
      {"no copy in the answer", [&] { answer({{"ok", true}}); }, {{"backupId", "b-1"}, {"passphrase", kPassword}}, 404,
       "Remote Cloud backup copy was empty."},
      {"sealed with another password",
       [&] { answer({{"backup_base64", Base64Encode(SealBackup(R"({ "magic" : "TOVANI_BACKUP_ARCHIVE_V1" })", "another-password"))}}); },
       {{"backupId", "b-1"}, {"passphrase", kPassword}}, 403, kWrongPassword},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.script();
    THttpResult r = PostJson("/api/tovani/backup/cloud/restore", c.body);
    EXPECT_EQ(r.status, c.status);
    if (c.body_or_error.front() == '{') EXPECT_EQ(r.body, c.body_or_error);
    else EXPECT_EQ(ErrorOf(r), c.body_or_error);
    EXPECT_EQ(AllRows(DbPath()), before);
  }
  // The first two cases never reach the service, so the last request comes from the wrong-password
  // case; it asks for JSON and sends the proof, never the password.
  TJson request = TJson::parse(fake_.Last().body);
  EXPECT_EQ(request["as_json"], true);
  EXPECT_EQ(request["vault_proof"], VaultProof("tovani-gas-water", MachineId(), kPassword));

  answer({{"backup_base64", Base64Encode(sealed)}});
  // With no password in the body, the restore is expected to succeed, so the stored one is used.
  THttpResult restored = PostJson("/api/tovani/backup/cloud/restore", {{"backupId", "b-1"}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  // The restored state no longer has the sale made after the backup.
  EXPECT_EQ(Get("/api/state").body.find("AFTER-BACKUP"), std::string::npos);

  env_.SetVar("TOVANI_CLOUD_BACKUP_BASE", "http://127.0.0.1:" + std::to_string(FreePort()));
  THttpResult offline = PostJson("/api/tovani/backup/cloud/restore", {{"backupId", "b-1"}});
  EXPECT_EQ(offline.status, 503);
  EXPECT_EQ(ErrorOf(offline), "Could not download backup from Remote Cloud. Check your internet connection.");
}

}  // namespace
}  // namespace tovani::testing
