// A depot with a long history, through the API: the dashboard's tag and
// its not-modified answer, the order totals kept between dashboards, and
// date filters read as ranges of stamps.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "depot/depot_fixture.h"
#include "depot/vocabulary.h"
#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

// A counter sale of item 1 with the given number, stamp and total.
std::string InsertOrderSql(const std::string& order_no, const std::string& stamp, double total) {
  char amount[64];
  std::snprintf(amount, sizeof amount, "%.17g", total);
  return "INSERT INTO deliveries (order_no, customer_name, cylinder_id, cylinder_name, sale_type, "
         "payment_method, total_amount, created_at) VALUES ('" + order_no + "', 'Walk-In Customer', 1, "
         "'K-Gas 13kg', 'Refill Exchange', 'Cash', " + amount + ", '" + stamp + "');";
}

class ApiHistoryTest : public TApiTest {
 protected:
  THttpResult StateWith(const std::string& if_none_match) {
    return HttpCallWithHeaders(port_, "GET", "/api/state", {"If-None-Match: " + if_none_match});
  }

  // Writes orders through a connection of its own, as another program on
  // the same file would: `rows` of (order number, stamp, total).
  void InsertOrders(const std::vector<std::tuple<std::string, std::string, double>>& rows) {
    TRawConnection other(db_.Path());
    other.Exec("BEGIN;");
    for (const auto& [no, stamp, total] : rows) other.Exec(InsertOrderSql(no, stamp, total));
    other.Exec("COMMIT;");
  }

  // The figures as the orders' own rows give them.
  void ExpectTotalsOfTheRows(const std::string& when) {
    SCOPED_TRACE(when);
    TRawConnection other(db_.Path());
    const TJson kpis = State()["kpis"];
    EXPECT_EQ(kpis["total_deliveries_count"], QueryInt(other.Get(), "SELECT COUNT(*) FROM deliveries;"));
    const std::vector<std::string> sum = QueryRows(other.Get(), "SELECT COALESCE(SUM(total_amount), 0) FROM deliveries;");
    EXPECT_EQ(kpis["sales_revenue"].get<double>(), RoundMoney(sum.empty() ? 0 : std::stod(sum[0])));
  }

  int cyl_ = 0;
};

TEST_F(ApiHistoryTest, StateIsAnsweredNotModifiedUntilSomethingChanges) {
  cyl_ = AddCylinder({});
  THttpResult first = Get("/api/state");
  ASSERT_EQ(first.status, 200);
  const std::string tag = Header(first, "etag");
  ASSERT_EQ(tag.front(), '"') << tag;
  ASSERT_EQ(tag.back(), '"') << tag;

  struct TCase {
    const char* name;
    std::string if_none_match;
    int status;
  } cases[] = {
      {"the same tag", tag, 304},
      {"the same tag, weak", "W/" + tag, 304},
      {"in a list", "\"other\", " + tag, 304},
      {"any", "*", 304},
      {"another tag", "\"other\"", 200},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THttpResult r = StateWith(c.if_none_match);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Header(r, "etag"), tag);
    if (c.status == 304) EXPECT_EQ(r.body, "");
    else EXPECT_EQ(r.body, first.body);
  }

  // Every kind of change gives a new tag and the document again.
  struct TChange {
    const char* name;
    std::function<void()> make;
  } changes[] = {
      {"a sale", [&] { PostOk("/api/delivery", TJson{{"cylinder_id", cyl_}}); }},
      {"a status change", [&] { PostOk("/api/delivery-status", TJson{{"id", 1}, {"status", "Dispatched"}}); }},
      {"the settings", [&] { PostOk("/api/settings", TJson{{"phone", "0700111222"}}); }},
      {"another program's write", [&] { InsertOrders({{"GW-2025-900", "2025-03-07 10:00:00", 10}}); }},
      {"the next day", [&] { now_ += 24 * 3600; }},
  };
  std::string held = tag;
  for (const TChange& c : changes) {
    SCOPED_TRACE(c.name);
    c.make();
    THttpResult r = StateWith(held);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, Get("/api/state").body);
    EXPECT_NE(Header(r, "etag"), held);
    held = Header(r, "etag");
    EXPECT_EQ(StateWith(held).status, 304);
  }
}

TEST_F(ApiHistoryTest, OrderTotalsFollowEveryWayOrdersArrive) {
  cyl_ = AddCylinder({{"refill_price", 1000.125}});  // stored 1000.12
  ExpectTotalsOfTheRows("no orders");
  PostOk("/api/delivery", TJson{{"cylinder_id", cyl_}, {"qty", 3}});
  PostOk("/api/delivery", TJson{{"cylinder_id", cyl_}});
  ExpectTotalsOfTheRows("two sales");

  // Writes to other tables and to the orders' status leave the count as it
  // is, and the next sale is numbered from it.
  PostOk("/api/delivery-status", TJson{{"id", 1}, {"status", "Dispatched"}});
  PostOk("/api/rider", TJson{{"full_name", "Otieno"}});
  PostOk("/api/refill-batch", TJson{{"cylinder_id", cyl_}, {"qty", 2}});
  EXPECT_EQ(PostOk("/api/delivery", TJson{{"cylinder_id", cyl_}})["order_no"], "GW-2025-003");
  ExpectTotalsOfTheRows("after other writes");

  // Orders another program added count at once, for the dashboard and for
  // numbering; an amount that is not whole cents is summed as stored.
  InsertOrders({{"GW-2025-004", "2025-03-07 09:00:00", 10.005}, {"GW-2025-005", "2025-03-06 09:00:00", 0.001}});
  ExpectTotalsOfTheRows("another program's orders");
  EXPECT_EQ(PostOk("/api/delivery", TJson{{"cylinder_id", cyl_}})["order_no"], "GW-2025-006");
  ExpectTotalsOfTheRows("a sale after them");
}

TEST_F(ApiHistoryTest, DateBoundsSelectTheOrdersOfTheirDays) {
  // Stamps on both sides of each day's edges, and enough orders on one day
  // that a range over it is read in id order rather than through the stamp
  // index: both ways must keep exactly the rows whose day is in range.
  std::vector<std::tuple<std::string, std::string, double>> rows;
  const char* edges[] = {"2025-02-28 23:59:59", "2025-03-01 00:00:00", "2025-03-01 23:59:59",
                         "2025-03-02 00:00:00", "2025-03-06 23:59:59", "2025-03-07 00:00:00", "2025-03-07 14:05:09"};
  int n = 0;
  for (const char* stamp : edges) rows.emplace_back(FormatOrderNumber("2025", ++n), stamp, 100);
  for (int i = 0; i < 8200; ++i) rows.emplace_back(FormatOrderNumber("2025", ++n), "2025-03-04 12:00:00", 1);
  for (const char* stamp : edges) rows.emplace_back(FormatOrderNumber("2025", ++n), stamp, 100);
  InsertOrders(rows);

  TRawConnection other(db_.Path());
  struct TCase {
    const char* from;
    const char* to;
  } cases[] = {
      {"2025-03-01", "2025-03-01"}, {"2025-03-01", ""}, {"", "2025-03-01"}, {"2025-03-02", "2025-03-06"},
      {"2025-03-04", "2025-03-04"}, {"2025-03-01", "2025-03-07"}, {"2025-03-07", "2025-03-01"}, {"", "2025-03-04"},
      {"2025-03-05", ""},           {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    std::string where;
    if (*c.from) where += std::string(" AND substr(created_at, 1, 10) >= '") + c.from + "'";
    if (*c.to) where += std::string(" AND substr(created_at, 1, 10) <= '") + c.to + "'";
    std::vector<std::string> want = QueryRows(
        other.Get(), "SELECT order_no FROM deliveries WHERE 1 = 1" + where + " ORDER BY id DESC;");
    const std::string csv = Get(std::string("/api/export/csv?from=") + c.from + "&to=" + c.to).body;
    std::vector<std::string> got;
    for (size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2)
      got.push_back(csv.substr(at, csv.find(',', at) - at));
    EXPECT_EQ(got, want);
    const TJson report = Parse(Get(std::string("/api/report-preview?from=") + c.from + "&to=" + c.to));
    EXPECT_EQ(report["summary"]["order_count"], want.size());
  }
}

}  // namespace
}  // namespace tovani::testing
