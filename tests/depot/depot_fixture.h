// A depot database in a temporary folder with a fixed clock, and small
// helpers to stock it and to look at its tables with plain SQL.
// Header-only: the test build compiles only *_test.cc files.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "depot/gas_water_db.h"
#include "support/db_access.h"
#include "support/depot_seed.h"
#include "support/test_support.h"

namespace tovani::testing {

// Runs `sql` on a connection and returns every row as "a|b|c" (NULL as
// "<null>"); raises TDbError with SQLite's message.
inline std::vector<std::string> QueryRows(sqlite3* db, const std::string& sql) {
  TStatement st(db, sql);
  std::vector<std::string> rows;
  while (st.Step()) {
    std::string row;
    for (int i = 0; i < st.ColumnCount(); ++i) {
      if (i > 0) row += '|';
      row += sqlite3_column_type(st.Raw(), i) == SQLITE_NULL ? "<null>" : st.Text(i);
    }
    rows.push_back(row);
  }
  return rows;
}

// A file's bytes; empty when it does not exist.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The first column of the first row as an integer (0 when no row).
inline long long QueryInt(sqlite3* db, const std::string& sql) {
  TStatement st(db, sql);
  return st.Step() ? st.Int64(0) : 0;
}

// Every row of a table in id order.
inline std::vector<std::string> DumpTable(sqlite3* db, const std::string& table) {
  return QueryRows(db, "SELECT * FROM " + table + " ORDER BY id;");
}

// A second, independent connection to a database file: sees committed data only.
class TRawConnection {
 public:
  explicit TRawConnection(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw TDbError(sqlite3_errmsg(db_));
    sqlite3_busy_timeout(db_, 5000);
  }
  ~TRawConnection() { sqlite3_close(db_); }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;
  sqlite3* Get() { return db_; }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "";
      sqlite3_free(err);
      throw TDbError(msg);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

// An order with the defaults these tests build on (a known customer's cash
// refill of item 1 at the counter); tests change what they are about.
inline TDeliveryRequest TestOrder() {
  TDeliveryRequest o;
  o.customer_name = "Jane Wanjiru";
  o.customer_phone = "0711000001";
  o.estate_address = "Estate A";
  o.cylinder_id = 1;
  o.sale_type = "refill";
  o.payment_method = "cash";
  return o;
}

struct TOrderResult {
  bool ok = false;
  TDeliveryRecord rec;
  int32_t owed_added = 0;
  std::string error;
};

class TDepotTest : public ::testing::Test {
 protected:
  // 7 March 2025, 14:05:09 local time.
  TDepotTest() : now_(LocalTime(2025, 3, 7, 14, 5, 9)) {}

  std::string DbPath() const { return dir_.File("data/gas_water.sqlite3"); }
  TGasWaterDB& Open(bool seed_demo = false) {
    db_.reset();
    db_ = std::make_unique<TGasWaterDB>(DbPath(), seed_demo, FixedClock(&now_));
    return *db_;
  }
  void Close() { db_.reset(); }
  TGasWaterDB& Db() { return *db_; }
  sqlite3* Conn() { return TGasWaterDBTestAccess::Connection(*db_); }
  // The database file and its write-ahead log as they are on disk.
  std::string FilesBytes() { return FileBytes(DbPath()) + "|" + FileBytes(DbPath() + "-wal"); }
  // Runs statement text on the depot's own connection; raises TDbError.
  void Exec(const std::string& sql) { TGasWaterDBTestAccess::Exec(*db_, sql); }

  // Adds a catalogue row through SaveCylinder and returns its id.
  int32_t AddItem(const std::string& sku, const std::string& brand, const std::string& category,
                  double refill_price, double outright_price, double deposit, int32_t full,
                  int32_t empty = 0, int32_t held = 0) {
    return SaveTestItem(*db_, {.sku = sku,
                               .brand_name = brand,
                               .category = category,
                               .refill_price = refill_price,
                               .outright_price = outright_price,
                               .deposit_value = deposit,
                               .full_stock = full,
                               .empty_stock = empty,
                               .customer_held_empties = held});
  }
  int32_t AddRider(const std::string& name) {
    return SaveTestRider(*db_, {.full_name = name, .phone = "0722000000", .bike_plate = "KMAA 001A", .route_zone = "Zone"});
  }
  TCylinderRecord Item(int32_t id) {
    TCylinderRecord r;
    EXPECT_TRUE(db_->GetCylinder(id, r)) << "no item " << id;
    return r;
  }
  TRiderRecord Rider(int32_t id) {
    TRiderRecord r;
    EXPECT_TRUE(db_->GetRider(id, r)) << "no rider " << id;
    return r;
  }
  TOrderResult Sell(const TDeliveryRequest& o) {
    TOrderResult r;
    TDeliveryResult out;
    r.ok = db_->CreateDelivery(o, out, r.error);
    r.rec = std::move(out.delivery);
    r.owed_added = out.empties_owed_added;
    return r;
  }

  TTempDir dir_;
  std::time_t now_;
  std::unique_ptr<TGasWaterDB> db_;
};

}  // namespace tovani::testing
