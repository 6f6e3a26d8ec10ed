// Table-wise restores between real SQLite files: what moves, what stays,
// names that need quoting, and a failure that leaves everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "depot/db_copy.h"
#include "depot/depot_fixture.h"

namespace tovani::testing {
namespace {

class DbCopyTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::string& sql) {
    const std::string path = dir_.File(name);
    TRawConnection db(path);
    db.Exec(sql);
    return path;
  }
  std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
    TRawConnection db(path);
    return QueryRows(db.Get(), sql);
  }

  TTempDir dir_;
};

TEST_F(DbCopyTest, RowsMoveByColumnNameAndUncopiedTablesStay) {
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
  ASSERT_TRUE(RestoreDatabaseTables(live, copy, error)) << error;
  EXPECT_EQ(Rows(live, "SELECT * FROM a;"), (std::vector<std::string>{"7|copy7|dflt"}));
  EXPECT_EQ(Rows(live, "SELECT * FROM \"we\"\"ird\";"), (std::vector<std::string>{"copy"}));
  EXPECT_EQ(Rows(live, "SELECT * FROM keep;"), (std::vector<std::string>{"untouched"}));
  EXPECT_EQ(Rows(live, "SELECT seq FROM sqlite_sequence WHERE name = 'a';"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(Rows(live, "PRAGMA database_list;").size(), 1u) << "the copy is detached again";
}

TEST_F(DbCopyTest, AFailureLeavesEveryTableAsItWas) {
  const char* schema = "CREATE TABLE a (v TEXT); CREATE TABLE b (v TEXT);";
  const std::string live = Make("live.db", std::string(schema) + "INSERT INTO a VALUES ('live a');"
                                                                 "INSERT INTO b VALUES ('live b');");
  struct TCase {
    const char* what;
    std::string copy_sql;
    const char* error;
  } cases[] = {
      {"a table the live database lacks, after others moved",
       std::string(schema) + "INSERT INTO a VALUES ('copy a'); CREATE TABLE zz (v TEXT);", "no such table: main.zz"},
      {"a column the live table lacks", "CREATE TABLE a (v TEXT, w TEXT); INSERT INTO a VALUES ('c', 'd');",
       "table main.a has no column named w"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string copy = Make(std::string("copy-") + std::to_string(&c - cases) + ".db", c.copy_sql);
    std::string error;
    EXPECT_FALSE(RestoreDatabaseTables(live, copy, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Rows(live, "SELECT v FROM a UNION ALL SELECT v FROM b;"),
              (std::vector<std::string>{"live a", "live b"}));
  }
  std::string error;
  EXPECT_FALSE(RestoreDatabaseTables(live, dir_.File("missing.db"), error));
  EXPECT_FALSE(error.empty());
}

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
  EXPECT_FALSE(SnapshotDatabaseFile(dir_.File("missing.db"), dir_.File("snap2.db"), error));
}

}  // namespace
}  // namespace tovani::testing
