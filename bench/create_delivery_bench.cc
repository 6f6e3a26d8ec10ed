// Figure 1: CreateDelivery in-process, one order per call on a warm copy of
// the large database, against raw SQLite running the same statements with
// the same values through statements prepared once, in a tight loop.
//   create_delivery_bench --db=FILE [--rounds=N] [--orders-per-round=N] [benchmark flags]
// The two are measured in alternating rounds on two copies of the same file
// and with the same number of orders, so both files grow alike; the figure
// is the ratio of the median round times (raw / engine), target >= 0.6.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "depot/gas_water_db.h"
#include "depot/schema.h"
#include "depot/vocabulary.h"
#include "base/clock.h"
#include "base/text.h"

namespace tovani::bench {
namespace {

// Every stamp and order year is derived from this one instant, both in the engine's clock and in
// the raw loop, so the two write the same values on every run.
constexpr std::time_t kBenchNow = 1741349109;  // a fixed instant: stamps never depend on the wall clock

// One order as the route hands it to CreateDelivery, with every value the
// statements receive already worked out, so the raw loop does nothing but SQL.
struct TRawOrder {
  // `in` is the request handed to CreateDelivery. The other fields are what the raw statements
  // bind: the normalized sale type, payment, reference and status, and the shells returned and
  // still owed.
  TDeliveryRequest in;
  std::string sale_type, payment, mpesa_ref, status;
  int32_t returned = 0, unreturned = 0;
};

class TRawDb {
 public:
  explicit TRawDb(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("open " + path);
    sqlite3_exec(db_, kDepotPragmas, nullptr, nullptr, nullptr);
  }
  // Cached statements are finalized before the close, since a handle with statements still open
  // does not close.
  ~TRawDb() {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  sqlite3* Get() { return db_; }
  // Prepared once per text, reset before reuse.
  sqlite3_stmt* St(const char* sql) {
    // The cache is keyed by the pointer, not by the text, so each call site's literal maps to one
    // prepared statement. The reference lets a first use store the new statement in place.
    sqlite3_stmt*& st = cache_[sql];
    if (!st && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    // The reset rewinds a statement left mid-step by its last use. Bindings survive a reset, and
    // every caller binds all of its parameters again.
    sqlite3_reset(st);
    return st;
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_;
};

void Text(sqlite3_stmt* st, int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as the lowered phone or the
  // notes buffer may end before the step.
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

void Done(sqlite3_stmt* st) {
  // Any result but SQLITE_DONE throws, ending the bench rather than timing a half-done order.
  if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("raw statement failed");
}

// The statements CreateDelivery runs for one order, in its order.
void RawCreateDelivery(TRawDb& db, const TRawOrder& o, const std::string& stamp, const std::string& year) {
  sqlite3_stmt* st = db.St("SELECT * FROM cylinders WHERE id = :id LIMIT 1;");
  sqlite3_bind_int(st, 1, o.in.cylinder_id);
  if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("item missing");
  // Columns are read by position from SELECT *: 2 is the brand name, 4 the refill price, 5 the
  // outright price and 6 the deposit, so this depends on the cylinders table's column order.
  std::string brand = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
  double deposit = sqlite3_column_double(st, 6);
  double refill = sqlite3_column_double(st, 4), outright = sqlite3_column_double(st, 5);
  sqlite3_reset(st);  // a statement left open would pin the write-ahead log
  // A given price above 0.001 is rounded and used. Otherwise an outright sale takes the outright
  // price and every other type the refill price.
  double unit = o.in.unit_price > 0.001 ? RoundMoney(o.in.unit_price) : o.sale_type == kSaleOutright ? outright : refill;
  // A counter order without a given fee pays 0; only a rider order falls back to the settings'
  // default fee below.
  double fee = o.in.fee_given ? o.in.delivery_fee : 0;
  std::string rider_name = kCounterPickup;
  if (o.in.rider_id > 0) {
    st = db.St("SELECT * FROM riders WHERE id = :id LIMIT 1;");
    sqlite3_bind_int(st, 1, o.in.rider_id);
    if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("rider missing");
    rider_name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_reset(st);
    if (!o.in.fee_given) {
      st = db.St("SELECT default_delivery_fee FROM settings WHERE id = 1;");
      sqlite3_step(st);
      fee = sqlite3_column_double(st, 0);
      sqlite3_reset(st);
    }
  }
  // For example, 2 units at 1200 with a 150 fee gives a total of 2550.
  double total = RoundMoney(o.in.qty * unit + fee);

  // IMMEDIATE takes the write lock before the count, so the order number is chosen and inserted
  // under one lock.
  db.Exec("BEGIN IMMEDIATE;");
  st = db.St("SELECT COUNT(*) AS cnt FROM deliveries;");
  sqlite3_step(st);
  // The first candidate is the row count plus one. With 500 orders, 501 is tried, then 502 and
  // onward while a number is taken.
  long long n = sqlite3_column_int64(st, 0) + 1;
  sqlite3_reset(st);
  std::string order_no;
  for (;; ++n) {
    order_no = FormatOrderNumber(year, n);
    st = db.St("SELECT COUNT(*) AS cnt FROM deliveries WHERE order_no = :no;");
    Text(st, 1, order_no);
    sqlite3_step(st);
    const bool taken = sqlite3_column_int64(st, 0) != 0;
    sqlite3_reset(st);
    if (!taken) break;
  }
  st = db.St(
      "UPDATE cylinders SET full_stock = full_stock - :qty, empty_stock = empty_stock + :ret, "
      "customer_held_empties = customer_held_empties + :unret WHERE id = :cid;");
  sqlite3_bind_int(st, 1, o.in.qty);
  sqlite3_bind_int(st, 2, o.returned);
  sqlite3_bind_int(st, 3, o.unreturned);
  sqlite3_bind_int(st, 4, o.in.cylinder_id);
  Done(st);
  if (o.unreturned > 0) {
    bool by_phone = !o.in.customer_phone.empty();
    // A ledger line is matched by phone when there is one, otherwise by name; both sides are
    // lowered so case does not matter.
    st = db.St(by_phone ? "SELECT id FROM empties_ledger WHERE cylinder_id = :cid AND LOWER(customer_phone) = :ph LIMIT 1;"
                        : "SELECT id FROM empties_ledger WHERE cylinder_id = :cid AND LOWER(customer_name) = :cn LIMIT 1;");
    sqlite3_bind_int(st, 1, o.in.cylinder_id);
    Text(st, 2, AsciiLower(by_phone ? o.in.customer_phone : o.in.customer_name));
    int ledger_id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_reset(st);
    char notes[256];
    // The note says "+N unreturned" when it adds to an existing line and "N ... owed" when it
    // opens one; snprintf cuts it at 255 bytes.
    std::snprintf(notes, sizeof notes, ledger_id ? "+%d unreturned shell(s) on %s (%s)" : "%d empty shell(s) owed from %s (%s)",
                  o.unreturned, order_no.c_str(), o.sale_type.c_str());
    if (ledger_id) {
      st = db.St(
          "UPDATE empties_ledger SET customer_name = :cn, estate_address = :ea, empties_owed = empties_owed + :add_ow, "
          "deposit_held = deposit_held + :add_dep, last_updated = :lu, notes = :nt WHERE id = :lid;");
      Text(st, 1, o.in.customer_name);
      Text(st, 2, o.in.estate_address);
      sqlite3_bind_int(st, 3, o.unreturned);
      // The deposit added is the unreturned count times the item's deposit, rounded: 2 shells at
      // 1500 adds 3000.
      sqlite3_bind_double(st, 4, RoundMoney(o.unreturned * deposit));
      Text(st, 5, stamp);
      Text(st, 6, notes);
      sqlite3_bind_int(st, 7, ledger_id);
    } else {
      st = db.St(
          "INSERT INTO empties_ledger (customer_name, customer_phone, estate_address, cylinder_id, cylinder_name, "
          "empties_owed, deposit_held, last_updated, notes) VALUES (:cn, :cp, :ea, :cid, :cname, :ow, :dep, :lu, :nt);");
      Text(st, 1, o.in.customer_name);
      Text(st, 2, o.in.customer_phone);
      Text(st, 3, o.in.estate_address);
      sqlite3_bind_int(st, 4, o.in.cylinder_id);
      Text(st, 5, brand);
      sqlite3_bind_int(st, 6, o.unreturned);
      sqlite3_bind_double(st, 7, RoundMoney(o.unreturned * deposit));
      Text(st, 8, stamp);
      Text(st, 9, notes);
    }
    Done(st);
  }
  if (o.in.rider_id > 0) {
    bool cash = o.payment == kPayCash, mpesa = o.payment == kPayMpesa;
    // Cash and M-Pesa add the total to the rider's matching column, and any other payment only
    // counts the delivery. The parameter positions differ: :amt is 1 and :rid is 2 in the first
    // two, while :rid is 1 in the third.
    st = db.St(cash    ? "UPDATE riders SET deliveries_count = deliveries_count + 1, cash_collected = cash_collected + :amt WHERE id = :rid;"
               : mpesa ? "UPDATE riders SET deliveries_count = deliveries_count + 1, mpesa_collected = mpesa_collected + :amt WHERE id = :rid;"
                       : "UPDATE riders SET deliveries_count = deliveries_count + 1 WHERE id = :rid;");
    if (cash || mpesa) {
      sqlite3_bind_double(st, 1, total);
      sqlite3_bind_int(st, 2, o.in.rider_id);
    } else {
      sqlite3_bind_int(st, 1, o.in.rider_id);
    }
    Done(st);
  }
  st = db.St(
      "INSERT INTO deliveries (order_no, customer_name, customer_phone, estate_address, cylinder_id, cylinder_name, "
      "sale_type, qty, empties_returned, unit_price, delivery_fee, total_amount, payment_method, mpesa_ref, rider_id, "
      "rider_name, status, created_at) VALUES (:on, :cn, :cp, :ea, :cid, :cname, :st, :qty, :er, :up, :df, :ta, :pm, "
      ":mr, :rid, :rn, :stat, :ca);");
  Text(st, 1, order_no);
  Text(st, 2, o.in.customer_name);
  Text(st, 3, o.in.customer_phone);
  Text(st, 4, o.in.estate_address);
  sqlite3_bind_int(st, 5, o.in.cylinder_id);
  Text(st, 6, brand);
  Text(st, 7, o.sale_type);
  sqlite3_bind_int(st, 8, o.in.qty);
  sqlite3_bind_int(st, 9, o.returned);
  sqlite3_bind_double(st, 10, unit);
  sqlite3_bind_double(st, 11, fee);
  sqlite3_bind_double(st, 12, total);
  Text(st, 13, o.payment);
  Text(st, 14, o.mpesa_ref);
  // Counter orders store rider 0 and the counter-pickup name.
  sqlite3_bind_int(st, 15, o.in.rider_id > 0 ? o.in.rider_id : 0);
  Text(st, 16, rider_name);
  Text(st, 17, o.status);
  Text(st, 18, stamp);
  Done(st);
  // Reading the new row id and passing it through DoNotOptimize keeps the insert's result from
  // being treated as unused.
  benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db.Get()));
  db.Exec("COMMIT;");
}

// Shared with the benchmark functions through g_state, since they receive only the benchmark
// state. next_engine and next_raw walk the same order list separately, so both sides see the same
// sequence.
struct TBenchState {
  std::unique_ptr<TGasWaterDB> engine;
  std::unique_ptr<TRawDb> raw;
  std::vector<TRawOrder> orders;
  size_t next_engine = 0, next_raw = 0;
};
TBenchState* g_state = nullptr;

// A mix like a depot's day: known customers (their ledger line is found),
// new ones and walk-ins; every sale type; counter and rider orders; every
// payment method. Items get ample stock first so no order is refused.
std::vector<TRawOrder> PlanOrders(sqlite3* db, size_t count) {
  struct TKnown {
    std::string name, phone;
    int32_t item;
  };
  std::vector<TKnown> known;
  sqlite3_stmt* st = nullptr;
  // Up to 2000 existing ledger lines supply the known customers, each with the item already on
  // their line.
  sqlite3_prepare_v2(db, "SELECT customer_name, customer_phone, cylinder_id FROM empties_ledger ORDER BY id LIMIT 2000;",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    known.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                     reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_int(st, 2)});
  sqlite3_finalize(st);
  int items = 0, riders = 0;
  // Item and rider numbers are drawn as 1 up to the largest id, taken from MAX(id).
  sqlite3_prepare_v2(db, "SELECT (SELECT MAX(id) FROM cylinders), (SELECT MAX(id) FROM riders);", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) {
    items = sqlite3_column_int(st, 0);
    riders = sqlite3_column_int(st, 1);
  }
  sqlite3_finalize(st);
  if (known.empty() || items < 1 || riders < 1) throw std::runtime_error("the bench database has no catalogue");

  // Mixed spellings such as "refill" and "mpesa" make the normalization run as it does for real
  // input.
  const char* sale_types[] = {"Refill Exchange", "refill", "Credit Empty", "Outright + Cylinder", "accessory"};
  const char* payments[] = {"M-Pesa", "Cash", "Credit", "Bank", "mpesa"};
  std::vector<TRawOrder> orders;
  // A xorshift generator with a fixed seed yields the same plan on every run; next(n) returns a
  // value from 0 to n - 1.
  uint64_t x = 88172645463325252ull;
  auto next = [&x](uint64_t n) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return static_cast<int32_t>(x % n);
  };
  for (size_t i = 0; i < count; ++i) {
    TDeliveryRequest in;
    int kind = next(10);
    // Kinds 0 to 5 (six in ten) are known customers, 6 and 7 new ones, 8 and 9 walk-ins.
    if (kind < 6) {
      const TKnown& k = known[next(known.size())];
      in.customer_name = k.name, in.customer_phone = k.phone, in.cylinder_id = k.item;
    } else if (kind < 8) {
      in.customer_name = "New Customer " + std::to_string(i);
      in.customer_phone = "0799" + std::to_string(100000 + i);
      in.cylinder_id = 1 + next(items);
    } else {
      in.customer_name.clear();  // walk-in: no name, no phone
      in.cylinder_id = 1 + next(items);
    }
    in.estate_address = "House " + std::to_string(1 + next(300)) + ", Umoja";
    in.sale_type = sale_types[next(5)];
    in.payment_method = payments[next(5)];
    in.mpesa_ref =
        in.payment_method[0] == 'M' || in.payment_method[0] == 'm' ? "qk" + std::to_string(700000 + i) + "xz" : "";
    in.qty = 1 + next(3);
    // Between 1 and 3 units, with 0 to qty empties returned and six in ten orders going to a
    // rider. Half the orders give a fee of 150; the rest leave it to the defaults.
    in.empties_returned = next(in.qty + 1);
    in.rider_id = next(10) < 6 ? 1 + next(riders) : 0;
    in.fee_given = next(2) == 0;
    in.delivery_fee = in.fee_given ? 150 : 0;
    TRawOrder o;
    o.in = in;
    // The walk-in name is written into the request itself, so the engine and the raw loop store
    // the same customer name.
    o.in.customer_name = Trim(in.customer_name).empty() ? kWalkInCustomer : in.customer_name;
    o.in.estate_address = in.estate_address;
    orders.push_back(std::move(o));
  }
  return orders;
}

// Fills in what CreateDelivery would work out before its first statement.
void Resolve(sqlite3* db, TRawOrder& o) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT category FROM cylinders WHERE id = ?;", -1, &st, nullptr);
  sqlite3_bind_int(st, 1, o.in.cylinder_id);
  std::string category = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
  sqlite3_finalize(st);
  // An item in the accessory category is always sold as an accessory, whatever sale type was
  // asked; other items normalize the asked type.
  o.sale_type = category == kCategoryAccessory ? std::string(kSaleAccessory) : NormalizeSaleType(o.in.sale_type);
  o.payment = NormalizePaymentMethod(o.in.payment_method);
  o.mpesa_ref = NormalizeCode(o.in.mpesa_ref, false);
  o.status = NormalizeStatus("", o.in.rider_id);
  // Only a refill exchange takes returned shells, clamped to 0 through qty; every other type
  // returns none.
  if (o.sale_type == kSaleRefillExchange) o.returned = std::clamp(o.in.empties_returned, 0, o.in.qty);
  o.unreturned = EmptiesOwedBy(o.sale_type, o.in.qty, o.returned);
}

void CreateOne(TGasWaterDB& db, const TRawOrder& o) {
  TDeliveryResult out;
  std::string error;
  // A refusal throws, since a refused order would time a shorter path than the raw loop's.
  if (!db.CreateDelivery(o.in, out, error)) throw std::runtime_error("CreateDelivery refused: " + error);
  benchmark::DoNotOptimize(out.delivery.id);
}

void BM_CreateDelivery(benchmark::State& state) {
  TBenchState& s = *g_state;
  // The index wraps over the 4096 planned orders, so long runs reuse them in the same order.
  for (auto _ : state) CreateOne(*s.engine, s.orders[s.next_engine++ % s.orders.size()]);
  state.SetItemsProcessed(state.iterations());
}

void BM_RawSqliteDelivery(benchmark::State& state) {
  TBenchState& s = *g_state;
  // Stamp and year are worked out once outside the timed loop, as the raw side needs no clock.
  const std::string stamp = LocalStamp(kBenchNow), year = LocalYear(kBenchNow);
  for (auto _ : state) RawCreateDelivery(*s.raw, s.orders[s.next_raw++ % s.orders.size()], stamp, year);
  state.SetItemsProcessed(state.iterations());
}

// Keeps every run's time per order while the console shows the usual table.
class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  TCollectingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only iteration runs are kept, not aggregates. Each is stored as seconds per order:
    // accumulated real time divided by iterations.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times_[r.run_name.function_name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    // The middle of the sorted round times; with an even count this is the upper of the two middle
    // values.
    return v[v.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

std::string CopyOf(const std::string& source, const std::string& name) {
  namespace fs = std::filesystem;
  // One folder per process id holds both copies and is deleted at the end of main.
  fs::path dir = fs::temp_directory_path() / ("tovani_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path target = dir / name;
  // Stale -wal and -shm files from an earlier run are removed, so the copy does not open with
  // another file's write-ahead log; copy_file would also refuse an existing target.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(target.string() + suffix);
  fs::copy_file(source, target);
  return target.string();
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  std::string db_file;
  int rounds = 5, per_round = 2000;
  // Arguments this program does not read are handed on to the benchmark library, with argv[0]
  // first as it expects.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--db=", 5)) db_file = argv[i] + 5;
    else if (!std::strncmp(argv[i], "--rounds=", 9)) rounds = std::atoi(argv[i] + 9);
    else if (!std::strncmp(argv[i], "--orders-per-round=", 19)) per_round = std::atoi(argv[i] + 19);
    else rest.push_back(argv[i]);
  }
  if (db_file.empty()) {
    std::fprintf(stderr, "usage: %s --db=FILE [--rounds=N] [--orders-per-round=N]\n", argv[0]);
    return 2;
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());

  TBenchState state;
  std::string engine_file = CopyOf(db_file, "engine.sqlite3");
  std::string raw_file = CopyOf(db_file, "raw.sqlite3");
  // Both copies get ample stock. Each handle closes at the end of its loop pass, before the raw
  // file is reopened below and the engine opens its copy.
  for (const std::string& f : {engine_file, raw_file}) {
    TRawDb db(f);
    db.Exec("UPDATE cylinders SET full_stock = 100000000;");
  }
  state.raw = std::make_unique<TRawDb>(raw_file);
  // The orders are planned on the raw copy, which holds the same rows as the engine copy at this
  // point.
  state.orders = PlanOrders(state.raw->Get(), 4096);
  for (TRawOrder& o : state.orders) Resolve(state.raw->Get(), o);
  // The engine's clock is fixed at kBenchNow, matching the stamps the raw loop binds.
  state.engine = std::make_unique<tovani::TGasWaterDB>(engine_file, false, [] { return kBenchNow; });
  g_state = &state;

  // Warm both files and both statement caches with the same orders.
  const std::string stamp = tovani::LocalStamp(kBenchNow), year = tovani::LocalYear(kBenchNow);
  // 300 orders on each side warm the page caches and the statement caches before anything is
  // timed.
  for (int i = 0; i < 300; ++i) {
    CreateOne(*state.engine, state.orders[state.next_engine++ % state.orders.size()]);
    RawCreateDelivery(*state.raw, state.orders[state.next_raw++ % state.orders.size()], stamp, year);
  }
  // Alternating rounds with a fixed number of orders each: both files grow
  // alike and a slow moment of the machine hits both.
  for (int r = 0; r < rounds; ++r) {
    // Registering the pair once per round interleaves them, raw then engine, for `rounds` rounds
    // of exactly per_round orders.
    benchmark::RegisterBenchmark("BM_RawSqliteDelivery", BM_RawSqliteDelivery)
        ->Iterations(per_round)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CreateDelivery", BM_CreateDelivery)
        ->Iterations(per_round)->Unit(benchmark::kMicrosecond);
  }
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  double raw = reporter.Median("BM_RawSqliteDelivery"), engine = reporter.Median("BM_CreateDelivery");
  // Raw time over engine time: raw at 40 us and engine at 50 us gives 0.80, a PASS. An engine time
  // of 0 gives a ratio of 0.
  double ratio = engine > 0 ? raw / engine : 0;
  std::printf("FIGURE 1 CreateDelivery vs raw SQLite: engine %.1f us/order, raw %.1f us/order, ratio %.2f "
              "(target >= 0.60) %s\n",
              engine * 1e6, raw * 1e6, ratio, ratio >= 0.6 ? "PASS" : "MISS");
  // Both handles are closed before their folder is deleted.
  state.engine.reset();
  state.raw.reset();
  std::filesystem::remove_all(std::filesystem::path(engine_file).parent_path());
  return 0;
}
