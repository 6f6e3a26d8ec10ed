// A whole engine on loopback with a depot made through the API, and the
// helpers the backup tests share: JSON calls, every row of the database,
// and a second engine in a folder of its own. Header-only.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/json.h"
#include "depot/db_copy.h"
#include "depot/statement.h"
#include "engine/engine_fixture.h"

namespace tovani::testing {

inline TJson JsonOf(const THttpResult& r) {
  TJson doc = TJson::parse(r.body, nullptr, false);
  return doc.is_discarded() ? TJson::object() : doc;
}

inline std::string ErrorOf(const THttpResult& r) {
  TJson doc = JsonOf(r);
  return doc.is_object() && doc.contains("error") && doc["error"].is_string() ? doc["error"].get<std::string>() : "";
}

// Every row of every table (sqlite_sequence included) of the database
// file, read through a connection of its own, table by table in rowid order.
inline std::map<std::string, std::vector<std::string>> AllRows(const std::string& db_path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_busy_timeout(db, 5000);
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string> tables;
  {
    TStatement st(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;");
    while (st.Step()) tables.push_back(st.Text(0));
  }
  for (const std::string& t : tables) {
    TStatement st(db, "SELECT * FROM \"" + t + "\" ORDER BY rowid;");
    std::vector<std::string>& rows = out[t];
    while (st.Step()) {
      std::string row;
      for (int i = 0; i < st.ColumnCount(); ++i) row += (i ? "|" : "") + st.Text(i);
      rows.push_back(row);
    }
  }
  sqlite3_close(db);
  return out;
}

// The first column of the first row of `sql`, as text ("" when no row).
inline std::string QueryText(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_busy_timeout(db, 5000);
  std::string result;
  {
    TStatement st(db, sql);
    if (st.Step()) result = st.Text(0);
  }
  sqlite3_close(db);
  return result;
}

inline std::string IntegrityOf(const std::string& db_path) { return QueryText(db_path, "PRAGMA integrity_check;"); }

inline constexpr const char* kPassword = "depot-secret-42";

class TBackupEngineTest : public TEngineServerTest {
 protected:
  THttpResult PostJson(const std::string& path, const TJson& body) { return Post(path, WriteJsonCompact(body)); }

  // A delivery of one unit of `item`, tagged by its M-Pesa reference.
  THttpResult Sale(int item, const std::string& tag, const std::string& sale_type = "Refill Exchange") {
    return PostJson("/api/delivery", {{"cylinder_id", item}, {"qty", 1}, {"empties_returned", 0},
                                      {"sale_type", sale_type}, {"customer_name", "Customer " + tag},
                                      {"customer_phone", "0722" + std::to_string(tag.size()) + "00000"},
                                      {"payment_method", "M-Pesa"}, {"mpesa_ref", tag}});
  }

  // A catalogue, a rider, sales, a refill, a return of shells and settings,
  // all through the API; answers the gas item's id.
  int MakeDepot() {
    THttpResult gas = PostJson("/api/cylinder", {{"sku", "GAS-13"}, {"brand_name", "Backup Gas 13kg"},
                                                 {"category", "LPG 13kg"}, {"refill_price", 2900},
                                                 {"outright_price", 7200}, {"deposit_value", 3500},
                                                 {"full_stock", 500}, {"empty_stock", 40}});
    EXPECT_EQ(gas.status, 200) << gas.body;
    const int item = JsonOf(gas).value("id", 0);
    EXPECT_EQ(PostJson("/api/rider", {{"full_name", "Rider Otieno"}, {"phone", "0700000001"}}).status, 200);
    EXPECT_EQ(Sale(item, "SALE-1").status, 200);
    EXPECT_EQ(Sale(item, "SALE-2", "Credit Empty").status, 200);
    EXPECT_EQ(PostJson("/api/refill-batch", {{"cylinder_id", item}, {"qty", 20}, {"unit_cost", 1800}}).status, 200);
    EXPECT_EQ(PostJson("/api/empty-return", {{"ledger_id", 1}, {"qty", 1}}).status, 200);
    EXPECT_EQ(PostJson("/api/settings", {{"depot_name", "Backup Test Depot"}}).status, 200);
    return item;
  }

  TJson RunBackup(const TJson& body = {{"passphrase", kPassword}}) {
    THttpResult r = PostJson("/api/tovani/backup/run-now", body);
    EXPECT_EQ(r.status, 200) << r.body;
    return JsonOf(r);
  }

  THttpResult Restore(const TJson& body) { return PostJson("/api/tovani/backup/restore", body); }

  std::filesystem::path DataPath(const std::string& name) const { return AppPath() / "data" / name; }
  std::filesystem::path BackupsPath() const { return AppPath() / "backups"; }

  // A consistent copy of the running engine's depot database, as bytes.
  std::string DepotCopy() {
    const std::string copy = (dir_.Path() / ("depot-copy-" + RandomHex(4) + ".sqlite3")).string();
    std::string error;
    EXPECT_TRUE(SnapshotDatabaseFile(DbPath(), copy, error)) << error;
    return ReadFile(copy);
  }

  TJson Config() { return TJson::parse(ReadFile(DataPath("tovani_backup_config.json"))); }
};

// A second engine in a folder of its own, on its own port.
class TSecondEngine {
 public:
  TSecondEngine(const std::filesystem::path& folder, std::time_t* now)
      : env_(folder.string() + "/", now) {
    std::filesystem::create_directories(folder / "ui");
    port_ = FreePortRange(1);
    app_ = std::make_unique<TEngineApp>(env_, static_cast<uint16_t>(port_));
    app_->Start();
    EXPECT_TRUE(WaitUntilOpen(port_));
  }
  THttpResult PostJson(const std::string& path, const TJson& body) {
    return HttpCall(port_, "POST", path, WriteJsonCompact(body));
  }
  TTestEnv& Env() { return env_; }

 private:
  TTestEnv env_;
  int port_ = 0;
  std::unique_ptr<TEngineApp> app_;
};

}  // namespace tovani::testing
