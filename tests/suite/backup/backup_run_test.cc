// The backup run's outcomes (saved, shared folder unreachable, local folder
// unwritable), rotation beside other applications' files, the download,
// the status document and the save of the settings.
#include <gtest/gtest.h>

#include <functional>

#include "base/clock.h"
#include "suite/backup/backup_envelope.h"
#include "suite/backup/backup_fixture.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

// The name a run gets at the fixture's starting clock; a test that moves now_ before its first run
// gets a different name, for example one ending 140510 one second later.
constexpr const char* kName = "tovani-gas-water_20250307_140509.tvnbkp";

// Plain file names of a folder, sorted so that comparisons with expected vectors do not depend on
// the directory's iteration order; std::filesystem throws if the folder does not exist.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The padded " abc " is expected to be refused, so surrounding spaces do not count toward the
// minimum of four characters; both endpoints answer 422 and leave the disk untouched.
TEST_F(TBackupEngineTest, ShortPasswordsAreRefusedBeforeAnythingIsRead) {
  StartServer();
  THttpResult run = PostJson("/api/tovani/backup/run-now", {{"passphrase", " abc "}});
  EXPECT_EQ(run.status, 422);
  EXPECT_EQ(ErrorOf(run), "Enter a backup password of at least 4 characters.");
  // The filePath "x" is never looked at: the error is about the password, not about a missing
  // file.
  THttpResult restore = Restore({{"passphrase", "abc"}, {"filePath", "x"}});
  EXPECT_EQ(restore.status, 422);
  EXPECT_EQ(ErrorOf(restore), "Enter your backup password to unlock and restore this backup.");
  EXPECT_TRUE(NamesIn(BackupsPath()).empty());
  // No settings file may appear, so a refusal saves nothing it was given.
  EXPECT_FALSE(fs::exists(DataPath("tovani_backup_config.json")));
}

TEST_F(TBackupEngineTest, RunRecordsItsOutcome) {
  StartServer();
  // Unwritable local folder: the run fails, and says so.
  WriteFile(AppPath() / "a-file", "x");
  // A folder under a regular file can never be created, which gives a dependable write failure
  // without touching permissions.
  const std::string blocked = (AppPath() / "a-file" / "backups").string();
  THttpResult failed = PostJson("/api/tovani/backup/run-now", {{"passphrase", kPassword}, {"localFolder", blocked}});
  EXPECT_EQ(failed.status, 500);
  const std::string why = "Could not create directory: " + blocked;
  // The same reason is reported three ways: in parentheses in the HTTP error, after a "Local
  // folder write failed: " prefix in the settings, and after a colon in the notice.
  EXPECT_EQ(ErrorOf(failed), "Could not save backup to " + blocked + " (" + why + ").");
  EXPECT_EQ(Config()["lastBackupStatus"], "error");
  EXPECT_EQ(Config()["lastBackupMessage"], "Local folder write failed: " + why);
  // Each notice is held as "title|body".
  EXPECT_EQ(env_.Notices().back(), "Tovani Gas: LPG & Water Backup Failed|Could not save backup to " + blocked + ": " + why);

  // Automatic backups on: a manual run moves the next one on too.
  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"enabled", true}, {"passphrase", kPassword}, {"interval", "hourly"}})
                .status,
            200);
  // Ten minutes pass after the settings are saved, so the next due time shows it is counted from
  // this run (now_ + 3600) and not from the save (which would be now_ - 600 + 3600).
  now_ += 600;
  // downloadBase64 asks for the sealed bytes in the answer; they must be exactly the bytes written
  // to localPath.
  const TJson run = RunBackup({{"downloadBase64", true}});
  const TJson c = Config();
  EXPECT_EQ(c["lastBackupStatus"], "ok");
  EXPECT_EQ(c["lastBackupAt"], LocalStamp(now_));
  EXPECT_EQ(c["lastBackupFile"], run["localPath"]);
  EXPECT_EQ(c["nextBackupEpoch"], now_ + 3600);
  EXPECT_EQ(Base64Decode(run["dataBase64"].get<std::string>()).value(), ReadFile(run["localPath"].get<std::string>()));
  EXPECT_EQ(env_.Notices().back(), "Tovani Gas: LPG & Water Backup Saved|" + run["message"].get<std::string>());
  // The notice is also written to the notifications file, and its first entry is expected to be of
  // kind backup.
  const TJson stored = TJson::parse(ReadFile(DataPath("tovani_notifications.json")));
  EXPECT_EQ(stored[0]["kind"], "backup");
}

TEST_F(TBackupEngineTest, SharedFolderCopiesAndRotationKeepsOtherApplicationsFiles) {
  StartServer();
  const fs::path share = dir_.Path() / "share";
  // One file without this application's prefix and one with another application's prefix; rotation
  // must neither count them nor delete them.
  const std::vector<std::string> others = {"notes.tvnbkp", "tovani-salon_20200101_000000.tvnbkp"};
  // Both folders are seeded alike: five older backups of this application and the two foreign
  // files.
  for (const fs::path& folder : {BackupsPath(), share}) {
    for (int day = 1; day <= 5; ++day)
      WriteFile(folder / ("tovani-gas-water_2025010" + std::to_string(day) + "_000000.tvnbkp"), "old");
    for (const std::string& other : others) WriteFile(folder / other, "theirs");
  }
  // The shared folder is the configured one: a folder given to run-now
  // serves that run only.
  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"keepCount", 3}, {"networkFolder", share.string()}}).status, 200);

  // The run names the configured shared folder itself, so its result matches what the saved
  // settings would give.
  const TJson run = RunBackup({{"passphrase", kPassword}, {"networkFolder", share.string()}});
  EXPECT_EQ(run["message"], std::string("Backup saved safely to Device & Your Drive folder (") + kName + ").");
  EXPECT_EQ(run["networkSaved"], true);
  EXPECT_EQ(run["networkPath"], (share / kName).string());
  EXPECT_EQ(ReadFile(share / kName), ReadFile(BackupsPath() / kName));
  // With keepCount 3, the five seeded backups and the new one make six of this application's
  // files; the three oldest (days 01 to 03) go, and the foreign files stay in both folders.
  const std::vector<std::string> kept = {"notes.tvnbkp", "tovani-gas-water_20250104_000000.tvnbkp",
                                         "tovani-gas-water_20250105_000000.tvnbkp", kName,
                                         "tovani-salon_20200101_000000.tvnbkp"};
  EXPECT_EQ(NamesIn(BackupsPath()), kept);
  EXPECT_EQ(NamesIn(share), kept);

  // Both folders are listed, newest name first, other applications' files marked.
  const TJson status = JsonOf(Get("/api/tovani/backup/status"));
  // Ten entries are five files in each of the two folders.
  ASSERT_EQ(status["backups"].size(), 10u);
  // Each folder's files come as a group, this device's first, each group sorted by name from the
  // top down. Index 0 is the other application's file, because "tovani-salon" sorts above
  // "tovani-gas-water"; index 1 is the new backup; index 5 starts the shared folder's group.
  EXPECT_EQ(status["backups"][0]["fileName"], "tovani-salon_20200101_000000.tvnbkp");
  EXPECT_EQ(status["backups"][0]["matchesApp"], false);
  EXPECT_EQ(status["backups"][1]["fileName"], kName);
  EXPECT_EQ(status["backups"][1]["location"], "On This Device");
  EXPECT_EQ(status["backups"][1]["fullPath"], (BackupsPath() / kName).string());
  // sizeBytes must be the real size of the file on disk.
  EXPECT_EQ(status["backups"][1]["sizeBytes"], fs::file_size(BackupsPath() / kName));
  EXPECT_EQ(status["backups"][5]["location"], "Your Drive / Shared Folder");

  // A shared folder that cannot be reached: still saved here, with a warning.
  WriteFile(dir_.Path() / "not-a-folder", "x");
  // The same file-in-the-way trick makes the shared folder unreachable.
  const std::string unreachable = (dir_.Path() / "not-a-folder" / "share").string();
  // One more second, so this run's name ends 140510 and does not collide with kName.
  now_ += 1;
  // The local copy is still written, so the run ends as a warning rather than a failure, with an
  // empty networkPath.
  const TJson warned = RunBackup({{"networkFolder", unreachable}});
  EXPECT_EQ(warned["status"], "warning");
  EXPECT_EQ(warned["networkSaved"], false);
  EXPECT_EQ(warned["networkPath"], "");
  EXPECT_EQ(warned["message"], "Saved on this device (tovani-gas-water_20250307_140510.tvnbkp), but your Drive / "
                               "shared folder was unreachable: Could not create directory: " + unreachable);

  // The same folder twice is listed once, as this device's.
  ASSERT_EQ(PostJson("/api/tovani/backup/config",
                     {{"networkFolder", BackupsPath().string() + "/"}, {"currentPassphrase", kPassword}})
                .status,
            200);
  // The shared folder is now the backups folder with a trailing slash; it is listed only once, as
  // this device's, so the slash does not make it a second folder. Changing a folder takes the
  // current password.
  const TJson once = JsonOf(Get("/api/tovani/backup/status"));
  for (const TJson& e : once["backups"]) EXPECT_EQ(e["location"], "On This Device");
}

TEST_F(TBackupEngineTest, DownloadAnswersOnlyBackupFilesOfTheFolders) {
  StartServer();
  const fs::path share = dir_.Path() / "share";
  WriteFile(share / "shared.tvnbkp", "shared bytes");
  // Links in a shared folder, to a file outside it and to one inside it.
  WriteFile(dir_.Path() / "private.txt", "not for download");
  // A link named like a backup but pointing at a file outside the shared folder must not be
  // served.
  fs::create_symlink(dir_.Path() / "private.txt", share / "outside.tvnbkp");
  // A link to a real backup inside the shared folder is also expected to be refused, so links are
  // not served whatever they point at.
  fs::create_symlink(share / "shared.tvnbkp", share / "inside.tvnbkp");
  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"networkFolder", share.string()}}).status, 200);
  // The run writes kName to both this device's folder and the configured shared folder.
  RunBackup();
  fs::remove(share / kName);  // the run's copy: the new file is on this device only
  // bytes_or_error holds the file bytes expected for a 200 and the error text otherwise. A leading
  // "some/folder/" is expected to be reduced to the bare name; source=network looks only in the
  // shared folder, where kName was removed; without a source, shared.tvnbkp is still found. An
  // encoded "../", a name without the .tvnbkp extension and an empty name give 422.
  struct TCase {
    std::string query;
    int status;
    std::string bytes_or_error;
  } cases[] = {
      {std::string("file=") + kName, 200, ReadFile(BackupsPath() / kName)},
      {std::string("file=some/folder/") + kName, 200, ReadFile(BackupsPath() / kName)},
      {"file=shared.tvnbkp", 200, "shared bytes"},
      {"file=shared.tvnbkp&source=network", 200, "shared bytes"},
      {std::string("file=") + kName + "&source=network", 404, "Backup archive file not found on disk."},
      {"file=..%2Fdata%2Fx.tvnbkp", 422, "Invalid backup filename."},
      {"file=gas_water.sqlite3", 422, "Invalid backup filename."},
      {"file=", 422, "Invalid backup filename."},
      {"file=missing.tvnbkp", 404, "Backup archive file not found on disk."},
      {"file=outside.tvnbkp&source=network", 404, "Backup archive file not found on disk."},
      {"file=inside.tvnbkp&source=network", 404, "Backup archive file not found on disk."},
  };
  // SCOPED_TRACE names the failing query in gtest's output.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.query);
    THttpResult r = Get("/api/tovani/backup/download?" + c.query);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(Base64Decode(JsonOf(r)["dataBase64"].get<std::string>()).value(), c.bytes_or_error);
      // sizeBytes must be the length of the decoded bytes, not of the Base64 text.
      EXPECT_EQ(JsonOf(r)["sizeBytes"], c.bytes_or_error.size());
    } else {
      EXPECT_EQ(ErrorOf(r), c.bytes_or_error);
    }
  }
}

TEST_F(TBackupEngineTest, StatusAndSettings) {
  // A fake HOME with two sync folders is set before the server starts.
  const fs::path home = dir_.Path() / "home";
  fs::create_directories(home / "Dropbox");
  fs::create_directories(home / "OneDrive");
  env_.SetVar("HOME", home.string());
  // One sync folder is also given by a variable with a trailing slash, and the other variable is
  // empty; the expected root carries no trailing slash.
  env_.SetVar("OneDrive", (home / "OneDrive").string() + "/");
  env_.SetVar("OneDriveCommercial", "");
  StartServer();

  TJson status = JsonOf(Get("/api/tovani/backup/status"));
  const TJson defaults = {{"enabled", false},
                          {"interval", "daily"},
                          {"localFolder", AppFolder() + "backups"},
                          {"networkFolder", ""},
                          {"remoteCloudEnabled", false},
                          {"cloudEmail", ""},
                          {"lastCloudBackupAt", ""},
                          {"passphraseConfigured", false},
                          {"passphraseMask", ""},
                          {"keepCount", 30},
                          {"lastBackupAt", ""},
                          {"lastBackupStatus", "never"},
                          {"lastBackupMessage", ""},
                          {"lastBackupFile", ""},
                          {"nextBackupAt", ""},
                          {"notificationsEnabled", true}};
  EXPECT_EQ(status["config"], defaults);
  EXPECT_EQ(status["backups"], TJson::array());
  // Each detected path is the root plus "Tovani Backups/tovani-gas-water". The expected order is
  // not alphabetical, so the comparison pins the order too.
  const TJson drives = TJson::array(
      {{{"name", "OneDrive"}, {"path", (home / "OneDrive/Tovani Backups/tovani-gas-water").string()},
        {"root", (home / "OneDrive").string()}},
       {{"name", "Dropbox"}, {"path", (home / "Dropbox/Tovani Backups/tovani-gas-water").string()},
        {"root", (home / "Dropbox").string()}}});
  EXPECT_EQ(status["detectedDrives"], drives);

  // Automatic backups need a password first; nothing is saved otherwise.
  THttpResult refused = PostJson("/api/tovani/backup/config", {{"enabled", true}, {"passphrase", " abc "}});
  // Turning automatic backups on with a password that trims to three characters is refused, and no
  // settings file is written.
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(ErrorOf(refused), "Set a backup password (at least 4 characters) before turning on automatic backups.");
  EXPECT_FALSE(fs::exists(DataPath("tovani_backup_config.json")));

  // Values arrive padded and mixed-case: the interval becomes "weekly", the e-mail is lower-cased,
  // and keepCount 1 is raised to the minimum of 3.
  THttpResult saved = PostJson("/api/tovani/backup/config", {{"enabled", true},
                                                            {"passphrase", " abcdefghijkl "},
                                                            {"interval", " WEEKLY "},
                                                            {"keepCount", 1},
                                                            {"cloudEmail", " Owner@Depot.KE "},
                                                            {"notificationsEnabled", false}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The answer must carry no part of the 12-character password; the mask is a fixed eight stars.
  EXPECT_EQ(saved.body.find("abcde"), std::string::npos);
  EXPECT_EQ(saved.body.find("ijkl"), std::string::npos);
  TJson c = JsonOf(saved)["config"];
  EXPECT_EQ(c["enabled"], true);
  EXPECT_EQ(c["interval"], "weekly");
  EXPECT_EQ(c["passphraseConfigured"], true);
  EXPECT_EQ(c["passphraseMask"], "********");
  EXPECT_EQ(c["keepCount"], 3);
  EXPECT_EQ(c["cloudEmail"], "owner@depot.ke");
  // Weekly puts the next run at now_ + 604800, which is 7 × 86400 seconds.
  EXPECT_EQ(c["nextBackupAt"], LocalStamp(now_ + 604800));
  EXPECT_EQ(c["notificationsEnabled"], false);
  // The settings file holds the password trimmed.
  EXPECT_EQ(Config()["passphrase"], "abcdefghijkl");

  // A blank password keeps the stored one; out-of-range and unknown values
  // are brought back in.
  c = JsonOf(PostJson("/api/tovani/backup/config",
                      {{"passphrase", ""}, {"keepCount", 1000}, {"interval", "fortnightly"}, {"enabled", "yes"}}))["config"];
  // A blank password keeps the stored one. keepCount 1000 is capped at 365, an unknown interval
  // falls back to daily, and "yes" is not taken as true. Turning backups off clears nextBackupAt
  // and sets the stored epoch to 0.
  EXPECT_EQ(c["passphraseMask"], "********");
  EXPECT_EQ(c["passphraseConfigured"], true);
  EXPECT_EQ(c["keepCount"], 365);
  EXPECT_EQ(c["interval"], "daily");
  EXPECT_EQ(c["enabled"], false);
  EXPECT_EQ(c["nextBackupAt"], "");
  EXPECT_EQ(Config()["nextBackupEpoch"], 0);
}

TEST_F(TBackupEngineTest, ADatabaseThatCannotBeCopiedIsPackedAsItsBytes) {
  StartServer();
  // A .db file that is not a database at all.
  WriteFile(DataPath("broken.db"), "not a database at all");
  const TJson run = RunBackup();
  std::string plain, error;
  // OpenBackup fills plain with the archive's JSON, or error with the reason it failed.
  ASSERT_TRUE(OpenBackup(ReadFile(run["localPath"].get<std::string>()), kPassword, plain, error)) << error;
  const TJson files = TJson::parse(plain)["files"];
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["name"], "broken.db");
  // The kind follows the file's name, and its bytes are packed as they are, with the hash computed
  // over those same bytes.
  EXPECT_EQ(files[0]["kind"], "sqlite");
  EXPECT_EQ(Base64Decode(files[0]["dataBase64"].get<std::string>()).value(), "not a database at all");
  EXPECT_EQ(files[0]["sha256"], Sha256Hex("not a database at all"));
}

// A run that cannot pack every file it found has failed: it says so,
// writes nothing and rotates nothing away.
TEST_F(TBackupEngineTest, ARunMissingAFileFailsAndKeepsTheOlderBackups) {
  StartServer();
  MakeDepot();
  // Three existing backups and keepCount 3: a successful run would rotate one away, so unchanged
  // names show that nothing was written or rotated.
  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"keepCount", 3}, {"passphrase", kPassword}}).status, 200);
  for (int day = 1; day <= 3; ++day)
    WriteFile(BackupsPath() / ("tovani-gas-water_2025010" + std::to_string(day) + "_000000.tvnbkp"), "good");
  const std::vector<std::string> before = NamesIn(BackupsPath());
  struct TCase {
    const char* what;
    std::function<void()> breakage;
    std::string error;
  } cases[] = {
      // The snapshot's scratch place cannot be written, as on a full disk.
      {"no room for the snapshot",
       [&] {
         // Putting a regular file where the "updates" folder was makes the snapshot's scratch
         // place unwritable.
         fs::remove_all(AppPath() / "updates");
         WriteFile(AppPath() / "updates", "not a folder");
       },
       "Backup not saved: gas_water.sqlite3 could not be copied (is the disk full?)."},
      {"the depot database gone", [&] { fs::remove(DbPath()); },
       "Backup not saved: the depot database gas_water.sqlite3 is missing from the data folder."},
  };
  // The breakages add up: the second case still has the broken "updates". Its error names the
  // missing database, so that check comes before the copy is tried.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.breakage();
    // A new second, so any file wrongly written would show up under a new name.
    now_ += 1;
    // An empty body: the stored password is used.
    THttpResult r = PostJson("/api/tovani/backup/run-now", TJson::object());
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(ErrorOf(r), c.error);
    EXPECT_EQ(NamesIn(BackupsPath()), before);
    EXPECT_EQ(Config()["lastBackupStatus"], "error");
    EXPECT_EQ(Config()["lastBackupMessage"], c.error);
    EXPECT_EQ(env_.Notices().back(), "Tovani Gas: LPG & Water Backup Failed|" + c.error);
    const TJson status = JsonOf(Get("/api/tovani/backup/status"));
    EXPECT_EQ(status["config"]["lastBackupStatus"], "error");
  }
}

// The stored password alone seals backups; a caller can neither replace it
// nor move where later backups go.
TEST_F(TBackupEngineTest, RunNowKeepsTheOwnersPasswordAndFolders) {
  StartServer();
  MakeDepot();
  const fs::path share = dir_.Path() / "share";
  ASSERT_EQ(PostJson("/api/tovani/backup/config", {{"passphrase", kPassword}, {"networkFolder", share.string()}}).status,
            200);
  const TJson stored = Config();

  // A caller's own password is refused with 403 before anything is written.
  THttpResult other = PostJson("/api/tovani/backup/run-now", {{"passphrase", "callers-own"}, {"downloadBase64", true}});
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(ErrorOf(other), "That is not the backup password saved on this engine.");
  EXPECT_TRUE(NamesIn(BackupsPath()).empty());

  // A folder given serves the run only; the download is sealed with the
  // owner's password; later runs in the same second get names of their own.
  const fs::path elsewhere = dir_.Path() / "elsewhere";
  // The folder given serves this run only. It still gets kName, since this is the first run
  // written at the starting clock.
  const TJson first = RunBackup({{"localFolder", elsewhere.string()}, {"downloadBase64", true}});
  EXPECT_EQ(first["localPath"], (elsewhere / kName).string());
  std::string plain, error;
  EXPECT_TRUE(OpenBackup(Base64Decode(first["dataBase64"].get<std::string>()).value(), kPassword, plain, error)) << error;
  // The runs come in the same second, so their names take the suffixes _02 and _03.
  const TJson second = RunBackup(TJson::object());
  const TJson third = RunBackup(TJson::object());
  const std::string second_name = "tovani-gas-water_20250307_140509_02.tvnbkp";
  const std::string third_name = "tovani-gas-water_20250307_140509_03.tvnbkp";
  EXPECT_EQ(second["fileName"], second_name);
  EXPECT_EQ(third["fileName"], third_name);
  EXPECT_EQ(NamesIn(BackupsPath()), (std::vector<std::string>{second_name, third_name}));
  // The configured shared folder gets every run's copy, even the run whose local folder was
  // overridden; the backups folder holds only the later two.
  EXPECT_EQ(NamesIn(share), (std::vector<std::string>{kName, second_name, third_name}));
  TJson after = Config();
  // No run changed the stored password or folders.
  for (const char* member : {"passphrase", "localFolder", "networkFolder"}) EXPECT_EQ(after[member], stored[member]) << member;

  // Changing the password or the folders takes the current password.
  struct TCase {
    const char* what;
    TJson body;
    int status;
  } cases[] = {
      {"new password without the current one", {{"passphrase", "taken-over"}}, 403},
      {"new password with a wrong one", {{"passphrase", "taken-over"}, {"currentPassphrase", "guess"}}, 403},
      {"another local folder", {{"localFolder", elsewhere.string()}}, 403},
      {"no shared folder", {{"networkFolder", ""}}, 403},
      {"the same folders and a blank password", {{"localFolder", ""}, {"networkFolder", share.string()}, {"passphrase", ""}, {"keepCount", 5}}, 200},
      {"a new password with the current one", {{"passphrase", "new-secret"}, {"currentPassphrase", kPassword}}, 200},
  };
  // Cases run in order. The 403 cases change nothing. Keeping the same folders (an empty
  // localFolder counts as unchanged) with a blank password needs no current password; a new
  // password with the current one succeeds.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    THttpResult r = PostJson("/api/tovani/backup/config", c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 403) {
      EXPECT_EQ(ErrorOf(r), "Enter the current backup password to change the password or the backup folders.");
    }
  }
  after = Config();
  // New password, shared folder and keepCount all come from the two accepted saves.
  EXPECT_EQ(after["passphrase"], "new-secret");
  EXPECT_EQ(after["networkFolder"], share.string());
  EXPECT_EQ(after["keepCount"], 5);
}

TEST_F(TBackupEngineTest, FolderPickerWithoutADesktopIsCancelled) {
  // Clearing both display variables leaves no desktop for the picker.
  env_.SetVar("DISPLAY", "");
  env_.SetVar("WAYLAND_DISPLAY", "");
  StartServer();
  THttpResult r = PostJson("/api/tovani/backup/pick-folder", {{"initialPath", AppFolder()}});
  EXPECT_EQ(r.status, 200);
  // The picker is expected to answer 200 with this exact cancelled body, not an error.
  EXPECT_EQ(r.body, "{\"ok\":false,\"cancelled\":true}");
}

}  // namespace
}  // namespace tovani::testing
