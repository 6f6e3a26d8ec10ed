// Table-wise restores between real SQLite files: what moves, what is
// emptied, what is set aside, names that need quoting, and a failure that
// leaves everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "depot/db_copy.h"
#include "depot/depot_fixture.h"

namespace tovani::testing {
namespace {

// Each test gets a fresh temporary directory in dir_, so the fixed file names used below (live.db,
// copy.db, missing.db) never collide between tests.
class DbCopyTest : public ::testing::Test {
 protected:
  // Creates or opens the file named `name` inside dir_, runs `sql` on it as a script, and returns
  // the full path for the code under test.
  std::string Make(const std::string& name, const std::string& sql) {
    const std::string path = dir_.File(name);
    TRawConnection db(path);
    db.Exec(sql);
    return path;
  }
  // Opens a new connection on every call, so each check reads the file on its own rather than
  // through a connection a test is still holding. Rows come back with their columns joined by '|'.
  std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
    TRawConnection db(path);
    return QueryRows(db.Get(), sql);
  }

  TTempDir dir_;
};

// Rows are matched by column name, not by position. The copy's (x, id) = ('copy7', 7) becomes live
// (id, x, y) = (7, 'copy7', 'dflt'), because the live table's default fills the column the copy
// lacks. The table name holds a doubled quote, and the copy's file name holds an apostrophe.
TEST_F(DbCopyTest, RowsMoveByColumnNameAndTablesTheCopyLacksStartEmpty) {
  const std::string live = Make("live.db",
                                "CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, x TEXT, y TEXT DEFAULT 'dflt');"
                                "CREATE TABLE \"we\"\"ird\" (v TEXT);"
                                "CREATE TABLE keep (v TEXT);"
                                "INSERT INTO a (x, y) VALUES ('live1', 'l'), ('live2', 'l'), ('live3', 'l');"
                                "INSERT INTO \"we\"\"ird\" VALUES ('live');"
                                "INSERT INTO keep VALUES ('untouched');");
  // The copy names its columns in another order, lacks one, and has no
  // table `keep`; its file name needs quoting in SQL text.
  const std::string copy = Make("it's a copy.db",
                                "CREATE TABLE a (x TEXT, id INTEGER PRIMARY KEY AUTOINCREMENT);"
                                "CREATE TABLE \"we\"\"ird\" (v TEXT);"
                                "INSERT INTO a (x, id) VALUES ('copy7', 7);"
                                "INSERT INTO \"we\"\"ird\" VALUES ('copy');");
  std::string error;
  TTableCopyReport report;
  // ASSERT stops the test here, so the later checks never read a database whose restore failed;
  // the error text is printed with the failure.
  ASSERT_TRUE(RestoreDatabaseTables(live, copy, report, error)) << error;
  EXPECT_EQ(Rows(live, "SELECT * FROM a;"), (std::vector<std::string>{"7|copy7|dflt"}));
  EXPECT_EQ(Rows(live, "SELECT * FROM \"we\"\"ird\";"), (std::vector<std::string>{"copy"}));
  // Newer than the copy: back to the moment of the copy, when it was empty.
  EXPECT_TRUE(Rows(live, "SELECT * FROM keep;").empty());
  // Nothing in the copy was surplus, so the report lists nothing set aside and no aside file is
  // created.
  EXPECT_TRUE(report.kept_aside.empty());
  EXPECT_FALSE(std::filesystem::exists(AsideFileFor(live)));
  // The AUTOINCREMENT counter of `a` follows the copy's highest id, 7, not the live value of 3.
  EXPECT_EQ(Rows(live, "SELECT seq FROM sqlite_sequence WHERE name = 'a';"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(Rows(live, "PRAGMA database_list;").size(), 1u) << "the copy is detached again";
}

// A column (a.w) and a table (zz) that exist only in the copy are not added to the live schema.
// They are named in report.kept_aside and written, with whole rows, to the aside file.
TEST_F(DbCopyTest, WhatTheLiveDatabaseHasNoPlaceForIsSetAside) {
  const std::string live = Make("live.db", "CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
                                           "INSERT INTO a (v) VALUES ('live');");
  // A newer engine's copy: a column and a table this one does not have.
  const std::string copy = Make("copy.db", "CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT, w TEXT);"
                                           "INSERT INTO a (v, w) VALUES ('c1', 'w1'), ('c2', 'w2');"
                                           "CREATE TABLE zz (n INTEGER); INSERT INTO zz VALUES (42);");
  std::string error;
  TTableCopyReport report;
  ASSERT_TRUE(RestoreDatabaseTables(live, copy, report, error)) << error;
  EXPECT_EQ(Rows(live, "SELECT * FROM a;"), (std::vector<std::string>{"1|c1", "2|c2"}));
  EXPECT_EQ(Rows(live, "SELECT name FROM sqlite_master WHERE name = 'zz';").size(), 0u) << "the schema stays the engine's";
  // Surplus columns are named "table.column" and whole tables by their bare name; this expects
  // exactly these two names, in this order.
  EXPECT_EQ(report.kept_aside, (std::vector<std::string>{"a.w", "zz"}));
  ASSERT_EQ(report.aside_file, AsideFileFor(live));
  EXPECT_EQ(Rows(report.aside_file, "SELECT * FROM a;"), (std::vector<std::string>{"1|c1|w1", "2|c2|w2"}));
  EXPECT_EQ(Rows(report.aside_file, "SELECT * FROM zz;"), (std::vector<std::string>{"42"}));
  struct stat st;
  ASSERT_EQ(::stat(report.aside_file.c_str(), &st), 0);
  // Only the owner may read and write the aside file (mode 0600).
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Running the upgrade inside the same transaction: a failure there
  // undoes the rows too.
  TRawConnection db(live);
  TTableCopyReport again;
  // CopyTablesFrom works on an open connection and takes an extra callback. When the callback
  // returns false the call fails, and the message the callback wrote is passed through unchanged
  // in `error`.
  EXPECT_FALSE(CopyTablesFrom(db.Get(), dir_.File("copy.db"), AsideFileFor(live), again, error,
                              [](std::string& e) { e = "upgrade refused"; return false; }));
  EXPECT_EQ(error, "upgrade refused");
  EXPECT_EQ(Rows(live, "SELECT * FROM a;"), (std::vector<std::string>{"1|c1", "2|c2"}));
  // When the callback returns true, a table it creates on the same connection is still there
  // afterwards, read through a separate connection.
  ASSERT_TRUE(CopyTablesFrom(db.Get(), dir_.File("copy.db"), AsideFileFor(live), again, error,
                             [&db](std::string&) { db.Exec("CREATE TABLE IF NOT EXISTS added (x TEXT);"); return true; }));
  EXPECT_EQ(Rows(live, "SELECT name FROM sqlite_master WHERE name = 'added';").size(), 1u);
}

// Live holds b before a. In the first case the copy's b is valid and its a breaks NOT NULL, and
// both tables must still show their live rows afterwards.
TEST_F(DbCopyTest, AFailureLeavesEveryTableAsItWas) {
  const std::string live = Make("live.db", "CREATE TABLE b (v TEXT); CREATE TABLE a (v TEXT NOT NULL);"
                                           "INSERT INTO a VALUES ('live a'); INSERT INTO b VALUES ('live b');");
  struct TCase {
    const char* what;
    std::string copy_sql;
    const char* error;
  } cases[] = {
      {"a row the live table refuses, after another table moved",
       "CREATE TABLE b (v TEXT); INSERT INTO b VALUES ('copy b'); CREATE TABLE a (v TEXT); INSERT INTO a VALUES (NULL);",
       "NOT NULL constraint failed: a.v"},
      {"a copy that shares no table", "CREATE TABLE zz (v TEXT); INSERT INTO zz VALUES ('z');",
       "The backup copy holds none of this database's tables."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The index of the case in `cases` (&c - cases) names each copy file, giving copy-0.db and
    // copy-1.db, so the cases never share a file.
    const std::string copy = Make(std::string("copy-") + std::to_string(&c - cases) + ".db", c.copy_sql);
    std::string error;
    TTableCopyReport report;
    EXPECT_FALSE(RestoreDatabaseTables(live, copy, report, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Rows(live, "SELECT v FROM a UNION ALL SELECT v FROM b;"),
              (std::vector<std::string>{"live a", "live b"}));
    // Even a failed restore must leave no aside file behind.
    EXPECT_FALSE(std::filesystem::exists(AsideFileFor(live)));
  }
  std::string error;
  TTableCopyReport report;
  // missing.db is never created. Only a non-empty error is required, not any particular text.
  EXPECT_FALSE(RestoreDatabaseTables(live, dir_.File("missing.db"), report, error));
  EXPECT_FALSE(error.empty());
}

// The database is in WAL mode, and a second connection adds row '2' and stays open until the end
// of the test. The snapshot must still contain both rows, and it is created with mode 0600.
TEST_F(DbCopyTest, SnapshotOfALiveFileIsWholeAndPrivate) {
  const std::string live = Make("live.db", "PRAGMA journal_mode=WAL; CREATE TABLE a (v TEXT); INSERT INTO a VALUES ('1');");
  TRawConnection writer(live);
  writer.Exec("INSERT INTO a VALUES ('2');");  // still in the write-ahead log
  std::string error;
  ASSERT_TRUE(SnapshotDatabaseFile(live, dir_.File("snap.db"), error)) << error;
  EXPECT_EQ(Rows(dir_.File("snap.db"), "SELECT v FROM a;"), (std::vector<std::string>{"1", "2"}));
  struct stat st;
  ASSERT_EQ(::stat(dir_.File("snap.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Snapshotting a source file that does not exist fails.
  EXPECT_FALSE(SnapshotDatabaseFile(dir_.File("missing.db"), dir_.File("snap2.db"), error));
}

}  // namespace
}  // namespace tovani::testing
