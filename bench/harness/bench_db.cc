/*
 * Builds the benchmark database in a fixed order. TGasWaterDB creates the file and schema, then
 * TDb writes every row through prepared statements in one transaction. A single TRandom drives
 * every draw, so the order of the draws decides the content, and reordering any of them changes
 * the file. Writing the orders adds up each rider's drops and takings, and writing the ledger adds
 * up each item's owed shells. The catalogue and rider rows are written afterwards, so they carry
 * those totals. Refill batches come last, then a commit and a WAL checkpoint.
 */
#include "bench/harness/bench_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"
#include "base/clock.h"

namespace tovani::bench {
namespace {

constexpr int kDays = 365;

// SplitMix64: tiny, fast and the same on every platform, unlike the
// standard distributions whose output depends on the library.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns 0 for n <= 0 without drawing; otherwise the draw modulo n, so 0 to n-1.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Inclusive at both ends: Between(2, 4) is 2 + Below(3), so 2, 3 or 4.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // True for draws 0 to percent-1 out of 100: Chance(8) holds for 8 of the 100 values.
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

// The bounds passed to Below at each use (16, 12, 15, 10, 5 and 5 for kCategories) must match
// these tables' sizes.
const char* const kFirstNames[] = {"Wanjiru", "Otieno", "Achieng", "Kamau", "Njeri",  "Mutua",
                                   "Chebet",  "Kiprop", "Akinyi",  "Omondi", "Wambui", "Mwangi",
                                   "Atieno",  "Kibet",  "Nduta",   "Barasa"};
const char* const kLastNames[] = {"Kariuki", "Odhiambo", "Mwende", "Njoroge", "Wekesa", "Kipchoge",
                                  "Muthoni", "Onyango",  "Ruto",   "Gitau",   "Nyambura", "Ouma"};
const char* const kEstates[] = {"Kahawa West",  "Roysambu",   "Kilimani",  "South B",   "Umoja",
                                "Githurai 45",  "Kasarani",   "Embakasi",  "Lang'ata",  "Ruaka",
                                "Syokimau",     "Donholm",    "Zimmerman", "Pipeline",  "Kileleshwa"};
const char* const kBrands[] = {"Total",   "K-Gas",    "Pro Gas", "Hashi",    "Afrigas",
                               "Oilibya", "Mpishi",   "Sea Gas", "Aqua Pure", "Keringet"};
const char* const kSuppliers[] = {"Kenya Pipeline Depot", "Mombasa Gas Terminal", "Aqua Pure Bottlers",
                                  "Nairobi Bottling Plant", "Rift Valley Gas"};

struct TCategory {
  const char* name;
  const char* size;
  double refill;
  double outright;
  double deposit;
};

const TCategory kCategories[] = {
    {"LPG 6kg", "6kg", 1100, 3800, 2000},  {"LPG 13kg", "13kg", 2900, 7200, 3500},
    {"LPG 50kg", "50kg", 10500, 21000, 9000}, {"Water 20L", "20L", 250, 900, 500},
    {"Water 10L", "10L", 150, 500, 300},
};
// A deposit of 0 and no shells; accessory items never enter gas_items, so they get no ledger rows.
const TCategory kAccessory = {"Accessory", "Regulator", 1500, 1500, 0};

struct TItem {
  int id;
  std::string name;
  const TCategory* category;
  bool accessory;
  int held = 0;  // sum of the ledger's owed shells for this item
};

struct TRider {
  int id;
  std::string name;
  int drops = 0;
  double cash = 0;
  double mpesa = 0;
};

struct TCustomer {
  std::string name;
  std::string phone;
  std::string estate;
};

class TDb {
 public:
  explicit TDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("open");
  }
  ~TDb() {
    // Every statement is finalized before the close, since SQLite will not close a connection with
    // statements still open.
    for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  // The statement is kept in statements_ and finalized by the destructor; callers must not
  // finalize it.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) Fail(sql);
    statements_.push_back(st);
    return st;
  }
  // Binds the values in order (1-based) and runs the insert.
  template <typename... TArgs>
  void Insert(sqlite3_stmt* st, const TArgs&... args) {
    int i = 0;
    (Bind(st, ++i, args), ...);
    if (sqlite3_step(st) != SQLITE_DONE) Fail("insert");
    sqlite3_reset(st);
  }

 private:
  // Overloads match int, double and std::string only, which is why callers wrap const char* values
  // in std::string. SQLITE_TRANSIENT makes SQLite copy the text, so temporaries can be passed.
  void Bind(sqlite3_stmt* st, int i, int v) { sqlite3_bind_int(st, i, v); }
  void Bind(sqlite3_stmt* st, int i, double v) { sqlite3_bind_double(st, i, v); }
  void Bind(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  [[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("bench database: ") + what + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// Output longer than 255 characters is truncated by snprintf.
std::string Format(const char* pattern, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, args...);
  return buf;
}

// Seconds of the day with a leading space, ready to append to a date: 45296 gives " 12:34:56".
std::string TimeOfDay(int seconds) {
  return Format(" %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The catalogue rows are written after the ledger, once the customer-held
// counts are known.
std::vector<TItem> PlanItems(TRandom& rnd, const TBenchDbShape& shape) {
  std::vector<TItem> items;
  for (int i = 1; i <= shape.items; ++i) {
    // Ids 10, 20, 30 and so on are accessories; the others take one of the five categories at
    // random.
    bool accessory = i % 10 == 0;
    const TCategory* cat = accessory ? &kAccessory : &kCategories[rnd.Below(5)];
    items.push_back({i, Format("%s %s #%d", kBrands[rnd.Below(10)], cat->size, i), cat, accessory});
  }
  return items;
}

}  // namespace

void MakeBenchDatabase(const std::string& path, const TBenchDbShape& shape) {
  namespace fs = std::filesystem;
  // The main file and its WAL and shared-memory files are all removed, so the new file does not
  // start beside an old journal.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
  const std::time_t today = shape.today ? shape.today : std::time(nullptr);
  {
    // The engine creates the file, its schema and the settings row.
    TGasWaterDB created(path, false, [today] { return today; });
  }
  TRandom rnd(shape.seed);
  TDb db(path);
  db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN;");

  std::vector<std::string> days;
  // days[0] is 364 days before today and days[364] is today, so a higher index is always later.
  for (int d = kDays - 1; d >= 0; --d) days.push_back(LocalDateDaysBefore(today, d));

  std::vector<TItem> items = PlanItems(rnd, shape);
  std::vector<int> gas_items;  // indexes of items that carry shells
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].accessory) gas_items.push_back(static_cast<int>(i));

  // Riders too are written last, with the counters their orders add up to.
  std::vector<TRider> riders;
  for (int r = 1; r <= shape.riders; ++r)
    riders.push_back({r, Format("%s %s %d", kFirstNames[rnd.Below(16)], kLastNames[rnd.Below(12)], r)});

  // Half as many customers as ledger rows, at least 1: 10000 rows give 5000 customers with two
  // ledger lines each.
  const int customer_count = std::max(1, shape.ledger_rows / 2);
  std::vector<TCustomer> customers;
  for (int c = 0; c < customer_count; ++c) {
    std::string name = Format("%s %s", kFirstNames[rnd.Below(16)], kLastNames[rnd.Below(12)]);
    // Some names and addresses carry a comma or a quote, as shop names do,
    // so the CSV writer's quoting is part of every export.
    if (c % 23 == 0) name += ", Kiosk";
    std::string estate = Format("House %d, %s", rnd.Between(1, 400), kEstates[rnd.Below(15)]);
    if (c % 57 == 0) estate = "\"Blue Gate\" " + estate;
    // For example, c = 1 gives 10000000 + 7919 = 10007919, so "0710007919".
    customers.push_back({name, Format("07%08d", 10000000 + c * 7919 % 89999999), estate});
  }

  // Orders: stamps spread over the year, in time order with the ids.
  std::vector<std::pair<int, int>> stamps;  // day index, second of the day
  stamps.reserve(shape.orders);
  // Times fall between 07:00:00 and 21:00:00. Sorting the (day, second) pairs makes the order ids
  // ascend with time.
  for (int k = 0; k < shape.orders; ++k) stamps.emplace_back(rnd.Below(kDays), rnd.Between(7 * 3600, 21 * 3600));
  std::sort(stamps.begin(), stamps.end());
  {
    sqlite3_stmt* st = db.Prepare(
        "INSERT INTO deliveries (id, order_no, customer_name, customer_phone, estate_address, cylinder_id, "
        "cylinder_name, sale_type, qty, empties_returned, unit_price, delivery_fee, total_amount, "
        "payment_method, mpesa_ref, rider_id, rider_name, status, created_at) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
    for (int k = 0; k < shape.orders; ++k) {
      const std::string& day = days[stamps[k].first];
      const TCustomer& cust = customers[rnd.Below(customer_count)];
      // 8% of orders take any item, including accessories; the rest take an item that carries
      // shells.
      const TItem& item = items[rnd.Chance(8) ? rnd.Below(shape.items) : gas_items[rnd.Below(static_cast<int>(gas_items.size()))]];
      int roll = rnd.Below(100);
      // Non-accessory orders split 65% refill exchange, 17% credit empty and 18% outright.
      const char* sale = item.accessory ? kSaleAccessory
                         : roll < 65    ? kSaleRefillExchange
                         : roll < 82    ? kSaleCreditEmpty
                                        : kSaleOutright;
      int qty = rnd.Chance(80) ? 1 : rnd.Between(2, 4);
      // Only refill exchanges return shells: 85% return all of them, the rest return 0 to qty-1.
      int returned = sale == kSaleRefillExchange ? (rnd.Chance(85) ? qty : rnd.Below(qty)) : 0;
      double unit = sale == kSaleOutright ? item.category->outright : item.category->refill;
      bool by_rider = !riders.empty() && rnd.Chance(60);
      TRider* rider = by_rider ? &riders[rnd.Below(static_cast<int>(riders.size()))] : nullptr;
      double fee = rider ? 100.0 + 50.0 * rnd.Below(3) : 0.0;
      // For example, two 13kg refills at 2900 with a 150 fee give 5950.
      double total = RoundMoney(qty * unit + fee);
      int pay = rnd.Below(100);
      // 55% M-Pesa, 30% cash, 10% credit and 5% bank; only M-Pesa orders get a 10-character
      // reference drawn from the 34-character alphabet.
      const char* method = pay < 55 ? kPayMpesa : pay < 85 ? kPayCash : pay < 95 ? kPayCredit : kPayBank;
      std::string ref;
      if (method == kPayMpesa)
        for (int c = 0; c < 10; ++c) ref += "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789"[rnd.Below(34)];
      // Credit and bank orders count as drops but add to neither rider total.
      if (rider) {
        rider->drops++;
        if (method == kPayCash) rider->cash = RoundMoney(rider->cash + total);
        if (method == kPayMpesa) rider->mpesa = RoundMoney(rider->mpesa + total);
      }
      // Only orders on the last two days (indexes 363 and 364) can still be dispatched rather than
      // delivered.
      const bool recent = stamps[k].first >= kDays - 2;
      std::string status = !rider ? kStatusCounterSale : (recent && rnd.Chance(30)) ? kStatusDispatched : kStatusDelivered;
      db.Insert(st, k + 1, FormatOrderNumber(day.substr(0, 4), k + 1), cust.name, cust.phone, cust.estate,
                item.id, item.name, std::string(sale), qty, returned, unit, fee, total, std::string(method), ref,
                rider ? rider->id : 0, rider ? rider->name : std::string(kCounterPickup), status,
                day + TimeOfDay(stamps[k].second));
    }
  }

  // The ledger: one line per customer and item, never the same pair twice.
  {
    sqlite3_stmt* st = db.Prepare(
        "INSERT INTO empties_ledger (id, customer_name, customer_phone, estate_address, cylinder_id, "
        "cylinder_name, empties_owed, deposit_held, last_updated, notes) VALUES (?,?,?,?,?,?,?,?,?,?);");
    const int gas_count = static_cast<int>(gas_items.size());
    for (int r = 0; r < shape.ledger_rows && gas_count > 0; ++r) {
      // Row r goes to customer r % customer_count, and each later pass over the customers shifts
      // the item by 37. With 5000 customers, row 7 takes gas item 91 % gas_count and row 5007
      // takes 128 % gas_count.
      int c = r % customer_count;
      int nth = r / customer_count;
      TItem& item = items[gas_items[(c * 13 + nth * 37) % gas_count]];
      // held accumulates here, so the cylinders written next carry the sum of the owed shells.
      int owed = rnd.Chance(20) ? 0 : rnd.Between(1, 6);
      item.held += owed;
      std::string stamp = days[rnd.Below(kDays)] + TimeOfDay(rnd.Between(7 * 3600, 21 * 3600));
      std::string notes = owed ? Format("%d empty shell(s) owed from GW-%s-%.3d (Credit Empty)", owed,
                                        stamp.substr(0, 4).c_str(), rnd.Between(1, std::max(1, shape.orders)))
                               : Format("Returned %d empty shell(s) on %s", rnd.Between(1, 3), stamp.substr(0, 10).c_str());
      db.Insert(st, r + 1, customers[c].name, customers[c].phone, customers[c].estate, item.id, item.name, owed,
                RoundMoney(owed * item.category->deposit), stamp, notes);
    }
  }

  {
    // Written after the ledger, so item.held is final; about 3% of rows get a low full stock of 0
    // to 10.
    sqlite3_stmt* st = db.Prepare(
        "INSERT INTO cylinders (id, sku, brand_name, category, refill_price, outright_price, deposit_value, "
        "full_stock, empty_stock, customer_held_empties, active) VALUES (?,?,?,?,?,?,?,?,?,?,?);");
    for (const TItem& item : items) {
      int full = rnd.Chance(3) ? rnd.Between(0, 10) : rnd.Between(40, 600);
      int empty = item.accessory ? 0 : rnd.Between(0, 300);
      db.Insert(st, item.id, Format("SKU-%05d", item.id), item.name, std::string(item.category->name),
                item.category->refill, item.category->outright, item.category->deposit, full, empty, item.held,
                rnd.Chance(95) ? 1 : 0);
    }
  }
  {
    sqlite3_stmt* st = db.Prepare(
        "INSERT INTO riders (id, full_name, phone, bike_plate, route_zone, deliveries_count, cash_collected, "
        "mpesa_collected, active) VALUES (?,?,?,?,?,?,?,?,?);");
    // Riders are written after the orders, with the counters those orders added. Phone, plate and
    // zone derive from the id alone.
    for (const TRider& r : riders)
      db.Insert(st, r.id, r.name, Format("07%08d", 20000000 + r.id * 104729 % 79999999),
                Format("KM%c %03d%c", 'A' + r.id % 26, r.id % 1000, 'A' + r.id * 7 % 26), std::string(kEstates[r.id % 15]),
                r.drops, r.cash, r.mpesa, rnd.Chance(90) ? 1 : 0);
  }
  {
    sqlite3_stmt* st = db.Prepare(
        "INSERT INTO refill_batches (id, supplier_name, cylinder_id, cylinder_name, qty_refilled, unit_cost, "
        "total_cost, batch_date, notes) VALUES (?,?,?,?,?,?,?,?,?);");
    std::vector<int> batch_days;
    for (int b = 0; b < shape.refill_batches; ++b) batch_days.push_back(rnd.Below(kDays));
    // Sorted dates make batch ids ascend with date. The unit cost is 70% of the refill price: 2900
    // gives 2030, and 50 shells cost 101500.
    std::sort(batch_days.begin(), batch_days.end());
    for (int b = 0; b < shape.refill_batches; ++b) {
      const TItem& item = items[rnd.Below(shape.items)];
      int qty = rnd.Between(10, 200);
      double unit = RoundMoney(item.category->refill * 0.7);
      db.Insert(st, b + 1, std::string(kSuppliers[rnd.Below(5)]), item.id, item.name, qty, unit,
                RoundMoney(qty * unit), days[batch_days[b]], std::string(b % 5 == 0 ? "Night delivery" : ""));
    }
  }
  // The commit ends the single transaction; the checkpoint moves the WAL content into the main
  // file and truncates the WAL.
  db.Exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
}

int32_t AddBenchItem(TGasWaterDB& db, const std::string& sku) {
  int32_t id = 0;
  std::string error;
  // A full stock of 2,000,000,000 still fits an int32; the id comes back through the out
  // parameter.
  if (!db.SaveCylinder({.sku = sku, .brand_name = "Bench " + sku, .category = "LPG 13kg", .refill_price = 1900,
                        .outright_price = 6500, .deposit_value = 2500, .full_stock = 2000000000, .empty_stock = 0},
                       id, error))
    throw std::runtime_error(error);
  return id;
}

void DrainRows(sqlite3_stmt* st) {
  // The volatile sink keeps the column reads from being optimized away; non-text columns are read
  // as doubles.
  volatile size_t sink = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_TEXT) sink = sink + sqlite3_column_bytes(st, c);
      else sink = sink + static_cast<size_t>(sqlite3_column_double(st, c));
    }
  sqlite3_reset(st);
}

}  // namespace tovani::bench
