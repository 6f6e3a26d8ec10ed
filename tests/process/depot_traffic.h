// Depot traffic for the whole-process tests: clients that post orders,
// refills, returns and the other depot requests to a running engine, a
// record of every request with its answer, and the check that the database
// holds exactly the books those answers promise.
//
// A request is acknowledged when it was answered 200, refused when it was
// answered 400, and lost when no answer came (the engine was killed). An
// acknowledged request must be in the books in full, a refused one must have
// left nothing, a lost one may be in or out but never in part.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace tovani::testing {

// One catalogue item as set up at the start.
struct TTrafficItem {
  int id = 0;
  std::string sku;
  std::string category;
  bool accessory = false;
  int full0 = 0;   // stock when the traffic began
  int empty0 = 0;  // large enough that a refill never runs out of empties
};

struct TSentOrder {
  std::string tag;  // sent as the M-Pesa reference; names the order's row
  int item = 0;
  int qty = 0;
  std::string sale_type;  // the label the order must be stored with
  std::string phone, name;  // the ledger key: the phone, or the name without one
  int rider = 0;
  std::string payment;
  int status = 0;  // 0: no answer
  int id = 0;
  std::string order_no;
  double total = 0;
  int empties_returned = 0;
  int owed_added = 0;
  std::string error;
};

// A basket: several lines posted as one sale. Each line is also recorded
// as an order (tag "<basket tag>#<line>") so that the books count it as one.
struct TSentBasket {
  std::string tag;  // sent as the workstation; names the sale's row
  int lines = 0;
  int status = 0;
  std::string sale_ref;
  std::string error;
};

struct TSentRefill {
  std::string tag;  // the first word of the notes
  int item = 0;
  int qty = 0;
  bool convert = false;  // refilled from the depot's empties
  int status = 0;
  int id = 0;
  int converted = 0;
  std::string error;
};

struct TSentReturn {
  int ledger_id = 0;
  int qty = 0;
  int status = 0;
  std::string error;
};

// Every request the clients sent, with its answer. Thread-safe.
class TTrafficRecord {
 public:
  void Add(TSentOrder o);
  void Add(TSentBasket b);
  void Add(TSentRefill r);
  void Add(TSentReturn r);
  // An answer no route should give: a 5xx, or a status the request cannot have.
  void Unexpected(const std::string& what);

  std::vector<TSentOrder> Orders() const;
  std::vector<TSentBasket> Baskets() const;
  std::vector<TSentRefill> Refills() const;
  std::vector<TSentReturn> Returns() const;
  std::vector<std::string> Problems() const;
  size_t Requests() const;
  // Goes up by one just before each request is sent, so a test can time an
  // event to land while the engine is working on one.
  const std::atomic<uint64_t>& Sends() const { return sends_; }

 private:
  mutable std::mutex mutex_;
  std::vector<TSentOrder> orders_;
  std::vector<TSentBasket> baskets_;
  std::vector<TSentRefill> refills_;
  std::vector<TSentReturn> returns_;
  std::vector<std::string> problems_;
  size_t requests_ = 0;
  std::atomic<uint64_t> sends_{0};
  friend class TDepotClient;
};

// The catalogue and riders every traffic run starts from, created over the
// API: two gas sizes, a water bottle and an accessory, three riders.
struct TTrafficDepot {
  std::vector<TTrafficItem> items;
  std::vector<int> riders;
};
TTrafficDepot SetUpTrafficDepot(int port);

// One client: picks requests at random from its own seeded generator. With
// `every_route` it also sends the catalogue, rider, settings, preset, slip,
// report, export, static and unknown-route requests.
class TDepotClient {
 public:
  TDepotClient(int port, const TTrafficDepot& depot, TTrafficRecord& record, std::string tag_prefix,
               uint32_t seed, bool every_route);
  // Sends one request. False when no answer came (the engine is gone).
  bool Step();

 private:
  bool SendOrder();
  bool SendBasket();
  bool SendRefill();
  bool SendReturn();
  bool SendStatusChange();
  bool RefreshLedger();
  bool SendOtherRoute();
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  int port_;
  const TTrafficDepot& depot_;
  TTrafficRecord& record_;
  std::string tag_prefix_;
  std::mt19937 rng_;
  bool every_route_;
  int sent_ = 0;
  std::vector<int> open_ledger_ids_;  // rows seen owing shells
  std::vector<int> my_orders_;        // ids of this client's acknowledged orders
};

// Opens the database file once the traffic has stopped and checks the
// books against the record; failures are reported through gtest. With
// `lost_allowed` false every request must have been answered.
void CheckBooks(const std::string& db_path, const TTrafficDepot& depot, const TTrafficRecord& record,
                bool lost_allowed);

}  // namespace tovani::testing
