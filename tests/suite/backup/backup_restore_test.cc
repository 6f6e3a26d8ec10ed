// Backup runs and restores on a real engine with a depot made through the
// API: a backup restores every row on a fresh engine in another folder,
// a restore on the same engine takes later sales away and numbering goes
// on from the restored orders, and every refusal leaves the depot and the
// data files exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "suite/backup/backup_envelope.h"
#include "depot/depot_fixture.h"
#include "suite/backup/backup_fixture.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

// The default appSlug for archives built here. The error text in the "another application" case
// shows a differing slug reported trimmed and lowercased.
constexpr const char* kSlug = "tovani-gas-water";

// Builds one archive entry the way the engine's archives hold files: the size and SHA-256 hex of
// the raw bytes, plus the bytes in Base64. Database entries pass "sqlite" as the kind.
TJson Entry(const std::string& name, const std::string& bytes, const std::string& kind = "json") {
  return {{"name", name}, {"kind", kind}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)},
          {"dataBase64", Base64Encode(bytes)}};
}

// An empty slug leaves appSlug out entirely; the last test uses this to show such an archive is
// still restored. createdAt is fixed so answers can be checked against it.
TJson Archive(const TJson& files, const std::string& slug = kSlug) {
  TJson a = {{"magic", "TOVANI_BACKUP_ARCHIVE_V1"}};
  if (!slug.empty()) a["appSlug"] = slug;
  a["createdAt"] = "2025-01-02 03:04:05";
  a["files"] = files;
  return a;
}

// An upload body holding `plaintext` sealed with the password.
TJson Upload(const std::string& plaintext, const std::string& password = kPassword) {
  // Sealing with the real password gets the body past the password and integrity checks, so each
  // case reaches the checks on the archive text inside.
  return {{"passphrase", password}, {"dataBase64", Base64Encode(SealBackup(plaintext, password))}};
}

// A small SQLite file with a table the depot does not have.
std::string ForeignDatabase(const fs::path& path) {
  // A real SQLite file whose only table is alien. It opens as a database but shares no table with
  // the depot, and the function returns its bytes.
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE alien (x INTEGER); INSERT INTO alien VALUES (1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ReadFile(path);
}

// Backups made by an engine whose depot has one table fewer or one more
// than this one's.
class TSchemaRestoreTest : public TBackupEngineTest {};

// The backup is taken before stocktakes exists. After the restore that table must still be there
// but empty, and every other table must match the backup row for row.
TEST_F(TSchemaRestoreTest, ABackupFromBeforeANewTableRestoresAndTheNewTableStartsEmpty) {
  StartServer();
  const int item = MakeDepot();
  const TJson run = RunBackup();  // today's schema
  const auto at_backup = AllRows(DbPath());
  // The engine is upgraded: a new table, already in use.
  TRawConnection(DbPath()).Exec(
      "CREATE TABLE stocktakes (id INTEGER PRIMARY KEY AUTOINCREMENT, taken_at TEXT NOT NULL DEFAULT '');"
      "INSERT INTO stocktakes (taken_at) VALUES ('2025-03-07 08:00:00');");
  // Gives the restore an order to take away, the third number. That is why the next sale below
  // gets the fourth.
  ASSERT_EQ(Sale(item, "AFTER-UPGRADE").status, 200);

  THttpResult r = Restore({{"filePath", run["localPath"]}});
  ASSERT_EQ(r.status, 200) << r.body;
  // An older backup has nothing this schema lacks, so nothing is set aside.
  EXPECT_EQ(JsonOf(r)["keptAside"], TJson::array());
  auto rows = AllRows(DbPath());
  EXPECT_TRUE(rows.at("stocktakes").empty());
  rows.erase("stocktakes");
  EXPECT_EQ(rows, at_backup);
  EXPECT_EQ(IntegrityOf(DbPath()), "ok");
  // The order the restore took away keeps its number: the next one goes on past it.
  EXPECT_EQ(JsonOf(Sale(item, "NEXT"))["order_no"], "GW-2025-004");
}

TEST_F(TSchemaRestoreTest, ABackupFromANewerEngineKeepsWhatThisOneHasNoPlaceFor) {
  StartServer();
  MakeDepot();
  // A newer engine's copy: a table and a column this one does not have.
  const std::string newer = DepotCopy();
  // The copy goes to a file of its own, so a raw connection can add to its schema without touching
  // the running depot.
  const fs::path newer_file = dir_.Path() / "newer.sqlite3";
  WriteFile(newer_file, newer);
  TRawConnection(newer_file.string())
      .Exec("CREATE TABLE loyalty (phone TEXT, points INTEGER); INSERT INTO loyalty VALUES ('0722000001', 40);"
            "ALTER TABLE riders ADD COLUMN nickname TEXT DEFAULT 'Oti';");
  // Read after the changes, so the expected rows include the loyalty table and each rider's
  // nickname column.
  const auto expected = AllRows(newer_file.string());
  THttpResult r = Restore(Upload(Archive(TJson::array({Entry("gas_water.sqlite3", ReadFile(newer_file), "sqlite")})).dump()));
  ASSERT_EQ(r.status, 200) << r.body;
  // Each thing the restore had no place for is listed as "file: table.column" or "file: table", in
  // the order this answer shows.
  EXPECT_EQ(JsonOf(r)["keptAside"],
            TJson::array({"gas_water.sqlite3: riders.nickname", "gas_water.sqlite3: loyalty"}));
  auto rows = AllRows(DbPath());
  EXPECT_EQ(rows.count("loyalty"), 0u);
  EXPECT_EQ(rows.at("deliveries"), expected.at("deliveries"));
  // The riders row comes back without its nickname, so only the count is compared here. The full
  // row is checked in the side file.
  EXPECT_EQ(rows.at("riders").size(), 1u);
  // Rows and columns left out are written to a file named after the database path with
  // ".kept_aside.bak" added.
  const std::string aside = DbPath() + ".kept_aside.bak";
  EXPECT_EQ(AllRows(aside).at("loyalty"), std::vector<std::string>{"0722000001|40"});
  EXPECT_EQ(AllRows(aside).at("riders"), expected.at("riders"));
  EXPECT_NE(env_.Notices().back().find("Kept aside in gas_water.sqlite3.kept_aside.bak"), std::string::npos);
}

// Of the three files written next, only the JSON data file is packed. The text file and the old
// safety copy stay out, which is why packedFiles is 2.
TEST_F(TBackupEngineTest, BackupRestoresEveryRecordOnAFreshEngine) {
  StartServer();
  MakeDepot();
  WriteFile(DataPath("tovani_customers.json"), R"([{"name":"Wanjiru","phone":"+254711000001"}])");
  WriteFile(DataPath("notes.txt"), "not a data file");
  WriteFile(DataPath("gas_water.sqlite3.pre_restore.bak"), "an old safety copy");

  const TJson run = RunBackup();
  EXPECT_EQ(run["packedFiles"], 2);
  // The file name joins the slug and the test clock's time, so it can be matched exactly.
  EXPECT_EQ(run["fileName"], "tovani-gas-water_20250307_140509.tvnbkp");
  EXPECT_EQ(run["status"], "ok");
  EXPECT_EQ(run["message"], "Backup saved safely on this device (tovani-gas-water_20250307_140509.tvnbkp).");
  const std::string sealed = ReadFile(run["localPath"].get<std::string>());
  EXPECT_EQ(run["sizeBytes"], sealed.size());

  // The archive holds the database and the JSON file, never the backup
  // configuration, the notifications, side files or other files.
  std::string plain, error;
  // Opening with the password gives back the archive's JSON text, which the checks below read
  // directly.
  ASSERT_TRUE(OpenBackup(sealed, kPassword, plain, error)) << error;
  const TJson archive = TJson::parse(plain);
  std::vector<std::string> names;
  for (const TJson& f : archive["files"]) names.push_back(f["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"gas_water.sqlite3", "tovani_customers.json"}));
  EXPECT_EQ(archive["appSlug"], kSlug);
  EXPECT_EQ(archive["createdAt"], "2025-03-07 14:05:09");
  EXPECT_EQ(plain.find(kPassword), std::string::npos);
  EXPECT_TRUE(Config()["passphrase"] == kPassword) << "the password given is kept for later runs";

  // The second engine shares the test clock and receives the sealed bytes by upload, not by a path
  // in its own folders.
  TSecondEngine other(dir_.Path() / "other", &now_);
  THttpResult restored = other.PostJson("/api/tovani/backup/restore",
                                        {{"passphrase", kPassword}, {"dataBase64", Base64Encode(sealed)}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(JsonOf(restored)["restoredFiles"], 2);
  EXPECT_EQ(JsonOf(restored)["message"], "Backup (2025-03-07 14:05:09) restored safely!");
  const fs::path other_data = dir_.Path() / "other" / "data";
  // Every table of the restored file, sqlite_sequence included, must equal the source engine's
  // tables.
  EXPECT_EQ(AllRows((other_data / "gas_water.sqlite3").string()), AllRows(DbPath()));
  EXPECT_EQ(ReadFile(other_data / "tovani_customers.json"), ReadFile(DataPath("tovani_customers.json")));
  EXPECT_FALSE(fs::exists(other_data / "notes.txt"));
  // The password given with a restore is not written to the receiving engine's configuration. A
  // backup run, by contrast, keeps the password in the configuration.
  EXPECT_EQ(ReadFile(other_data / "tovani_backup_config.json").find(kPassword), std::string::npos);
  const std::vector<std::string> notices = other.Env().Notices();
  ASSERT_FALSE(notices.empty());
  // A notice is stored as a title and a body joined by "|".
  EXPECT_EQ(notices.back(),
            "Tovani Gas: LPG & Water Backup Restored|Restored 2 record file(s) from backup taken 2025-03-07 14:05:09.");
  for (const std::string& n : env_.Notices()) EXPECT_EQ(n.find(kPassword), std::string::npos) << n;
}

// A restore takes the later sales away, but never their numbers: a
// customer may hold a slip with one. What it takes is counted before (the
// restore question) and listed after, in the sales export's columns.
TEST_F(TBackupEngineTest, RestoreTakesLaterSalesAwayListsThemAndNeverReusesTheirNumbers) {
  StartServer();
  const int item = MakeDepot();
  // Another database in the data folder, which no connection holds.
  const std::string extra = DataPath("extra.sqlite3").string();
  // A WAL-mode database that no engine connection holds. The backup packs it beside the depot
  // database, which gives packedFiles 2. After the restore its later row must be gone.
  TRawConnection(extra).Exec("PRAGMA journal_mode=WAL; CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept');");
  // The 30-second steps separate the backup from the depot's own sales and put the later sale 30
  // seconds after the backup.
  now_ += 30;
  const TJson run = RunBackup();
  EXPECT_EQ(run["packedFiles"], 2);
  const auto at_backup = AllRows(DbPath());
  TRawConnection(extra).Exec("INSERT INTO t VALUES ('later');");

  now_ += 30;
  THttpResult later = Sale(item, "LATER");
  ASSERT_EQ(later.status, 200);
  // MakeDepot made the first two orders, so this sale takes the third number.
  EXPECT_EQ(JsonOf(later)["order_no"], "GW-2025-003");
  EXPECT_EQ(JsonOf(Get("/api/state"))["kpis"]["total_deliveries_count"], 3);

  // taken_at is the backup's time on the test clock. Exactly one order, the later sale, falls
  // after it, and the amount is that sale's total.
  const TJson preview = JsonOf(Get("/api/restore-preview?taken_at=2025-03-07%2014:05:39"));
  EXPECT_EQ(preview["orders_after"], 1);
  EXPECT_EQ(preview["amount_after"], JsonOf(later)["total_amount"]);
  // An empty value, words, a date with no time, and a valid time followed by extra characters.
  // Each must be refused with 400 and ok false.
  for (const char* bad : {"", "yesterday", "2025-03-07", "2025-03-07%2014:05:09'--"}) {
    THttpResult r = Get(std::string("/api/restore-preview?taken_at=") + bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(JsonOf(r)["ok"], false) << bad;
  }

  // The path comes from the list of saved backups. With an empty passphrase the restore still
  // succeeds, because the earlier run kept the password in the configuration.
  THttpResult restored = Restore({{"filePath", run["localPath"]}, {"passphrase", ""}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  const TJson answer = JsonOf(restored);
  EXPECT_EQ(answer["removedOrders"], 1);
  const std::string listed = answer["removedOrdersFile"].get<std::string>();
  EXPECT_EQ(fs::path(listed).parent_path(), fs::path(DbPath()).parent_path()) << "beside the safety copy";
  const std::string csv = ReadFile(listed);
  // The CSV starts with the sales export's header. Rows end in CRLF, and the removed order's row
  // starts with its number.
  EXPECT_EQ(csv.rfind("Order No,Date,Customer Name,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\r\nGW-2025-003,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("LATER"), std::string::npos) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << "the header and the one order";
  EXPECT_NE(env_.Notices().back().find("1 order(s) recorded after the backup were removed; they are listed in " + listed),
            std::string::npos)
      << env_.Notices().back();
  // Every table, sqlite_sequence included, matches the backup. Even so, the next sale below skips
  // the removed number.
  EXPECT_EQ(AllRows(DbPath()), at_backup);
  EXPECT_EQ(IntegrityOf(DbPath()), "ok");
  EXPECT_EQ(AllRows(extra).at("t"), std::vector<std::string>{"kept"});

  // The state before the restore is kept beside the database.
  const std::string safety = DbPath() + ".pre_restore.bak";
  ASSERT_TRUE(fs::exists(safety));
  // The safety copy is the state just before the restore, so it holds the later sale as one extra
  // delivery.
  EXPECT_EQ(AllRows(safety).at("deliveries").size(), at_backup.at("deliveries").size() + 1);

  // The dashboard and the depot's own connection see the restored rows at once.
  EXPECT_EQ(JsonOf(Get("/api/state"))["kpis"]["total_deliveries_count"], at_backup.at("deliveries").size());
  THttpResult next = Sale(item, "AFTER");
  ASSERT_EQ(next.status, 200) << next.body;
  EXPECT_EQ(JsonOf(next)["order_no"], "GW-2025-004");
  EXPECT_NE(Get("/api/state").body.find("AFTER"), std::string::npos);
  EXPECT_EQ(Get("/api/state").body.find("LATER"), std::string::npos);

  // A second restore of the same copy remembers both numbers given since;
  // a basket goes on from them too.
  ASSERT_EQ(Restore({{"filePath", run["localPath"]}, {"passphrase", ""}}).status, 200);
  // The second restore also removed the AFTER sale with the fourth number. A two-line basket still
  // takes the fifth and sixth numbers, one per line.
  THttpResult basket = PostJson("/api/sale", {{"lines", {{{"cylinder_id", item}, {"qty", 1}}, {{"cylinder_id", item}, {"qty", 1}}}},
                                              {"customer_name", "Basket"}, {"payment_method", "Cash"}});
  ASSERT_EQ(basket.status, 200) << basket.body;
  EXPECT_NE(basket.body.find("GW-2025-005"), std::string::npos) << basket.body;
  EXPECT_NE(basket.body.find("GW-2025-006"), std::string::npos) << basket.body;
}

TEST_F(TBackupEngineTest, RefusedRestoresChangeNothing) {
  StartServer();
  MakeDepot();
  const TJson run = RunBackup();
  const std::string sealed = ReadFile(run["localPath"].get<std::string>());
  WriteFile(DataPath("tovani_customers.json"), "[\"after the backup\"]");
  const auto before = AllRows(DbPath());

  std::string tampered = sealed;
  // Swaps the middle character for 'A' or 'B', whichever differs from it, so exactly one byte of
  // the sealed copy changes.
  tampered[sealed.size() / 2] = tampered[sealed.size() / 2] == 'A' ? 'B' : 'A';
  // A valid entry placed before a bad one. The cases using it show that a later bad entry refuses
  // the whole archive, not just itself.
  const std::string good_json = Entry("tovani_customers.json", "[\"from the archive\"]").dump();
  const std::string db_name = "gas_water.sqlite3";
  TJson wrong_sum = Entry(db_name, ReadFile(DbPath()), "sqlite");
  wrong_sum["sha256"] = Sha256Hex("something else");
  const fs::path alien = dir_.Path() / "alien.sqlite3";

  // Status groups: 403 when the sealed copy does not open; 404 for paths, including the database
  // itself and a route out by ".."; 422 for bad archive content; 500 when a database entry fails
  // while being restored. Note that 99 and 100 bytes of junk give different messages.
  struct TCase {
    const char* what;
    TJson body;
    int status;
    std::string error;
  } cases[] = {
      {"wrong password", {{"passphrase", "not-the-password"}, {"dataBase64", Base64Encode(sealed)}}, 403,
       kWrongPassword},
      {"one changed letter", {{"passphrase", kPassword}, {"dataBase64", Base64Encode(tampered)}}, 403,
       kAltered},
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
       500, "Could not restore your records (gas_water.sqlite3): The backup copy holds none of this database's tables."},
      {"no depot database", Upload(Archive(TJson::array({TJson::parse(good_json)})).dump()), 422,
       "This backup holds no depot records (gas_water.sqlite3), so it was not restored."},
      {"an empty depot database", Upload(Archive(TJson::array({TJson::parse(good_json), Entry(db_name, "", "sqlite")})).dump()),
       422, "This backup holds no depot records (gas_water.sqlite3), so it was not restored."},
      {"more entries than any backup", Upload(Archive(TJson(std::vector<TJson>(1001, Entry("tovani_x.json", "")))).dump()), 422,
       "This backup holds more files than a Tovani backup ever does, so it was not restored."},
  };
  // The customers file was rewritten after the backup. A partial restore by any case would show
  // here as changed rows or changed file text.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    THttpResult r = Restore(c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorOf(r), c.error);
    EXPECT_EQ(AllRows(DbPath()), before);
    EXPECT_EQ(ReadFile(DataPath("tovani_customers.json")), "[\"after the backup\"]");
  }
  EXPECT_EQ(IntegrityOf(DbPath()), "ok");
  // Every refusal must also clear its work files from the updates folder.
  for (const fs::directory_entry& e : fs::directory_iterator(AppPath() / "updates"))
    ADD_FAILURE() << "scratch file left: " << e.path();
}

// The restore upload as browsers and tools send it: wrapped Base64, a
// body beyond the old 64 MiB limit, and one restore right after another.
TEST_F(TBackupEngineTest, UploadsComeInAnyShapeAndBackToBack) {
  StartServer();
  MakeDepot();
  const TJson run = RunBackup();
  const std::string sealed = ReadFile(run["localPath"].get<std::string>());
  std::string wrapped;
  const std::string b64 = Base64Encode(sealed);
  // Wraps the Base64 at 76 characters per line with newlines, as mail-style encoders do. The
  // restore must still decode it.
  for (size_t i = 0; i < b64.size(); i += 76) wrapped += b64.substr(i, 76) + "\n";
  THttpResult r = Restore({{"passphrase", kPassword}, {"dataBase64", wrapped}});
  EXPECT_EQ(r.status, 200) << r.body;

  // 70 MiB of upload is taken in and checked (it is no backup at all).
  std::string big = "{\"passphrase\":\"" + std::string(kPassword) + "\",\"dataBase64\":\"";
  // 70 shifted by 20 is 73,400,320 bytes of 'A'. That is valid Base64, so the body is read and
  // decoded, and the refusal comes from the content, not the size.
  big.append(size_t{70} << 20, 'A');
  big += "\"}";
  THttpResult large = Post("/api/tovani/backup/restore", big);
  EXPECT_EQ(large.status, 403) << large.body;
  EXPECT_EQ(ErrorOf(large), kNotABackup);
  // Frees the 70 MiB before the loop of back-to-back requests.
  big.clear();
  big.shrink_to_fit();

  // The next restore is sent as soon as the last answer is read.
  const std::string refused = WriteJsonCompact(TJson{{"passphrase", "wrong-password"}, {"dataBase64", b64}});
  int busy = 0;
  // Sixty restores, each sent as soon as the last answer arrives. A 503 would mean a restore was
  // turned away because the previous one was still counted as running.
  for (int i = 0; i < 60; ++i) busy += Post("/api/tovani/backup/restore", refused).status == 503;
  EXPECT_EQ(busy, 0);
  for (const fs::directory_entry& e : fs::directory_iterator(AppPath() / "updates"))
    ADD_FAILURE() << "scratch file left: " << e.path();
}

TEST_F(TBackupEngineTest, EntriesComeBackOnlyUnderBareNamesAndPackedKinds) {
  StartServer();  // no configuration: the password comes with the request
  // An existing file with a name the engine does not use. It is the one such name an entry may
  // replace.
  WriteFile(DataPath("extra.json"), "[\"already here\"]");
  // Three entries come back: the depot database, extra.json, and the customers file, which is
  // written to the data folder under its bare name. Path parts, engine-kept files, unknown names
  // and wrongly kinded entries are skipped.
  const TJson archive = Archive(
      TJson::array({
          Entry("gas_water.sqlite3", DepotCopy(), "sqlite"),
          Entry("stray.json", "[]"),
          Entry("stray.db", DepotCopy(), "sqlite"),
          Entry("extra.json", "[\"from the archive\"]"),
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
  // Adds a space before the Base64 and a \n escape after it inside the string value. Decoding must
  // skip both.
  text = ReplaceAll(text, "\"" + Base64Encode("[\"in\"]") + "\"", "\" " + Base64Encode("[\"in\"]") + "\\n\"");
  // Proves both edits landed, so the checks below really test escaped names and padded Base64.
  ASSERT_NE(text.find("tovani_\\u0063ustomers"), std::string::npos);
  ASSERT_NE(text.find("\\n\""), std::string::npos);
  THttpResult r = Restore(Upload(text));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(JsonOf(r)["restoredFiles"], 3);
  EXPECT_EQ(JsonOf(r)["backupCreatedAt"], "2025-01-02 03:04:05");
  EXPECT_EQ(ReadFile(DataPath("tovani_customers.json")), "[\"in\"]");
  // Names the engine does not use, and does not have already, stay out.
  EXPECT_FALSE(fs::exists(DataPath("stray.json")));
  EXPECT_FALSE(fs::exists(DataPath("stray.db")));
  EXPECT_EQ(ReadFile(DataPath("extra.json")), "[\"from the archive\"]");
  // The ".." entry must not write outside the data folder.
  EXPECT_FALSE(fs::exists(AppPath() / "escape.json"));
  EXPECT_FALSE(fs::exists(DataPath("run.sh")));
  EXPECT_FALSE(fs::exists(DataPath("tovani_backup_config.json")));
  // The engine may keep its own notifications file. The check is only that the archive's "[]" did
  // not replace it.
  EXPECT_FALSE(fs::exists(DataPath("tovani_notifications.json")) &&
               ReadFile(DataPath("tovani_notifications.json")) == "[]");
}

}  // namespace
}  // namespace tovani::testing
