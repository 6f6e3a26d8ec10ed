// The screens' pieces over real HTTP: GET /api/ledger (search, order,
// pages, the whole ledger's totals, refusals, its tag) and GET
// /api/dashboard (the state document without the ledger, its alerts, its
// tag).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "depot/depot_fixture.h"
#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

using TNames = std::vector<std::string>;

struct TLine {
  const char* name;
  const char* phone;
  int owed;
  double deposit;
  const char* updated;
};

// Ids 1 to 6 in this order. Cyrus and Amina Wanjiru tie on debt, stamp and
// deposit; only their ids tell them apart.
const TLine kLines[] = {
    {"Amina Wanjiru", "0722111333", 2, 5000, "2025-03-01 10:00:00"},
    {"Brian Otieno", "0733 444-555", 0, 0, "2025-03-02 10:00:00"},
    {"Njoroge Kamau Ñgũgĩ", "0711000999", 3, 7500, "2025-03-03 10:00:00"},
    {"amina kariuki", "0700123456", 1, 2500, "2025-03-04 10:00:00"},
    {"Cyrus 100%", "0799555111", 2, 5000, "2025-03-01 10:00:00"},
    {"Dan_Mwangi", "0722999000", 0, 0, "2025-03-05 10:00:00"},
};

class ApiScreensTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    cyl_ = AddCylinder({});
  }

  // Ledger lines written straight into the file, as a long-lived depot has them.
  void InsertLines(const std::vector<TLine>& lines) {
    TRawConnection raw(db_.Path());
    raw.Exec("BEGIN;");
    for (const TLine& l : lines) {
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(raw.Get(),
                                   "INSERT INTO empties_ledger (customer_name, customer_phone, estate_address, "
                                   "cylinder_id, cylinder_name, empties_owed, deposit_held, last_updated) VALUES "
                                   "(?1, ?2, 'Kasarani', ?3, 'K-Gas 13kg', ?4, ?5, ?6);",
                                   -1, &st, nullptr),
                SQLITE_OK);
      sqlite3_bind_text(st, 1, l.name, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, l.phone, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 3, cyl_);
      sqlite3_bind_int(st, 4, l.owed);
      sqlite3_bind_double(st, 5, l.deposit);
      sqlite3_bind_text(st, 6, l.updated, -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
    raw.Exec("COMMIT;");
  }

  TJson Ledger(const std::string& query) {
    THttpResult r = Get("/api/ledger" + query);
    EXPECT_EQ(r.status, 200) << query << " -> " << r.body;
    return Parse(r);
  }

  static TNames Names(const TJson& page) {
    TNames out;
    for (const TJson& row : page["rows"]) out.push_back(row.value("customer_name", ""));
    return out;
  }

  THttpResult GetWithTag(const std::string& target, const std::string& tag) {
    return HttpCallWithHeaders(port_, "GET", target, {"If-None-Match: " + tag});
  }

  int cyl_ = 0;
};

TEST_F(ApiScreensTest, LedgerIsSortedByTheKeyAskedForWithTheIdBreakingTies) {
  InsertLines({std::begin(kLines), std::end(kLines)});
  struct TCase {
    const char* query;
    TNames names;
  } cases[] = {
      {"", {"Njoroge Kamau Ñgũgĩ", "Cyrus 100%", "Amina Wanjiru", "amina kariuki", "Dan_Mwangi", "Brian Otieno"}},
      {"?sort=owed", {"Njoroge Kamau Ñgũgĩ", "Cyrus 100%", "Amina Wanjiru", "amina kariuki", "Dan_Mwangi", "Brian Otieno"}},
      {"?sort=name", {"amina kariuki", "Amina Wanjiru", "Brian Otieno", "Cyrus 100%", "Dan_Mwangi", "Njoroge Kamau Ñgũgĩ"}},
      {"?sort=phone", {"amina kariuki", "Njoroge Kamau Ñgũgĩ", "Amina Wanjiru", "Dan_Mwangi", "Brian Otieno", "Cyrus 100%"}},
      {"?sort=deposit", {"Njoroge Kamau Ñgũgĩ", "Cyrus 100%", "Amina Wanjiru", "amina kariuki", "Dan_Mwangi", "Brian Otieno"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.query);
    const TJson page = Ledger(c.query);
    EXPECT_EQ(Names(page), c.names);
    EXPECT_EQ(page["total_rows"], 6);
  }
  // Every column of the line, as the state document writes it.
  const TJson first = Ledger("?sort=name&size=1")["rows"][0];
  EXPECT_EQ(Keys(first), (TNames{"id", "customer_name", "customer_phone", "estate_address", "cylinder_id",
                                 "cylinder_name", "empties_owed", "deposit_held", "last_updated", "notes"}));
  EXPECT_EQ(first["id"], 4);
  EXPECT_EQ(first["deposit_held"], 2500.0);
}

TEST_F(ApiScreensTest, PagesCoverEveryLineOnceAndTotalsAreOfTheWholeLedger) {
  InsertLines({std::begin(kLines), std::end(kLines)});
  TNames seen;
  for (int page = 1; page <= 3; ++page) {
    const TJson doc = Ledger("?sort=owed&size=4&page=" + std::to_string(page));
    EXPECT_EQ(doc["rows"].size(), page == 1 ? 4u : page == 2 ? 2u : 0u) << page;
    EXPECT_EQ(doc["total_rows"], 6);
    for (const std::string& n : Names(doc)) seen.push_back(n);
    // The same figures on every page and under any search: the whole ledger's.
    EXPECT_EQ(doc["totals"], (TJson{{"lines", 6}, {"open_lines", 4}, {"empties_owed", 8}, {"deposit_held", 20000.0}}));
  }
  EXPECT_EQ(seen, Names(Ledger("?size=200")));
  EXPECT_EQ(Ledger("?q=brian")["totals"], Ledger("")["totals"]);
  // The deposits held add up to the dashboard's own figure when every
  // deposit is on a line still owing.
  EXPECT_EQ(Ledger("")["totals"]["deposit_held"], State()["kpis"]["deposit_held_total"]);
}

TEST_F(ApiScreensTest, SearchFindsANameOrAPhoneAndTakesWildcardsAsText) {
  InsertLines({std::begin(kLines), std::end(kLines)});
  struct TCase {
    const char* q;
    TNames names;
  } cases[] = {
      {"amina", {"Amina Wanjiru", "amina kariuki"}},
      {"AMINA", {"Amina Wanjiru", "amina kariuki"}},
      {"0722", {"Amina Wanjiru", "Dan_Mwangi"}},
      {"0722%20111", {"Amina Wanjiru"}},      // spaces typed in a phone
      {"0722-111-333", {"Amina Wanjiru"}},
      {"0733444", {"Brian Otieno"}},          // stored with spaces and dashes
      {"%2B0733%20444%20555", {"Brian Otieno"}},
      {"%C3%91g%C5%A9g%C4%A9", {"Njoroge Kamau Ñgũgĩ"}},  // Ñgũgĩ
      {"%25", {"Cyrus 100%"}},                // "%" is a character, not a wildcard
      {"_", {"Dan_Mwangi"}},
      {"Kasarani", {}},                       // the estate is not searched
      {"nobody", {}},
  };
  // Once with the six lines alone and once among many that match nothing:
  // a narrow search is read another way on a long ledger.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      std::vector<TLine> filler(200, TLine{"Zawadi Filler", "0100000000", 0, 0, "2024-01-01 09:00:00"});
      InsertLines(filler);
    }
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.q) + (round ? " among 206 lines" : " among 6 lines"));
      const TJson page = Ledger("?q=" + std::string(c.q));
      EXPECT_EQ(Names(page), c.names);
      EXPECT_EQ(page["total_rows"], static_cast<int>(c.names.size()));
    }
  }
  // A search pages like the whole ledger.
  EXPECT_EQ(Names(Ledger("?q=amina&size=1&page=2")), TNames{"amina kariuki"});
  EXPECT_EQ(Ledger("?q=zawadi&size=50&page=4")["rows"].size(), 50u);
  const TJson past_the_end = Ledger("?q=zawadi&size=50&page=5");
  EXPECT_EQ(past_the_end["rows"].size(), 0u);
  EXPECT_EQ(past_the_end["total_rows"], 200);
}

TEST_F(ApiScreensTest, BadPageSizeSortOrSearchIsRefusedAndChangesNothing) {
  InsertLines({std::begin(kLines), std::end(kLines)});
  const TJson before = Ledger("?size=200");
  struct TCase {
    std::string query;
    const char* error_part;
  } cases[] = {
      {"?page=0", "page"},
      {"?page=-1", "page"},
      {"?page=two", "page"},
      {"?page=1.5", "page"},
      {"?page=1000001", "page"},
      {"?size=0", "size"},
      {"?size=201", "size"},
      {"?size=10abc", "size"},
      {"?sort=customer_name", "sort"},
      {"?sort=owed%3B%20DROP%20TABLE%20empties_ledger", "sort"},
      {"?sort=id%20DESC", "sort"},
      {"?q=" + std::string(101, 'a'), "search"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.query);
    THttpResult r = Get("/api/ledger" + c.query);
    EXPECT_EQ(r.status, 400);
    const TJson doc = Parse(r);
    EXPECT_EQ(doc["ok"], false);
    EXPECT_NE(doc.value("error", "").find(c.error_part), std::string::npos) << r.body;
  }
  EXPECT_EQ(Ledger("?size=200"), before);
  // A page past the end is no error: it is empty.
  EXPECT_EQ(Ledger("?page=99")["rows"], TJson::array());
}

TEST_F(ApiScreensTest, LedgerPageIsNotModifiedUntilTheLedgerChangesAndATagFitsOnlyItsPage) {
  InsertLines({std::begin(kLines), std::end(kLines)});
  THttpResult first = Get("/api/ledger?q=amina&sort=name");
  const std::string tag = Header(first, "etag");
  ASSERT_NE(tag, "<none>");
  THttpResult again = GetWithTag("/api/ledger?q=amina&sort=name", tag);
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(Header(again, "etag"), tag);
  for (const char* other : {"/api/ledger?q=amina&sort=owed", "/api/ledger?q=amin&sort=name",
                            "/api/ledger?q=amina&sort=name&page=2", "/api/ledger?q=amina&sort=name&size=1",
                            "/api/dashboard", "/api/state"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(GetWithTag(other, tag).status, 200);
  }
  // A sale that adds a line, and the same page is new again.
  PostOk("/api/delivery", TJson{{"customer_name", "Amina Chebet"}, {"qty", 1}, {"empties_returned", 0},
                                {"cylinder_id", cyl_}, {"payment_method", "Cash"}});
  THttpResult after = GetWithTag("/api/ledger?q=amina&sort=name", tag);
  ASSERT_EQ(after.status, 200);
  const TJson page = Parse(after);
  EXPECT_EQ(Names(page), (TNames{"Amina Chebet", "amina kariuki", "Amina Wanjiru"}));
  // The totals are read again after the change, not kept from before it.
  EXPECT_EQ(page["totals"]["lines"], 7);
  EXPECT_EQ(page["totals"]["open_lines"], 5);
}

TEST_F(ApiScreensTest, DashboardIsTheStateWithoutTheLedgerWithItsAlerts) {
  // The preset's threshold is 10: one active item below it, one inactive.
  const int low = AddCylinder({{"sku", "LOW-6"}, {"brand_name", "Afrigas 6kg"}, {"full_stock", 4}});
  AddCylinder({{"sku", "OLD-6"}, {"brand_name", "Oldgas 6kg"}, {"full_stock", 0}, {"active", 0}});
  InsertLines({std::begin(kLines), std::end(kLines)});
  PostOk("/api/delivery", TJson{{"customer_name", "Amina"}, {"qty", 1}, {"cylinder_id", cyl_}, {"payment_method", "Cash"}});

  THttpResult r = Get("/api/dashboard");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  TJson dash = Parse(r);
  TJson state = State();
  EXPECT_EQ(Keys(dash), (TNames{"ok", "settings", "kpis", "cylinders", "riders", "deliveries", "refill_batches",
                                "daily_flow", "alerts"}));
  EXPECT_EQ(r.body.find("empties_ledger"), std::string::npos);
  for (const char* member : {"settings", "kpis", "cylinders", "riders", "deliveries", "refill_batches", "daily_flow"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(dash[member], state[member]);
  }
  TJson alert = {{"kind", "low_stock"}, {"cylinder_id", low}, {"brand_name", "Afrigas 6kg"},
                 {"sku", "LOW-6"},     {"full_stock", 4},     {"low_full_alert", 10}};
  EXPECT_EQ(dash["alerts"], TJson::array({alert}));
}

TEST_F(ApiScreensTest, DashboardIsNotModifiedUntilASaleAndThenShowsIt) {
  THttpResult first = Get("/api/dashboard");
  const std::string tag = Header(first, "etag");
  ASSERT_NE(tag, "<none>");
  EXPECT_EQ(GetWithTag("/api/dashboard", tag).status, 304);
  // The state document's tag is its own.
  EXPECT_EQ(GetWithTag("/api/state", tag).status, 200);
  EXPECT_EQ(GetWithTag("/api/dashboard", Header(Get("/api/state"), "etag")).status, 200);

  PostOk("/api/delivery", TJson{{"customer_name", "Amina"}, {"qty", 2}, {"cylinder_id", cyl_}, {"payment_method", "Cash"}});
  THttpResult after = GetWithTag("/api/dashboard", tag);
  ASSERT_EQ(after.status, 200);
  const TJson dash = Parse(after);
  EXPECT_EQ(dash["kpis"]["deliveries_today"], 1);
  EXPECT_EQ(dash["deliveries"][0]["customer_name"], "Amina");
  EXPECT_EQ(GetWithTag("/api/dashboard", Header(after, "etag")).status, 304);

  // A new day is a new document: today's figures start over.
  now_ += 24 * 3600;
  const TJson next_day = Parse(GetWithTag("/api/dashboard", Header(after, "etag")));
  EXPECT_EQ(next_day["kpis"]["deliveries_today"], 0);
}

}  // namespace
}  // namespace tovani::testing
