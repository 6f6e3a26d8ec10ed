// A restore while eight clients keep posting sales: the depot stays whole,
// and every confirmed sale is either from before the restore (and replaced)
// or from after it (and present, with its stock moved on the restored
// figures).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "suite/backup/backup_fixture.h"

namespace tovani::testing {
namespace {

using TClock = std::chrono::steady_clock;

// Each record is one client post, kept so it can later be placed before, after or across the
// restore. The tag is sent as the sale's reference and searched for in the database. The status is
// the HTTP answer. The two times bracket the round trip.
struct TSentSale {
  std::string tag;
  int status = 0;
  TClock::time_point sent, answered;
};

TEST_F(TBackupEngineTest, RestoreWhileEightClientsPostSales) {
  StartServer();
  MakeDepot();
  THttpResult item_answer = PostJson("/api/cylinder", {{"sku", "BUSY-6"}, {"brand_name", "Busy Gas 6kg"},
                                                       {"category", "LPG 6kg"}, {"refill_price", 1100},
                                                       {"full_stock", 1000000}, {"empty_stock", 0}});
  ASSERT_EQ(item_answer.status, 200);
  const int item = JsonOf(item_answer).value("id", 0);
  const TJson run = RunBackup();
  // Reads the item's full stock straight from the database file through a read-only connection of
  // its own, not through the API.
  auto full_stock = [this, item] {
    return std::stoll(QueryText(DbPath(), "SELECT full_stock FROM cylinders WHERE id = " + std::to_string(item) + ";"));
  };
  // Taken right after the backup, so it equals the full stock the restore brings back. The last
  // check measures the kept sales against it.
  const long long stock_at_backup = full_stock();

  constexpr int kClients = 8;
  std::atomic<bool> stop{false};
  std::vector<std::vector<TSentSale>> sent(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      // Each thread appends only to its own sent[c], so no lock is needed. The main thread reads
      // these vectors only after every join.
      for (int i = 0; !stop.load(); ++i) {
        TSentSale s;
        s.tag = "C" + std::to_string(c) + "N" + std::to_string(i);  // kept as sent: letters and digits
        s.sent = TClock::now();
        s.status = Sale(item, s.tag).status;
        s.answered = TClock::now();
        sent[c].push_back(s);
      }
    });
  // The pause before the restore gives the before count sales to work with, and the pause after it
  // does the same for the after count. Both counts must be above zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const TClock::time_point restore_sent = TClock::now();
  THttpResult restored = Restore({{"filePath", run["localPath"]}});
  const TClock::time_point restore_answered = TClock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  stop = true;
  for (std::thread& t : clients) t.join();
  // Checked only after every thread is joined. An early failure would otherwise destroy joinable
  // std::thread objects and end the process.
  ASSERT_EQ(restored.status, 200) << restored.body;

  EXPECT_EQ(IntegrityOf(DbPath()), "ok");
  std::set<std::string> stored;
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(DbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    {
      // The pattern picks up only the clients' tags. The depot's SALE-1 and SALE-2 start with S
      // and are left out.
      TStatement st(db, "SELECT mpesa_ref FROM deliveries WHERE mpesa_ref LIKE 'C%N%';");
      while (st.Step()) stored.insert(st.Text(0));
    }
    sqlite3_close(db);
  }
  // Sales whose round trip overlaps the restore call fit neither branch. Either outcome is allowed
  // for them, and they count only in present.
  size_t before = 0, after = 0, present = 0;
  for (const auto& client : sent)
    for (const TSentSale& s : client) {
      SCOPED_TRACE(s.tag);
      ASSERT_EQ(s.status, 200);
      const bool is_stored = stored.count(s.tag) > 0;
      present += is_stored;
      // The backup was taken before any client started, so a sale confirmed before the restore was
      // sent is missing from the backup, and the restore must remove it.
      if (s.answered < restore_sent) {
        ++before;
        EXPECT_FALSE(is_stored) << "confirmed before the restore, so replaced by it";
      } else if (s.sent > restore_answered) {
        ++after;
        EXPECT_TRUE(is_stored) << "sent after the restore, so kept";
      }
    }
  // The tags are unique and every sale answered 200. So present equals the number of distinct
  // client tags found, and no stored tag is one the clients never sent.
  EXPECT_EQ(present, stored.size());
  EXPECT_GT(before, 0u);
  EXPECT_GT(after, 0u);
  // Each kept sale took one unit from the restored stock, and nothing else did.
  EXPECT_EQ(stock_at_backup - full_stock(), static_cast<long long>(present));
}

}  // namespace
}  // namespace tovani::testing
