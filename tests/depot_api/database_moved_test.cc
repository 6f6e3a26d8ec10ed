// The database file taken away under a running engine, and the start that
// follows: no write is acknowledged once the file is gone, reads go on,
// the depot is told once, and a start beside a lost or swapped file stops
// with a message naming the file and the backups folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/engine_app.h"
#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

// The expected refusal is kMovedStart, then the database path, then kMovedEnd, and it is compared
// as one whole string.
const char* const kMovedStart = "The depot database file ";
const char* const kMovedEnd =
    " was deleted or replaced while Tovani Gas was running, so this entry was not saved. Close Tovani Gas and "
    "restore the latest backup before recording anything more.";

// Runs against a live engine set up by TApiTest; db_, env_, Post, Parse and State all come from
// that fixture.
class DatabaseMovedTest : public TApiTest {
 protected:
  // Every kind of write the depot takes, after the file has gone.
  void ExpectWritesRefused(int item) {
    // Built from db_.Path() at call time, so the text matches whatever path the fixture gave the
    // database.
    const std::string moved = kMovedStart + db_.Path() + kMovedEnd;
    // One request for each write route. The delivery and refill bodies name `item`, the cylinder
    // added before the file went, so they point at a real row.
    const std::pair<const char*, TJson> writes[] = {
        {"/api/delivery", {{"cylinder_id", item}}},
        {"/api/cylinder", {{"sku", "NEW1"}, {"brand_name", "New"}}},
        {"/api/refill-batch", {{"cylinder_id", item}, {"qty", 3}}},
        {"/api/rider", {{"full_name", "Kamau"}}},
        {"/api/settings", {{"depot_name", "Renamed"}}},
        {"/api/preset", {{"preset", "water_refill_shop_ke"}}},
    };
    // Each route is checked on its own, and the route is streamed into the failure so a broken
    // write is easy to name.
    for (const auto& [route, body] : writes) {
      THttpResult r = Post(route, body);
      EXPECT_EQ(r.status, 503) << route << " " << r.body;
      EXPECT_EQ(Parse(r).value("error", std::string()), moved) << route;
    }
    // Reads go on from the file still open.
    EXPECT_EQ(State()["cylinders"].size(), 1u);
    // One notice, not one per refused write.
    int notices = 0;
    // A notice is compared as title, "|" and message. Six refused writes must leave exactly one
    // matching notice.
    for (const std::string& n : env_.Notices())
      if (n == "Depot database missing|" + moved) ++notices;
    EXPECT_EQ(notices, 1);
  }
};

// A delivery is written first, so the engine has already used the file before it is removed.
TEST_F(DatabaseMovedTest, DeletedFileRefusesWritesWith503) {
  int item = AddCylinder({});
  PostOk("/api/delivery", TJson{{"cylinder_id", item}});
  // Deletes the path while the engine still holds its connection to the file.
  std::filesystem::remove(db_.Path());
  ExpectWritesRefused(item);
}

// A fresh SQLite file with an unrelated table is renamed onto the path, so the path still exists
// but holds a different database.
TEST_F(DatabaseMovedTest, FileReplacedByRenameRefusesWritesWith503) {
  int item = AddCylinder({});
  const std::string other = dir_.File("other.sqlite3");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (x INTEGER);", nullptr, nullptr, nullptr), SQLITE_OK);
  // The handle is released before the file is moved onto the database path.
  sqlite3_close(raw);
  std::filesystem::rename(other, db_.Path());
  ExpectWritesRefused(item);
}

class DatabaseStartTest : public ::testing::Test {
 protected:
  // Each call is a separate start, because the app is destroyed at the end of the try block.
  // Returns the constructor's what() text, or "<started>" if nothing is thrown.
  std::string StartError() {
    try {
      TEngineApp app(env_, static_cast<uint16_t>(FreePort()));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<started>";
  }
  // Creates the parent folders first, so a backups path under a fresh temp dir can be written.
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // env_ is built from dir_ and the address of now_, so both must stay declared above env_.
  std::time_t now_ = LocalTime(2025, 3, 7);
  TTempDir dir_;
  TTestEnv env_{dir_.Path().string(), &now_};
};

// Only a backup file is present and no database, so the start must refuse to open an empty depot.
TEST_F(DatabaseStartTest, MissingDatabaseBesideBackupsStopsTheStart) {
  WriteFile(env_.Paths().backups + "tovani-gas-water_20250306_180000.tvnbkp", "TVNBKP1|...");
  EXPECT_EQ(StartError(), "the depot database " + env_.Paths().DatabaseFile() +
                              " is missing, but the backups folder " + env_.Paths().backups +
                              " holds backups: starting now would open an empty depot. Put the database file "
                              "back, or move the backups folder aside, start Tovani Gas and restore the latest "
                              "backup from it.");
  // The refused start must not leave a new empty database behind.
  EXPECT_FALSE(std::filesystem::exists(env_.Paths().DatabaseFile()));
}

// The bytes are not SQLite pages, so the file is read as damaged or replaced rather than missing.
TEST_F(DatabaseStartTest, AFileThatIsNotADatabaseStopsTheStart) {
  WriteFile(env_.Paths().DatabaseFile(), "these are not the pages of a database");
  EXPECT_EQ(StartError(), "the depot database " + env_.Paths().DatabaseFile() +
                              " is not a database file (it was damaged or replaced). Move it aside, start Tovani "
                              "Gas and restore the latest backup from the backups folder " +
                              env_.Paths().backups + ".");
}

// The first start has no database and no backups. The second start finds the database made by the
// first, plus a backup, and must still go ahead.
TEST_F(DatabaseStartTest, AFirstStartAndAnOrdinaryRestartGoAhead) {
  EXPECT_EQ(StartError(), "<started>");
  WriteFile(env_.Paths().backups + "tovani-gas-water_20250306_180000.tvnbkp", "TVNBKP1|...");
  EXPECT_EQ(StartError(), "<started>");
}

}  // namespace
}  // namespace tovani::testing
