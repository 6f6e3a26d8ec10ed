/*
 * Drives randomized HTTP traffic at a running depot engine and then checks that the database
 * agrees with everything that traffic was told. SetUpTrafficDepot creates four well-stocked items
 * and three riders. Each client thread then owns a TDepotClient and calls Step repeatedly; Step
 * picks a route, sends it, judges the answer and appends what it sent and got into one
 * TTrafficRecord shared by all threads under its mutex. Only after every client has finished does
 * CheckBooks read the database read-only and match stored rows and stock, ledger and rider
 * counters against those records.
 */
#include "process/depot_traffic.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cmath>
#include <set>
#include <stdexcept>

#include "depot/statement.h"
#include "support/test_support.h"

namespace tovani::testing {
namespace {

using nlohmann::json;

// Refusals are judged by their exact error text. A refusal carrying any other text, or no text at
// all, is recorded as unexpected.
constexpr const char* kQtyRefused = "Order quantity must be at least 1.";
constexpr const char* kRefillQtyRefused = "Refill batch quantity must be greater than zero.";
constexpr const char* kNothingOwed = "This customer already has 0 empties owed.";
constexpr const char* kCheckDetails = "Please check the entered details and try again.";
constexpr const char* kNotAvailable = "Requested action is not available.";

// Customers with a phone are keyed by it in the empties ledger, the others
// by name; the two sets never share a name, so each order's ledger line is
// known from its own fields.
struct TCustomer {
  const char* phone;
  const char* name;
};
// Pick(5) indexes this array. The first three customers are ledgered by phone, and the two with an
// empty phone by name.
constexpr TCustomer kCustomers[] = {
    {"0711000001", "Phone Customer A"}, {"0711000002", "Phone Customer B"}, {"0711000003", "Phone Customer C"},
    {"", "Counter Guest One"},          {"", "Counter Guest Two"},
};
// Refill Exchange is listed twice, so Pick(5) requests it two times in five. Per Unreturned, only
// Refill Exchange and Credit Empty leave shells owed.
const char* const kSaleTypes[] = {"Refill Exchange", "Refill Exchange", "Credit Empty", "Outright + Cylinder",
                                  "Accessory"};
// In CheckBooks only Cash and M-Pesa totals feed the rider collection sums. Credit and Bank orders
// still count toward a rider's drops.
const char* const kPayments[] = {"Cash", "M-Pesa", "Credit", "Bank"};

// Parses without throwing. A body that is not JSON, such as the empty body of a lost connection,
// becomes an empty object, so later value() calls fall back to their defaults.
json ParseBody(const THttpResult& r) {
  json doc = json::parse(r.body, nullptr, false);
  return doc.is_discarded() ? json::object() : doc;
}

// Yields "" when there is no string error field. That never equals a refusal constant, so an
// answer shaped differently still counts as unexpected.
std::string ErrorOf(const THttpResult& r) {
  json doc = ParseBody(r);
  return doc.contains("error") && doc["error"].is_string() ? doc["error"].get<std::string>() : std::string();
}

// Examples: phone "0711000001" with item 3 gives "p:0711000001#3"; empty phone with name "Counter
// Guest One" and item 2 gives "n:counter guest one#2". Both order rows and ledger rows pass
// through here, so letter case alone never separates them.
std::string LedgerKey(const std::string& phone, const std::string& name, int item) {
  std::string key = phone.empty() ? "n:" + name : "p:" + phone;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key + "#" + std::to_string(item);
}

// Shells the customer still holds after one order. Refill Exchange with qty 3 and returned 1 gives
// 2; Credit Empty with qty 3 gives 3 whatever came back; every other type gives 0.
int Unreturned(const std::string& sale_type, int qty, int returned) {
  if (sale_type == "Refill Exchange") return qty - returned;
  if (sale_type == "Credit Empty") return qty;
  return 0;
}

THttpResult PostJson(int port, const std::string& path, const json& body) {
  return HttpCall(port, "POST", path, body.dump());
}

}  // namespace

// Every Add and getter takes mutex_, so client threads can append at the same time. Getters return
// copies, which later Adds do not change.
void TTrafficRecord::Add(TSentOrder o) {
  std::lock_guard<std::mutex> lock(mutex_);
  orders_.push_back(std::move(o));
}
void TTrafficRecord::Add(TSentBasket b) {
  std::lock_guard<std::mutex> lock(mutex_);
  baskets_.push_back(std::move(b));
}
std::vector<TSentBasket> TTrafficRecord::Baskets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return baskets_;
}
void TTrafficRecord::Add(TSentRefill r) {
  std::lock_guard<std::mutex> lock(mutex_);
  refills_.push_back(std::move(r));
}
void TTrafficRecord::Add(TSentReturn r) {
  std::lock_guard<std::mutex> lock(mutex_);
  returns_.push_back(std::move(r));
}
void TTrafficRecord::Unexpected(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  problems_.push_back(what);
}
std::vector<TSentOrder> TTrafficRecord::Orders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return orders_;
}
std::vector<TSentRefill> TTrafficRecord::Refills() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refills_;
}
std::vector<TSentReturn> TTrafficRecord::Returns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return returns_;
}
std::vector<std::string> TTrafficRecord::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}
// requests_ is raised in TDepotClient::Step under this same mutex, once per step.
size_t TTrafficRecord::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Each item starts with a million full shells, and non-accessories also with a million empty ones.
// Orders and conversions therefore never run short during a run, and CheckBooks relies on that
// when it expects conversions to be granted in full. Any non-200 answer throws, so no traffic runs
// against a half-built catalogue.
TTrafficDepot SetUpTrafficDepot(int port) {
  struct TSpec {
    const char* sku;
    const char* brand;
    const char* category;
    double refill, outright, deposit;
  };
  const TSpec specs[] = {
      {"TG-13", "Traffic Gas 13kg", "LPG 13kg", 2900, 7200, 3500},
      {"TG-6", "Traffic Gas 6kg", "LPG 6kg", 1100, 3800, 2000},
      {"TW-20", "Traffic Water 20L", "Water 20L", 250, 900, 500},
      {"TA-REG", "Traffic Regulator", "Accessory", 1500, 1500, 0},
  };
  TTrafficDepot depot;
  for (const TSpec& s : specs) {
    TTrafficItem item;
    item.sku = s.sku;
    item.category = s.category;
    // An accessory keeps no empties, and its orders are expected to be stored as "Accessory"
    // whatever type the client requests.
    item.accessory = std::string(s.category) == "Accessory";
    item.full0 = 1000000;
    item.empty0 = item.accessory ? 0 : 1000000;
    THttpResult r = PostJson(port, "/api/cylinder",
                             {{"sku", s.sku}, {"brand_name", s.brand}, {"category", s.category},
                              {"refill_price", s.refill}, {"outright_price", s.outright}, {"deposit_value", s.deposit},
                              {"full_stock", item.full0}, {"empty_stock", item.empty0}, {"customer_held_empties", 0}});
    if (r.status != 200) throw std::runtime_error("catalogue set-up answered " + std::to_string(r.status) + " " + r.body);
    // A missing id leaves 0, which later matches no stored row.
    item.id = ParseBody(r).value("id", 0);
    depot.items.push_back(item);
  }
  const char* riders[] = {"Rider Achieng", "Rider Kamau", "Rider Wekesa"};
  for (int i = 0; i < 3; ++i) {
    THttpResult r = PostJson(port, "/api/rider",
                             {{"full_name", riders[i]}, {"phone", "070000000" + std::to_string(i + 1)},
                              {"bike_plate", "KMA 00" + std::to_string(i + 1) + "A"}, {"route_zone", "Umoja"}});
    if (r.status != 200) throw std::runtime_error("rider set-up answered " + std::to_string(r.status) + " " + r.body);
    depot.riders.push_back(ParseBody(r).value("id", 0));
  }
  return depot;
}

TDepotClient::TDepotClient(int port, const TTrafficDepot& depot, TTrafficRecord& record, std::string tag_prefix,
                           uint32_t seed, bool every_route)
    : port_(port), depot_(depot), record_(record), tag_prefix_(std::move(tag_prefix)), rng_(seed),
      every_route_(every_route) {}

// The roll decides the route. Checked in order, with every_route_ set the split is 25% orders, 10%
// baskets, 12% refills, 12% returns, 5% status changes and 36% other routes. Otherwise it is
// 40/15/15/15/8 with the last 7% spent on reading the ledger.
bool TDepotClient::Step() {
  {
    std::lock_guard<std::mutex> lock(record_.mutex_);
    record_.requests_++;
  }
  record_.sends_++;
  int roll = Pick(100);
  if (every_route_) {
    if (roll < 25) return SendOrder();
    if (roll < 35) return SendBasket();
    if (roll < 47) return SendRefill();
    if (roll < 59) return SendReturn();
    if (roll < 64) return SendStatusChange();
    return SendOtherRoute();
  }
  if (roll < 40) return SendOrder();
  if (roll < 55) return SendBasket();
  if (roll < 70) return SendRefill();
  if (roll < 85) return SendReturn();
  if (roll < 93) return SendStatusChange();
  return RefreshLedger();
}

// The tag is sent as mpesa_ref, and CheckBooks names a non-basket row by that column. A zero
// quantity must be refused with kQtyRefused; any other order must get 200. The order is recorded
// whatever the answer, and false is returned only when no answer came, which ends the calling
// client.
bool TDepotClient::SendOrder() {
  const TTrafficItem& item = depot_.items[Pick(static_cast<int>(depot_.items.size()))];
  const TCustomer& customer = kCustomers[Pick(5)];
  TSentOrder o;
  o.tag = tag_prefix_ + "N" + std::to_string(++sent_);
  o.item = item.id;
  // About one order in thirty asks for 0. The rest ask for 1 to 3.
  o.qty = Pick(30) == 0 ? 0 : 1 + Pick(3);  // now and then a quantity the depot refuses
  const std::string requested = kSaleTypes[Pick(5)];
  // The request carries the requested type, but the expectation is the stored one: for accessories
  // that is "Accessory".
  o.sale_type = item.accessory ? "Accessory" : requested;
  o.phone = customer.phone;
  o.name = customer.name;
  // Half the orders have no rider and send 0.
  o.rider = Pick(2) ? depot_.riders[Pick(static_cast<int>(depot_.riders.size()))] : 0;
  o.payment = kPayments[Pick(4)];
  json body = {{"customer_name", o.name}, {"customer_phone", o.phone}, {"estate_address", "House 7, Umoja"},
               {"cylinder_id", item.id},  {"qty", o.qty},               {"sale_type", requested},
               {"payment_method", o.payment}, {"mpesa_ref", o.tag},   {"rider_id", o.rider}};
  // Pick(qty + 3) - 1 spans -1 to qty + 1; with qty 2 that is -1 to 3. The expected stored value
  // is taken from the answer, not from what was sent.
  if (Pick(3)) body["empties_returned"] = Pick(o.qty + 3) - 1;  // -1 to qty+1: the depot clamps it
  if (Pick(2)) body["delivery_fee"] = 150;
  THttpResult r = PostJson(port_, "/api/delivery", body);
  o.status = r.status;
  json doc = ParseBody(r);
  if (r.status == 200) {
    o.id = doc.value("id", 0);
    o.order_no = doc.value("order_no", "");
    o.total = doc.value("total_amount", 0.0);
    // The -1 defaults mark a field missing from the answer. They then fail the equality checks in
    // CheckBooks.
    o.empties_returned = doc.value("empties_returned", -1);
    o.owed_added = doc.value("empties_owed_added", -1);
    my_orders_.push_back(o.id);
  } else if (r.status != 0) {
    o.error = ErrorOf(r);
  }
  // A zero quantity must be exactly a 400 with kQtyRefused, and anything else exactly a 200.
  // Status 0 means no answer and is judged later by CheckBooks.
  if (r.status != 0 && (o.qty < 1 ? r.status != 400 || o.error != kQtyRefused : r.status != 200))
    record_.Unexpected("order " + o.tag + " answered " + std::to_string(r.status) + " " + r.body.substr(0, 200));
  record_.Add(o);
  return r.status != 0;
}

// A sale of 2 to 5 lines for one customer, rider and payment. The basket tag travels as
// workstation, and line i is recorded as tag#i, matching how CheckBooks names rows by workstation
// and offset from the sale's first order id.
bool TDepotClient::SendBasket() {
  const TCustomer& customer = kCustomers[Pick(5)];
  TSentBasket b;
  b.tag = tag_prefix_ + "B" + std::to_string(++sent_);
  b.lines = 2 + Pick(4);
  const int rider = Pick(2) ? depot_.riders[Pick(static_cast<int>(depot_.riders.size()))] : 0;
  const std::string payment = kPayments[Pick(4)];
  const bool refused = Pick(30) == 0;  // now and then a line the depot refuses, so the whole sale is
  json lines = json::array();
  std::vector<TSentOrder> sent;
  for (int i = 0; i < b.lines; ++i) {
    const TTrafficItem& item = depot_.items[Pick(static_cast<int>(depot_.items.size()))];
    TSentOrder o;
    o.tag = b.tag + "#" + std::to_string(i);
    o.item = item.id;
    o.qty = refused && i == b.lines - 1 ? 0 : 1 + Pick(3);
    const std::string requested = kSaleTypes[Pick(5)];
    o.sale_type = item.accessory ? "Accessory" : requested;
    o.phone = customer.phone;
    o.name = customer.name;
    o.rider = rider;
    o.payment = payment;
    json line = {{"cylinder_id", item.id}, {"qty", o.qty}, {"sale_type", requested}};
    if (Pick(3)) line["empties_returned"] = Pick(o.qty + 3) - 1;
    lines.push_back(line);
    sent.push_back(o);
  }
  json body = {{"customer_name", customer.name}, {"customer_phone", customer.phone},
               {"estate_address", "House 9, Umoja"}, {"payment_method", payment}, {"rider_id", rider},
               {"workstation", b.tag}, {"lines", lines}};
  if (payment == "M-Pesa") body["mpesa_to_follow"] = true;
  if (payment == "Cash" && Pick(2)) body["cash_tendered"] = 1000000;
  if (Pick(2)) body["delivery_fee"] = 150;
  THttpResult r = PostJson(port_, "/api/sale", body);
  b.status = r.status;
  json doc = ParseBody(r);
  if (r.status == 200) {
    b.sale_ref = doc.value("sale_ref", "");
    const json orders = doc.value("orders", json::array());
    // Answered orders are matched to lines by position. If fewer come back, the unmatched lines
    // keep id 0 and are flagged just below.
    for (size_t i = 0; i < sent.size() && i < orders.size(); ++i) {
      sent[i].id = orders[i].value("id", 0);
      sent[i].order_no = orders[i].value("order_no", "");
      sent[i].total = orders[i].value("total_amount", 0.0);
      sent[i].empties_returned = orders[i].value("empties_returned", -1);
      sent[i].owed_added = orders[i].value("empties_owed_added", -1);
      my_orders_.push_back(sent[i].id);
    }
    if (orders.size() != sent.size()) record_.Unexpected("basket " + b.tag + " answered with a wrong number of orders");
  } else if (r.status != 0) {
    b.error = ErrorOf(r);
  }
  const std::string want_refusal = "Line " + std::to_string(b.lines) + ": " + kQtyRefused;
  if (r.status != 0 && (refused ? r.status != 400 || b.error != want_refusal : r.status != 200))
    record_.Unexpected("basket " + b.tag + " answered " + std::to_string(r.status) + " " + r.body.substr(0, 200));
  // Each line takes the basket's status and error. A refused basket's lines are therefore treated
  // as refused orders in CheckBooks.
  for (TSentOrder& o : sent) {
    o.status = r.status;
    o.error = b.error;
    record_.Add(std::move(o));
  }
  record_.Add(b);
  return r.status != 0;
}

// The tag shares the order counter, so tags stay unique within a client. The notes start with the
// tag and a space, and CheckBooks recovers the tag from that first word. About one in thirty asks
// for 0, which must be refused with kRefillQtyRefused; the others ask for 1 to 40.
bool TDepotClient::SendRefill() {
  const TTrafficItem& item = depot_.items[Pick(static_cast<int>(depot_.items.size()))];
  TSentRefill b;
  b.tag = tag_prefix_ + "N" + std::to_string(++sent_);
  b.item = item.id;
  b.qty = Pick(30) == 0 ? 0 : 1 + Pick(40);
  b.convert = Pick(2) == 0;
  THttpResult r = PostJson(port_, "/api/refill-batch",
                           {{"cylinder_id", item.id}, {"qty", b.qty}, {"unit_cost", 1234.5},
                            {"source_mode", b.convert ? "convert_empties" : "new_purchase"},
                            {"supplier_name", "Traffic Supplier"},
                            {"notes", b.tag + (b.convert ? " convert" : " new")}});
  b.status = r.status;
  if (r.status == 200) {
    json doc = ParseBody(r);
    b.id = doc.value("id", 0);
    // -1 marks an answer with no empties_converted field.
    b.converted = doc.value("empties_converted", -1);
  } else if (r.status != 0) {
    b.error = ErrorOf(r);
  }
  if (r.status != 0 && (b.qty < 1 ? r.status != 400 || b.error != kRefillQtyRefused : r.status != 200))
    record_.Unexpected("refill " + b.tag + " answered " + std::to_string(r.status) + " " + r.body.substr(0, 200));
  record_.Add(b);
  return r.status != 0;
}

// Keeps the ids of ledger lines that still owe shells, for SendReturn to draw from. It returns
// false only when there was no answer; on a non-200 the old list stays in place.
bool TDepotClient::RefreshLedger() {
  THttpResult r = HttpCall(port_, "GET", "/api/state");
  if (r.status == 0) return false;
  if (r.status != 200) {
    record_.Unexpected("state answered " + std::to_string(r.status));
    return true;
  }
  open_ledger_ids_.clear();
  for (const json& row : ParseBody(r).value("empties_ledger", json::array()))
    if (row.value("empties_owed", 0) > 0) open_ledger_ids_.push_back(row.value("id", 0));
  return true;
}

// The list is refreshed when empty, and one time in four anyway, to stay near current while other
// clients drain it. If no line owes anything, nothing is sent or recorded and the step counts as
// answered. The qty of 1 or 2 may exceed what is left on the line.
bool TDepotClient::SendReturn() {
  if (open_ledger_ids_.empty() || Pick(4) == 0) {
    if (!RefreshLedger()) return false;
    if (open_ledger_ids_.empty()) return true;
  }
  TSentReturn ret;
  ret.ledger_id = open_ledger_ids_[Pick(static_cast<int>(open_ledger_ids_.size()))];
  ret.qty = 1 + Pick(2);
  THttpResult r = PostJson(port_, "/api/empty-return",
                           {{"ledger_id", ret.ledger_id}, {"qty_returned", ret.qty}, {"notes", tag_prefix_ + " return"}});
  ret.status = r.status;
  if (r.status != 0 && r.status != 200) ret.error = ErrorOf(r);
  // Other clients drain the same lines, so a refusal for want of shells
  // owed is a fair answer; anything else is not.
  bool fair_refusal = r.status == 400 && (ret.error == kNothingOwed || ret.error.rfind("Cannot return ", 0) == 0);
  if (r.status != 0 && r.status != 200 && !fair_refusal)
    record_.Unexpected("return answered " + std::to_string(r.status) + " " + r.body.substr(0, 200));
  record_.Add(ret);
  return r.status != 0;
}

// Without an order of its own, the client sends an order instead. Status changes are not recorded,
// so CheckBooks does not reconcile them.
bool TDepotClient::SendStatusChange() {
  if (my_orders_.empty()) return SendOrder();
  THttpResult r = PostJson(port_, "/api/delivery-status",
                           {{"delivery_id", my_orders_[Pick(static_cast<int>(my_orders_.size()))]}, {"status", "Delivered"}});
  if (r.status != 0 && r.status != 200)
    record_.Unexpected("status change answered " + std::to_string(r.status) + " " + r.body.substr(0, 200));
  return r.status != 0;
}

// One probe from a fixed table of side routes, each with its expected status. Scratch cylinders
// created here are not in depot.items, so the stock checks never look at them.
bool TDepotClient::SendOtherRoute() {
  struct TProbe {
    const char* method;
    std::string target;
    json body;
    int expect;
    const char* error;  // the exact refusal text, when one is expected
  };
  // Probes use the client's latest own order id, or "1" before it has placed any.
  const std::string order = my_orders_.empty() ? "1" : std::to_string(my_orders_.back());
  const char* kinds[] = {"sales", "riders", "cylinder_audit", "empties_owed"};
  const std::string kind = kinds[Pick(4)];
  const std::vector<TProbe> probes = {
      {"GET", "/api/state", nullptr, 200, nullptr},
      {"GET", "/api/mpesa/open", nullptr, 200, nullptr},
      {"POST", "/api/cylinder",
       {{"sku", "SCR-" + tag_prefix_}, {"brand_name", "Scratch " + tag_prefix_}, {"category", "Water 10L"},
        {"refill_price", 150}, {"full_stock", 5 + Pick(5)}},
       200, nullptr},
      {"POST", "/api/rider", {{"full_name", "Spare Rider " + tag_prefix_}, {"bike_plate", "kmz 1"}}, 200, nullptr},
      {"POST", "/api/settings", {{"receipt_footer", "Served by " + tag_prefix_}}, 200, nullptr},
      {"POST", "/api/preset", {{"preset", "lpg_depot_ke"}}, 200, nullptr},
      {"GET", "/api/receipt/" + order + "?format=escpos", nullptr, 200, nullptr},
      {"GET", "/api/receipt?id=" + order + "&format=json", nullptr, 200, nullptr},
      {"GET", "/api/report-preview?type=" + kind, nullptr, 200, nullptr},
      {"GET", "/api/export/csv?type=" + kind, nullptr, 200, nullptr},
      {"GET", "/api/export/excel?type=" + kind, nullptr, 200, nullptr},
      {"GET", "/", nullptr, 200, nullptr},
      {"GET", "/tovani-shell.js", nullptr, 200, nullptr},
      {"GET", "/fonts/fontawesome.ttf", nullptr, 200, nullptr},
      {"GET", "/api/no-such-route", nullptr, 404, kNotAvailable},
      {"POST", "/api/delivery", nullptr, 400, kCheckDetails},
  };
  const TProbe& p = probes[Pick(static_cast<int>(probes.size()))];
  // The receipt of order 1 may not exist yet early in a run.
  if (my_orders_.empty() && p.target.rfind("/api/receipt", 0) == 0) return true;
  // A probe without a body is sent with an empty one.
  THttpResult r = HttpCall(port_, p.method, p.target, p.body.is_null() ? "" : p.body.dump());
  if (r.status == 0) return false;
  // The error text is compared only for probes that name one.
  if (r.status != p.expect || (p.error && ErrorOf(r) != p.error))
    record_.Unexpected(std::string(p.method) + " " + p.target + " answered " + std::to_string(r.status) + " " +
                       r.body.substr(0, 200));
  return true;
}

// Opens the database read-only. TCloser closes it on every exit, including a failed ASSERT
// returning early. When lost_allowed is false, every recorded request must have been answered.
// When it is true, unanswered requests may or may not have taken effect, and the ledger check
// allows for either.
void CheckBooks(const std::string& db_path, const TTrafficDepot& depot, const TTrafficRecord& record,
                bool lost_allowed) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  struct TCloser {
    sqlite3* db;
    ~TCloser() { sqlite3_close(db); }
  } closer{db};

  {
    TStatement st(db, "PRAGMA integrity_check;");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), "ok");
  }
  // Problems noted by the clients during traffic surface here as failures.
  for (const std::string& p : record.Problems()) ADD_FAILURE() << p;

  const std::vector<TSentOrder> orders = record.Orders();
  const std::vector<TSentRefill> refills = record.Refills();
  const std::vector<TSentReturn> returns = record.Returns();
  if (!lost_allowed) {
    for (const TSentOrder& o : orders) EXPECT_NE(o.status, 0) << "order " << o.tag << " got no answer";
    for (const TSentRefill& b : refills) EXPECT_NE(b.status, 0) << "refill " << b.tag << " got no answer";
    for (const TSentReturn& r : returns) EXPECT_NE(r.status, 0) << "return on line " << r.ledger_id << " got no answer";
  }

  // Orders: every acknowledged one stored as answered, every row one we sent
  // and did not see refused.
  std::map<std::string, const TSentOrder*> sent_orders;
  // The map holds pointers into the local copy orders, which stays unchanged for the rest of the
  // function.
  for (const TSentOrder& o : orders) sent_orders[o.tag] = &o;
  struct TItemSums {
    long long qty = 0, returned = 0, unreturned = 0, refilled = 0, converted = 0;
  };
  std::map<int, TItemSums> sums;
  std::map<std::string, long long> owed_by_key;  // ledger key -> shells the orders put there
  struct TRiderSums {
    long long drops = 0;
    double cash = 0, mpesa = 0;
  };
  std::map<int, TRiderSums> rider_sums;
  std::set<std::string> stored_tags;
  {
    TStatement st(db,
                  "SELECT id, order_no, mpesa_ref, cylinder_id, sale_type, qty, empties_returned, total_amount, "
                  "payment_method, rider_id, customer_phone, customer_name, (SELECT s.workstation || '#' || "
                  "(d.id - s.first_order_id) FROM sales s WHERE s.first_order_id <= d.id AND s.last_order_id >= "
                  "d.id) AS basket FROM deliveries d ORDER BY id;");
    while (st.Step()) {
      // A basket's rows are named by their sale, other orders by their reference.
      const std::string tag = sqlite3_column_type(st.Raw(), 12) == SQLITE_NULL ? st.Text(2) : st.Text(12);
      const int item = st.Int(3), qty = st.Int(5), returned = st.Int(6), rider = st.Int(9);
      const std::string sale_type = st.Text(4), payment = st.Text(8);
      const double total = st.Double(7);
      // A tag seen twice means one request was stored as two rows.
      EXPECT_TRUE(stored_tags.insert(tag).second) << "order " << tag << " stored twice";
      auto it = sent_orders.find(tag);
      if (it == sent_orders.end()) {
        ADD_FAILURE() << "order row " << st.Int(0) << " (" << tag << ") was never sent";
        continue;
      }
      const TSentOrder& o = *it->second;
      // An unanswered order (status 0) may be stored; only a refused one must not be.
      EXPECT_NE(o.status, 400) << "refused order " << tag << " was stored";
      EXPECT_EQ(item, o.item) << tag;
      EXPECT_EQ(qty, o.qty) << tag;
      EXPECT_EQ(sale_type, o.sale_type) << tag;
      EXPECT_EQ(rider, o.rider) << tag;
      EXPECT_EQ(payment, o.payment) << tag;
      // The answer's own fields can be compared only when an answer came back.
      if (o.status == 200) {
        EXPECT_EQ(st.Int(0), o.id) << tag;
        EXPECT_EQ(st.Text(1), o.order_no) << tag;
        EXPECT_DOUBLE_EQ(total, o.total) << tag;
        EXPECT_EQ(returned, o.empties_returned) << tag;
        EXPECT_EQ(Unreturned(sale_type, qty, returned), o.owed_added) << tag;
      }
      // The sums run over stored rows, answered or not, because stock moved for every stored
      // order.
      TItemSums& s = sums[item];
      s.qty += qty;
      s.returned += returned;
      s.unreturned += Unreturned(sale_type, qty, returned);
      owed_by_key[LedgerKey(st.Text(10), st.Text(11), item)] += Unreturned(sale_type, qty, returned);
      if (rider > 0) {
        TRiderSums& r = rider_sums[rider];
        r.drops++;
        if (payment == "Cash") r.cash += total;
        if (payment == "M-Pesa") r.mpesa += total;
      }
    }
  }
  for (const TSentOrder& o : orders) {
    if (o.status == 200) {
      EXPECT_TRUE(stored_tags.count(o.tag)) << "acknowledged order " << o.tag << " is missing";
    }
  }

  // Sales: every acknowledged basket stored whole with one payment, and no
  // sale without all of its rows.
  {
    // Each stored sale must cover exactly its line count in ids, have that many order rows in the
    // range, and carry exactly one payment row.
    const std::vector<TSentBasket> baskets = record.Baskets();
    std::map<std::string, const TSentBasket*> sent_baskets;
    for (const TSentBasket& b : baskets) sent_baskets[b.tag] = &b;
    std::set<std::string> stored_baskets;
    TStatement st(db,
                  "SELECT s.workstation, s.sale_ref, s.line_count, s.last_order_id - s.first_order_id + 1, "
                  "(SELECT COUNT(*) FROM deliveries d WHERE d.id BETWEEN s.first_order_id AND s.last_order_id), "
                  "(SELECT COUNT(*) FROM sale_payments p WHERE p.sale_id = s.id) FROM sales s ORDER BY s.id;");
    while (st.Step()) {
      const std::string tag = st.Text(0);
      EXPECT_TRUE(stored_baskets.insert(tag).second) << "basket " << tag << " stored twice";
      auto it = sent_baskets.find(tag);
      if (it == sent_baskets.end()) {
        ADD_FAILURE() << "sale " << st.Text(1) << " (" << tag << ") was never sent";
        continue;
      }
      EXPECT_EQ(st.Int(2), it->second->lines) << tag;
      EXPECT_EQ(st.Int(3), it->second->lines) << tag;
      EXPECT_EQ(st.Int(4), it->second->lines) << tag << ": a sale without all of its rows";
      EXPECT_EQ(st.Int(5), 1) << tag << ": a sale's payment";
      if (it->second->status == 200) {
        EXPECT_EQ(st.Text(1), it->second->sale_ref) << tag;
      }
    }
    for (const TSentBasket& b : baskets) {
      if (b.status == 200) {
        EXPECT_TRUE(stored_baskets.count(b.tag)) << "acknowledged basket " << b.tag << " is missing";
      }
    }
  }

  // Refill batches, named by the first word of their notes.
  std::map<std::string, const TSentRefill*> sent_refills;
  for (const TSentRefill& b : refills) sent_refills[b.tag] = &b;
  std::set<std::string> stored_refills;
  {
    TStatement st(db, "SELECT id, cylinder_id, qty_refilled, notes FROM refill_batches ORDER BY id;");
    while (st.Step()) {
      const std::string notes = st.Text(3);
      // The tag is everything before the first space of the notes.
      const std::string tag = notes.substr(0, notes.find(' '));
      EXPECT_TRUE(stored_refills.insert(tag).second) << "refill " << tag << " stored twice";
      auto it = sent_refills.find(tag);
      if (it == sent_refills.end()) {
        ADD_FAILURE() << "refill row " << st.Int(0) << " (" << notes << ") was never sent";
        continue;
      }
      const TSentRefill& b = *it->second;
      EXPECT_NE(b.status, 400) << "refused refill " << tag << " was stored";
      EXPECT_EQ(st.Int(1), b.item) << tag;
      EXPECT_EQ(st.Int(2), b.qty) << tag;
      bool accessory = false;
      for (const TTrafficItem& i : depot.items)
        if (i.id == b.item) accessory = i.accessory;
      // Conversions are expected in full for non-accessories because of the million empties set up
      // at start.
      const int converted = b.convert && !accessory ? b.qty : 0;  // the empties on hand always suffice
      if (b.status == 200) {
        EXPECT_EQ(st.Int(0), b.id) << tag;
        EXPECT_EQ(b.converted, converted) << tag;
      }
      sums[b.item].refilled += b.qty;
      sums[b.item].converted += converted;
    }
  }
  for (const TSentRefill& b : refills) {
    if (b.status == 200) {
      EXPECT_TRUE(stored_refills.count(b.tag)) << "acknowledged refill " << b.tag << " is missing";
    }
  }

  // The ledger: each line owes what its orders put there less the shells
  // returned on it, and those returns are the acknowledged ones plus,
  // perhaps, some whose answer was lost.
  std::map<int, long long> acked_back, lost_back;  // by ledger line
  // Returns are split into acknowledged and unanswered. Refused returns count toward neither.
  for (const TSentReturn& r : returns) {
    if (r.status == 200) acked_back[r.ledger_id] += r.qty;
    if (r.status == 0) lost_back[r.ledger_id] += r.qty;
  }
  std::map<int, long long> owed_by_item, back_by_item;
  {
    TStatement st(db, "SELECT id, customer_phone, customer_name, cylinder_id, empties_owed FROM empties_ledger;");
    while (st.Step()) {
      const int id = st.Int(0), item = st.Int(3), owed = st.Int(4);
      // back is what the orders put on the line less what it owes now, i.e. shells returned on it.
      // With 5 put and 2 owed, back is 3; it must be at least the acknowledged returns and at most
      // those plus the unanswered ones.
      const long long back = owed_by_key[LedgerKey(st.Text(1), st.Text(2), item)] - owed;
      EXPECT_GE(owed, 0) << "ledger line " << id;
      EXPECT_GE(back, acked_back[id]) << "ledger line " << id << " lost an acknowledged return";
      EXPECT_LE(back, acked_back[id] + lost_back[id]) << "ledger line " << id << " took back shells nobody returned";
      owed_by_item[item] += owed;
      back_by_item[item] += back;
    }
  }

  // Stock: every counter moved exactly as the stored operations booked it.
  {
    TStatement st(db, "SELECT id, full_stock, empty_stock, customer_held_empties FROM cylinders WHERE id = :id;");
    for (const TTrafficItem& item : depot.items) {
      // The single prepared statement is reset and rebound for each item.
      sqlite3_reset(st.Raw());
      st.Bind(":id", int32_t{item.id});
      ASSERT_TRUE(st.Step()) << item.sku;
      const TItemSums& s = sums[item.id];
      // Full stock is full0 less the quantity sold plus the quantity refilled. For example,
      // 1,000,000 with 50 sold and 30 refilled gives 999,980. Empty stock gains the shells
      // returned at order time and on the ledger, and loses those converted. Customer-held is
      // unreturned less back, and must also equal the ledger total.
      EXPECT_EQ(st.Int(1), item.full0 - s.qty + s.refilled) << item.sku << " full stock";
      EXPECT_EQ(st.Int(2), item.empty0 + s.returned - s.converted + back_by_item[item.id]) << item.sku << " empty stock";
      EXPECT_EQ(st.Int(3), s.unreturned - back_by_item[item.id]) << item.sku << " customer-held";
      EXPECT_EQ(st.Int(3), owed_by_item[item.id]) << item.sku << ": customer-held differs from the ledger";
    }
  }

  // Riders: counters equal the sums of their orders by payment method.
  {
    // A rider's expected sums default to zero, so riders with no stored orders, such as spares
    // created by SendOtherRoute, must show zeros. Money sums are compared within 1e-6 to allow for
    // floating-point addition.
    TStatement st(db, "SELECT id, deliveries_count, cash_collected, mpesa_collected FROM riders;");
    while (st.Step()) {
      const TRiderSums& r = rider_sums[st.Int(0)];
      EXPECT_EQ(st.Int(1), r.drops) << "rider " << st.Int(0);
      EXPECT_NEAR(st.Double(2), r.cash, 1e-6) << "rider " << st.Int(0);
      EXPECT_NEAR(st.Double(3), r.mpesa, 1e-6) << "rider " << st.Int(0);
    }
  }
}

}  // namespace tovani::testing
