// Backup runs and restores on a real engine with a depot made through the
// API: a backup restores every row on a fresh engine in another folder,
// a restore on the same engine takes later sales away and numbering goes
// on from the restored orders, and every refusal leaves the depot and the
// data files exactly as they were.
#include <gtest/gtest.h>

#include "base/text.h"
#include "suite/backup/backup_envelope.h"
#include "depot/depot_fixture.h"
#include "suite/backup/backup_fixture.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSlug = "tovani-gas-water";

TJson Entry(const std::string& name, const std::string& bytes, const std::string& kind = "json") {
  return {{"name", name}, {"kind", kind}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)},
          {"dataBase64", Base64Encode(bytes)}};
}

TJson Archive(const TJson& files, const std::string& slug = kSlug) {
  TJson a = {{"magic", "TOVANI_BACKUP_ARCHIVE_V1"}};
  if (!slug.empty()) a["appSlug"] = slug;
  a["createdAt"] = "2025-01-02 03:04:05";
  a["files"] = files;
  return a;
}

// An upload body holding `plaintext` sealed with the password.
TJson Upload(const std::string& plaintext, const std::string& password = kPassword) {
  return {{"passphrase", password}, {"dataBase64", Base64Encode(SealBackup(plaintext, password))}};
}

// A small SQLite file with a table the depot does not have.
std::string ForeignDatabase(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE alien (x INTEGER); INSERT INTO alien VALUES (1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ReadFile(path);
}

TEST_F(TBackupEngineTest, BackupRestoresEveryRecordOnAFreshEngine) {
  StartServer();
  MakeDepot();
  WriteFile(DataPath("tovani_customers.json"), R"([{"name":"Wanjiru","phone":"+254711000001"}])");
  WriteFile(DataPath("notes.txt"), "not a data file");
  WriteFile(DataPath("gas_water.sqlite3.pre_restore.bak"), "an old safety copy");

  const TJson run = RunBackup();
  EXPECT_EQ(run["packedFiles"], 2);
  EXPECT_EQ(run["fileName"], "tovani-gas-water_20250307_140509.tvnbkp");
  EXPECT_EQ(run["status"], "ok");
  EXPECT_EQ(run["message"], "Backup saved safely on this device (tovani-gas-water_20250307_140509.tvnbkp).");
  const std::string sealed = ReadFile(run["localPath"].get<std::string>());
  EXPECT_EQ(run["sizeBytes"], sealed.size());

  // The archive holds the database and the JSON file, never the backup
  // configuration, the notifications, side files or other files.
  std::string plain, error;
  ASSERT_TRUE(OpenBackup(sealed, kPassword, plain, error)) << error;
  const TJson archive = TJson::parse(plain);
  std::vector<std::string> names;
  for (const TJson& f : archive["files"]) names.push_back(f["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"gas_water.sqlite3", "tovani_customers.json"}));
  EXPECT_EQ(archive["appSlug"], kSlug);
  EXPECT_EQ(archive["createdAt"], "2025-03-07 14:05:09");
  EXPECT_EQ(plain.find(kPassword), std::string::npos);
  EXPECT_TRUE(Config()["passphrase"] == kPassword) << "the password given is kept for later runs";

  TSecondEngine other(dir_.Path() / "other", &now_);
  THttpResult restored = other.PostJson("/api/tovani/backup/restore",
                                        {{"passphrase", kPassword}, {"dataBase64", Base64Encode(sealed)}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(JsonOf(restored)["restoredFiles"], 2);
  EXPECT_EQ(JsonOf(restored)["message"], "Backup (2025-03-07 14:05:09) restored safely!");
  const fs::path other_data = dir_.Path() / "other" / "data";
  EXPECT_EQ(AllRows((other_data / "gas_water.sqlite3").string()), AllRows(DbPath()));
  EXPECT_EQ(ReadFile(other_data / "tovani_customers.json"), ReadFile(DataPath("tovani_customers.json")));
  EXPECT_FALSE(fs::exists(other_data / "notes.txt"));
  EXPECT_EQ(ReadFile(other_data / "tovani_backup_config.json").find(kPassword), std::string::npos);
  const std::vector<std::string> notices = other.Env().Notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(),
            "Tovani Gas: LPG & Water Backup Restored|Restored 2 record file(s) from backup taken 2025-03-07 14:05:09.");
  for (const std::string& n : env_.Notices()) EXPECT_EQ(n.find(kPassword), std::string::npos) << n;
}

TEST_F(TBackupEngineTest, RestoreTakesLaterSalesAwayAndNumberingGoesOn) {
  StartServer();
  const int item = MakeDepot();
  // Another database in the data folder, which no connection holds.
  const std::string extra = DataPath("extra.sqlite3").string();
  TRawConnection(extra).Exec("PRAGMA journal_mode=WAL; CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept');");
  const TJson run = RunBackup();
  EXPECT_EQ(run["packedFiles"], 2);
  const auto at_backup = AllRows(DbPath());
  TRawConnection(extra).Exec("INSERT INTO t VALUES ('later');");

  THttpResult later = Sale(item, "LATER");
  ASSERT_EQ(later.status, 200);
  EXPECT_EQ(JsonOf(later)["order_no"], "GW-2025-003");
  EXPECT_EQ(JsonOf(Get("/api/state"))["kpis"]["total_deliveries_count"], 3);
  THttpResult restored = Restore({{"filePath", run["localPath"]}, {"passphrase", ""}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(AllRows(DbPath()), at_backup);
  EXPECT_EQ(IntegrityOf(DbPath()), "ok");
  EXPECT_EQ(AllRows(extra).at("t"), std::vector<std::string>{"kept"});

  // The state before the restore is kept beside the database.
  const std::string safety = DbPath() + ".pre_restore.bak";
  ASSERT_TRUE(fs::exists(safety));
  EXPECT_EQ(AllRows(safety).at("deliveries").size(), at_backup.at("deliveries").size() + 1);

  // The dashboard and the depot's own connection see the restored rows at once.
  EXPECT_EQ(JsonOf(Get("/api/state"))["kpis"]["total_deliveries_count"], at_backup.at("deliveries").size());
  THttpResult next = Sale(item, "AFTER");
  ASSERT_EQ(next.status, 200) << next.body;
  EXPECT_EQ(JsonOf(next)["order_no"], "GW-2025-003");
  EXPECT_NE(Get("/api/state").body.find("AFTER"), std::string::npos);
  EXPECT_EQ(Get("/api/state").body.find("LATER"), std::string::npos);
}

TEST_F(TBackupEngineTest, RefusedRestoresChangeNothing) {
  StartServer();
  MakeDepot();
  const TJson run = RunBackup();
  const std::string sealed = ReadFile(run["localPath"].get<std::string>());
  WriteFile(DataPath("tovani_customers.json"), "[\"after the backup\"]");
  const auto before = AllRows(DbPath());

  std::string tampered = sealed;
  tampered[sealed.size() / 2] = tampered[sealed.size() / 2] == 'A' ? 'B' : 'A';
  const std::string good_json = Entry("tovani_customers.json", "[\"from the archive\"]").dump();
  const std::string db_name = "gas_water.sqlite3";
  TJson wrong_sum = Entry(db_name, ReadFile(DbPath()), "sqlite");
  wrong_sum["sha256"] = Sha256Hex("something else");
  const fs::path alien = dir_.Path() / "alien.sqlite3";

  struct TCase {
    const char* what;
    TJson body;
    int status;
    std::string error;
  } cases[] = {
      {"wrong password", {{"passphrase", "not-the-password"}, {"dataBase64", Base64Encode(sealed)}}, 403,
       kWrongPassword},
      {"one changed letter", {{"passphrase", kPassword}, {"dataBase64", Base64Encode(tampered)}}, 403,
       kWrongPassword},
      {"cut short", {{"passphrase", kPassword}, {"dataBase64", Base64Encode(sealed.substr(0, 100))}}, 403,
       kIncomplete},
      {"upload not Base64", {{"passphrase", kPassword}, {"dataBase64", "@@@@"}}, 422,
       "Uploaded backup file could not be decoded."},
      {"no source", {{"passphrase", kPassword}}, 422,
       "Select a saved backup from the list or choose a backup file to restore."},
      {"a file outside the backup folders", {{"passphrase", kPassword}, {"filePath", DbPath()}}, 404,
       "Selected backup archive file could not be read from folder."},
      {"out of the folder by ..",
       {{"passphrase", kPassword}, {"filePath", (BackupsPath() / ".." / "data" / db_name).string()}}, 404,
       "Selected backup archive file could not be read from folder."},
      {"missing file", {{"passphrase", kPassword}, {"filePath", (BackupsPath() / "gone.tvnbkp").string()}}, 404,
       "Selected backup archive file could not be read from folder."},
      {"not JSON", Upload("not json at all"), 422, "This file is not a valid Tovani backup copy."},
      {"not an object", Upload("[1,2]"), 422, "This file is not a valid Tovani backup copy."},
      {"cut JSON", Upload(R"({"magic":"TOVANI_BACKUP_ARCHIVE_V1","files":[)"), 422,
       "This file is not a valid Tovani backup copy."},
      {"text after the object", Upload(Archive(TJson::array()).dump() + " {}"), 422,
       "This file is not a valid Tovani backup copy."},
      {"another version", Upload(R"({"magic":"TOVANI_BACKUP_ARCHIVE_V0","files":[]})"), 422,
       "Unsupported backup archive version."},
      {"another application", Upload(Archive(TJson::array(), " Tovani-Salon ").dump()), 422,
       "This backup belongs to 'tovani-salon' and cannot be restored into 'tovani-gas-water'."},
      {"files not a list", Upload(Archive(TJson::object()).dump()), 422,
       "Backup archive contains no restorable files."},
      {"a wrong checksum after a good entry", Upload(Archive(TJson::array({TJson::parse(good_json), wrong_sum})).dump()), 422,
       "Backup file appears damaged or incomplete (gas_water.sqlite3)."},
      {"data not Base64",
       Upload(Archive(TJson::array({TJson::parse(good_json), {{"name", "x.json"}, {"dataBase64", "!!!!"}}})).dump()), 422,
       "This backup file appears damaged (x.json)."},
      {"a database of 99 bytes", Upload(Archive(TJson::array({Entry(db_name, std::string(99, 'x'), "sqlite")})).dump()), 500,
       "Could not restore your records (gas_water.sqlite3): Backup copy appears incomplete."},
      {"100 bytes that are not a database", Upload(Archive(TJson::array({Entry(db_name, std::string(100, 'x'), "sqlite")})).dump()),
       500, "Could not restore your records (gas_water.sqlite3): Backup copy could not be opened."},
      {"a database the depot cannot take", Upload(Archive(TJson::array({Entry(db_name, ForeignDatabase(alien), "sqlite")})).dump()),
       500, "Could not restore your records (gas_water.sqlite3): no such table: main.alien"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    THttpResult r = Restore(c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorOf(r), c.error);
    EXPECT_EQ(AllRows(DbPath()), before);
    EXPECT_EQ(ReadFile(DataPath("tovani_customers.json")), "[\"after the backup\"]");
  }
  EXPECT_EQ(IntegrityOf(DbPath()), "ok");
  for (const fs::directory_entry& e : fs::directory_iterator(AppPath() / "updates"))
    ADD_FAILURE() << "scratch file left: " << e.path();
}

TEST_F(TBackupEngineTest, EntriesComeBackOnlyUnderBareNamesAndPackedKinds) {
  StartServer();  // no configuration: the password comes with the request
  const TJson archive = Archive(
      TJson::array({
          Entry("../escape.json", "[\"out\"]"),
          Entry("a/b\\tovani_customers.json", "[\"in\"]"),
          Entry("tovani_backup_config.json", R"({"passphrase":"stolen"})"),
          Entry("tovani_notifications.json", "[]"),
          Entry("run.sh", "#!/bin/sh", "sqlite"),
          Entry("..", "x"),
      }),
      "");
  // Written by hand the way any JSON writer may: escapes in the name, and
  // blanks around the Base64.
  std::string text = archive.dump();
  text = ReplaceAll(text, "a/b\\\\tovani_customers", "a/b\\\\tovani_\\u0063ustomers");
  text = ReplaceAll(text, "\"" + Base64Encode("[\"in\"]") + "\"", "\" " + Base64Encode("[\"in\"]") + "\\n\"");
  ASSERT_NE(text.find("tovani_\\u0063ustomers"), std::string::npos);
  ASSERT_NE(text.find("\\n\""), std::string::npos);
  THttpResult r = Restore(Upload(text));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(JsonOf(r)["restoredFiles"], 1);
  EXPECT_EQ(JsonOf(r)["backupCreatedAt"], "2025-01-02 03:04:05");
  EXPECT_EQ(ReadFile(DataPath("tovani_customers.json")), "[\"in\"]");
  EXPECT_FALSE(fs::exists(AppPath() / "escape.json"));
  EXPECT_FALSE(fs::exists(DataPath("run.sh")));
  EXPECT_FALSE(fs::exists(DataPath("tovani_backup_config.json")));
  EXPECT_FALSE(fs::exists(DataPath("tovani_notifications.json")) &&
               ReadFile(DataPath("tovani_notifications.json")) == "[]");
}

}  // namespace
}  // namespace tovani::testing
