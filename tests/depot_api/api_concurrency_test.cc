// Many counter staff at once: deliveries posted from several connections at
// the same time are each booked once, numbered apart, and move stock exactly.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

class ApiConcurrencyTest : public TApiTest {};

// Eight threads post five deliveries each on their own connections. The qty cycles through 1 to 3
// as (t + i) % 3 + 1, and each thread totals what it sent so the stock can be checked afterwards.
TEST_F(ApiConcurrencyTest, ParallelDeliveriesAreAllBookedWithDistinctNumbers) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 5;
  int cyl = AddCylinder({{"full_stock", 1000}, {"deposit_value", 100}});
  struct TResult {
    std::vector<int> statuses;
    std::vector<std::string> order_nos;
    int units = 0;
  };
  std::vector<TResult> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only its own results slot, so no locking is needed; t is captured by
    // value because the loop variable changes.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        int qty = 1 + (t + i) % 3;
        TJson body = {{"customer_name", "Customer " + std::to_string(t)}, {"qty", qty}, {"empties_returned", 0},
                      {"cylinder_id", cyl}};
        THttpResult r = HttpCall(port_, "POST", "/api/delivery", body.dump());
        results[t].statuses.push_back(r.status);
        if (r.status == 200) results[t].order_nos.push_back(TJson::parse(r.body).value("order_no", ""));
        results[t].units += qty;
      }
    });
  }
  // Joining before reading the results makes every thread's writes visible here.
  for (std::thread& th : threads) th.join();

  std::set<std::string> numbers;
  int units = 0;
  for (const TResult& r : results) {
    for (int status : r.statuses) EXPECT_EQ(status, 200);
    numbers.insert(r.order_nos.begin(), r.order_nos.end());
    units += r.units;
  }
  // A set drops duplicates, so 40 entries means no number was issued twice. With the lowest being
  // 001 and the highest 040, there are also no gaps.
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(*numbers.begin(), "GW-2025-001");
  EXPECT_EQ(*numbers.rbegin(), "GW-2025-040");

  TJson doc = State();
  TJson item = ById(doc["cylinders"], cyl);
  // With no empties returned, each unit leaves full stock and is counted both as held by the
  // customer and as owed on the ledger.
  EXPECT_EQ(item["full_stock"], 1000 - units);
  EXPECT_EQ(item["customer_held_empties"], units);
  EXPECT_EQ(doc["kpis"]["total_deliveries_count"], kThreads * kPerThread);
  int owed = 0;
  for (const TJson& row : doc["empties_ledger"]) owed += row["empties_owed"].get<int>();
  EXPECT_EQ(owed, units);
}

}  // namespace
}  // namespace tovani::testing
