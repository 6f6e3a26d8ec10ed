/*
 * Checks the report builders of TReceiptFormatter: the normalising of kind words and date bounds,
 * the HTML paper for each kind, and the JSON document that carries rows, a summary and that same
 * HTML. The helpers cut pieces out of the paper with Between, using the exact markup and spacing
 * around each piece. So a change to whitespace in the builder shows up as "<... not found>" or a
 * wrong slice rather than a crash. Data comes from TReportFixture's business operations, with the
 * clock at 2025-03-07 15:00 between sales.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "depot_api/receipt_formatter.h"
#include "depot_api/report_test_fixture.h"
#include "base/json.h"

namespace tovani {
namespace {

using F = TReceiptFormatter;

// Opens the small grey second line inside a table cell, used for dates, estates, categories and
// phones.
const std::string kSub = "<br><span style=\"font-size:11px;color:#64748b\">";

// Label and value are put in raw, so values must be given already formatted, e.g. "KES 100.00".
std::string Tile(const std::string& label, const std::string& value) {
  return "<div><div class=\"gw-stat-k\">" + label + "</div><div class=\"gw-stat-v\">" + value +
         "</div></div>";
}

// Everything between the grid opening and the table wrapper, which is all the summary tiles in
// order.
std::string Tiles(const std::string& html) {
  return Between(html, "<div class=\"gw-grid\">", "</div>  <div class=\"gw-tbl-wrap\">");
}

std::string TableBody(const std::string& html) { return Between(html, "<tbody>", "</tbody>"); }

// Takes in the close of the report title div as well as the period sub-line, so callers rebuild
// both.
std::string PeriodLine(const std::string& html) {
  return Between(html, "margin-top:6px\">", "    </div>  </div>");
}

// Empty bounds mean no bound.
TJson Report(TGasWaterDB& db, const char* kind, const char* from = "", const char* to = "") {
  return TJson::parse(F::BuildReportJson(db, kind, from, to));
}

// Keeps row order, so comparisons also check sorting.
std::vector<std::string> OrderNumbers(const TJson& doc) {
  std::vector<std::string> out;
  for (const TJson& row : doc["rows"]) out.push_back(row["order_no"].get<std::string>());
  return out;
}

// Lists keys in the order TJson iterates them. The expected lists below are not alphabetical, so
// the comparisons also check key order.
std::vector<std::string> Keys(const TJson& obj) {
  std::vector<std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
  return out;
}

// A blank word falls back to "sales", but an unknown word such as "stock" is returned as given.
TEST(ReportKind, TrimsAndLowerCasesTheKindWord) {
  struct TCase {
    const char* in;
    const char* want;
  } cases[] = {
      {"RIDERS ", "riders"}, {" Cylinder_Audit", "cylinder_audit"}, {"", "sales"},
      {" \t", "sales"},      {"Stock", "stock"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(F::NormalizeReportKind(c.in), c.want);
  }
}

// Only the shape yyyy-mm-dd is tested; the text is kept as given (trimmed).
TEST(ReportKind, AcceptsBoundsOfDateShapeOnly) {
  // Letters and a quote pass. Only length and where the dashes fall decide, and the digits are not
  // checked.
  struct TCase {
    const char* in;
    const char* want;
  } cases[] = {
      {"2025-03-01", "2025-03-01"}, {" 2025-03-01\t", "2025-03-01"}, {"2025/03/01", ""},
      {"2025-3-1", ""},             {"2025-03-011", ""},             {"", ""},
      {"abcd-ef-gh", "abcd-ef-gh"}, {"2025-03-0'", "2025-03-0'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(F::ReportDateParam(c.in), c.want);
  }
}

class ReportsTest : public TReportFixture {};

// Every setting text holding &, <, > or " must come out escaped. The fixed title "LPG & WATER..."
// is written raw.
TEST_F(ReportsTest, PaperCarriesTheEscapedDepotHeaderPeriodAndStamp) {
  TDepotSettings s = UseTestSettings();
  std::string html = F::BuildReportHtml(db_, "sales", "", "");

  const std::string head =
      F::ReportCss("#112233") +
      "<div class=\"gw-paper\">  <div class=\"gw-hdr\">    <div class=\"gw-brand\">" +
      F::LogoHtml(s, 52) +
      "<div>      <h2 class=\"gw-title\">Mama &amp; Sons &lt;Gas&gt;</h2>"
      "      <div class=\"gw-sub\">Kilimani &quot;Yard&quot; &bull; Tel: 0700 000 300</div>"
      "      <div class=\"gw-sub\">PIN: P051 &bull; Paybill: 522000 &bull; Till: 800280</div>"
      "    </div></div>    <div style=\"text-align:right\">"
      "      <span class=\"gw-badge\">TOVANI GAS AUDIT REPORT</span>"
      "      <div style=\"font-size:13px;font-weight:900;margin-top:6px\">"
      "LPG & WATER REFILL SALES SUMMARY REPORT</div>"
      "      <div class=\"gw-sub\">All Recorded Periods (Generated 2025-03-07)</div>"
      "    </div>  </div>  <div class=\"gw-grid\">";
  const std::string tail = "</tbody></table></div>  <div class=\"gw-foot\">"
                           "    <div>Thank you &amp; welcome</div>    <div>" +
                           F::StampSvg(s, "2025-03-07", "VERIFIED") + "</div>  </div></div>";
  // Only the head and tail are compared here; tiles and table are left to other tests.
  EXPECT_EQ(html.substr(0, head.size()), head);
  ASSERT_GE(html.size(), tail.size());
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
  EXPECT_NE(F::ReportCss("#112233").find("border-bottom:3px solid #112233"), std::string::npos);
  EXPECT_NE(F::ReportCss("#112233").find(".gw-badge{display:inline-block;background:#112233"),
            std::string::npos);
  // The brand colour is escaped too, so a value holding quotes or angle brackets cannot close the
  // style.
  EXPECT_NE(F::ReportCss("\"><x").find("solid &quot;&gt;&lt;x"), std::string::npos);
}

// Newest first. Tiles: 2 orders, 1+2 = 3 units, fees 100 (the walk-in had none), revenue 5800+1150
// = 6950.
TEST_F(ReportsTest, SalesPaperListsNewestOrdersFirstWithTotals) {
  SeedTwoSales();
  std::string html = F::BuildReportHtml(db_, "sales", "", "");

  EXPECT_EQ(Between(html, "<thead><tr>", "</tr></thead>"),
            "<th>Order / Date</th><th>Customer &amp; Estate</th><th>SKU &amp; Type</th>"
            "<th class=\"gw-num\">Qty / Empties</th><th>Rider</th><th>Payment</th>"
            "<th class=\"gw-num\">Total</th>");
  EXPECT_EQ(TableBody(html),
            "<tr><td><strong>GW-2025-002</strong>" + kSub + "2025-03-07 10:30</span></td>"
            "<td>Walk-In Customer" + kSub + "Depot Counter</span></td>"
            "<td>Water 20L Bottle" + kSub + "Outright + Cylinder</span></td>"
            "<td class=\"gw-num\">1 / 0 ret</td><td>Counter Pickup</td><td>Cash</td>"
            "<td class=\"gw-num\"><strong>KES 1,150.00</strong></td></tr>"
            "<tr><td><strong>GW-2025-001</strong>" + kSub + "2025-03-07 09:15</span></td>"
            "<td>Jane &amp; Co" + kSub + "Kilimani &lt;B4&gt;</span></td>"
            "<td>K-Gas 13kg" + kSub + "Refill Exchange</span></td>"
            "<td class=\"gw-num\">2 / 1 ret</td><td>Otieno Mwangi</td><td>M-Pesa</td>"
            "<td class=\"gw-num\"><strong>KES 5,800.00</strong></td></tr>");
  EXPECT_EQ(Tiles(html), Tile("Orders in Period", "2") + Tile("Units Dispatched", "3") +
                             Tile("Delivery Fees", "KES 100.00") +
                             Tile("Total Sales Revenue", "KES 6,950.00"));
}

// The html member must be exactly the paper built separately, so the two builders cannot drift
// apart.
TEST_F(ReportsTest, SalesDocumentCarriesRowsSummaryAndThePaper) {
  SeedTwoSales();
  std::string text = F::BuildReportJson(db_, "sales", "", "");
  TJson doc = TJson::parse(text);

  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"ok", "type", "from", "to", "currency", "title",
                                                 "summary", "rows", "html"}));
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["type"], "sales");
  EXPECT_EQ(doc["from"], "");
  EXPECT_EQ(doc["to"], "");
  EXPECT_EQ(doc["currency"], "KES");
  EXPECT_EQ(doc["title"], "LPG & Water Refill Sales Summary");
  EXPECT_EQ(doc["html"], F::BuildReportHtml(db_, "sales", "", ""));

  EXPECT_EQ(Keys(doc["summary"]), (std::vector<std::string>{"order_count", "sales_revenue"}));
  EXPECT_TRUE(doc["summary"]["order_count"].is_number_integer());
  EXPECT_EQ(doc["summary"]["order_count"], 2);
  EXPECT_TRUE(doc["summary"]["sales_revenue"].is_number_float());
  EXPECT_EQ(doc["summary"]["sales_revenue"].get<double>(), 6950.0);

  ASSERT_EQ(doc["rows"].size(), 2u);
  // rows[1] is the older order, GW-2025-001. JSON keeps raw texts such as "Kilimani <B4>" and the
  // stamp with seconds, unlike the paper.
  const TJson& r = doc["rows"][1];
  EXPECT_EQ(Keys(r), (std::vector<std::string>{"id", "order_no", "customer_name", "estate_address",
                                               "cylinder_name", "sale_type", "qty",
                                               "empties_returned", "delivery_fee", "total_amount",
                                               "payment_method", "rider_name", "status",
                                               "created_at"}));
  EXPECT_EQ(r["id"], 1);
  EXPECT_EQ(r["order_no"], "GW-2025-001");
  EXPECT_EQ(r["customer_name"], "Jane & Co");
  EXPECT_EQ(r["estate_address"], "Kilimani <B4>");
  EXPECT_EQ(r["cylinder_name"], "K-Gas 13kg");
  EXPECT_EQ(r["sale_type"], "Refill Exchange");
  EXPECT_TRUE(r["qty"].is_number_integer());
  EXPECT_EQ(r["qty"], 2);
  EXPECT_EQ(r["empties_returned"], 1);
  EXPECT_TRUE(r["delivery_fee"].is_number_float());
  EXPECT_EQ(r["delivery_fee"].get<double>(), 100.0);
  EXPECT_TRUE(r["total_amount"].is_number_float());
  EXPECT_EQ(r["total_amount"].get<double>(), 5800.0);
  EXPECT_EQ(r["payment_method"], "M-Pesa");
  EXPECT_EQ(r["rider_name"], "Otieno Mwangi");
  EXPECT_EQ(r["status"], "Dispatched");
  EXPECT_EQ(r["created_at"], "2025-03-07 09:15:00");
}

// Any other kind word gives the sales report but is echoed as "type".
TEST_F(ReportsTest, KindWordSelectsTheReport) {
  SeedTwoSales();
  struct TCase {
    const char* kind;
    const char* type;
    const char* title;
  } cases[] = {
      {"RIDERS ", "riders", "Rider Delivery & Cash/M-Pesa Reconciliation"},
      {"stock", "stock", "LPG & Water Refill Sales Summary"},
      {"", "sales", "LPG & Water Refill Sales Summary"},
      {"Empties_Owed", "empties_owed", "Customer Empties Owed & Deposit Ledger"},
      {"cylinder_audit", "cylinder_audit", "Full vs Empty Cylinder & Water Audit"},
  };
  // Each word is normalised before it is echoed, and the title follows the chosen report.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    TJson doc = Report(db_, c.kind);
    EXPECT_EQ(doc["type"], c.type);
    EXPECT_EQ(doc["title"], c.title);
  }
  // "stock" lists the same two sale rows as the sales report.
  EXPECT_EQ(Report(db_, "stock")["rows"].size(), 2u);
}

// Sales on 2025-02-28 23:59:59, 2025-03-01 00:00:00 and 2025-03-06 23:59:59.
TEST_F(ReportsTest, SalesBoundsAreInclusiveDaysOnTheStamp) {
  int32_t item = AddItem("KGAS-13", "K-Gas 13kg", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1);
  Sell(testing::LocalTime(2025, 2, 28, 23, 59, 59), {.item = item});
  Sell(testing::LocalTime(2025, 3, 1, 0, 0, 0), {.item = item});
  Sell(testing::LocalTime(2025, 3, 6, 23, 59, 59), {.item = item});

  // Order numbers follow creation: 001 is 02-28 23:59:59, 002 is 03-01 00:00:00, 003 is 03-06
  // 23:59:59. A "to" bound of 03-01 still takes in the midnight sale, and "from" 03-06 takes in
  // the last second of that day.
  struct TCase {
    const char* from;
    const char* to;
    std::vector<std::string> orders;
    const char* period;
  } cases[] = {
      {"2025-03-01", "", {"GW-2025-003", "GW-2025-002"}, "Period: 2025-03-01 to Today"},
      {"", "2025-03-01", {"GW-2025-002", "GW-2025-001"}, "Period: Start to 2025-03-01"},
      {"2025-03-06", "2025-03-06", {"GW-2025-003"}, "Period: 2025-03-06 to 2025-03-06"},
      {" 2025-02-28 ", "2025-03-05", {"GW-2025-002", "GW-2025-001"},
       "Period: 2025-02-28 to 2025-03-05"},
      {"2025/03/01", "", {"GW-2025-003", "GW-2025-002", "GW-2025-001"},
       "All Recorded Periods (Generated 2025-03-07)"},
      {"2025-03-07", "2025-03-01", {}, "Period: 2025-03-07 to 2025-03-01"},
      // A quote passes the shape test; bound as a value it is compared as
      // text and cannot reach the SQL.
      {"2025-03-0'", "", {"GW-2025-003", "GW-2025-002"}, "Period: 2025-03-0' to Today"},
      {"", "' OR-1--'x", {}, "Period: Start to ' OR-1--'x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " / " + c.to);
    // Each case rebuilds the report from the same three sales.
    TJson doc = Report(db_, "sales", c.from, c.to);
    EXPECT_EQ(OrderNumbers(doc), c.orders);
    EXPECT_EQ(doc["from"], F::ReportDateParam(c.from));
    EXPECT_EQ(doc["to"], F::ReportDateParam(c.to));
    // The period line is checked with the title just before it, since PeriodLine cuts both.
    EXPECT_EQ(PeriodLine(doc["html"].get<std::string>()),
              std::string("LPG & WATER REFILL SALES SUMMARY REPORT</div>      <div class=\"gw-sub\">") +
                  c.period + "</div>");
  }
  // None of the odd bounds above changed the stored sales.
  EXPECT_EQ(Report(db_, "sales")["rows"].size(), 3u) << "the table is unchanged";
}

// A reversed range gives the placeholder row across all 7 columns, zero tiles and an empty rows
// array, not a null.
TEST_F(ReportsTest, EmptyRangeGivesTheEmptyRowAndZeroTotals) {
  SeedTwoSales();
  TJson doc = Report(db_, "sales", "2025-03-08", "2025-03-01");
  const std::string html = doc["html"].get<std::string>();
  EXPECT_EQ(TableBody(html),
            "<tr><td colspan=\"7\" style=\"text-align:center;color:#64748b\">"
            "No sales recorded for the selected date range.</td></tr>");
  EXPECT_EQ(Tiles(html), Tile("Orders in Period", "0") + Tile("Units Dispatched", "0") +
                             Tile("Delivery Fees", "KES 0.00") +
                             Tile("Total Sales Revenue", "KES 0.00"));
  EXPECT_EQ(doc["rows"], TJson::array());
  EXPECT_EQ(doc["summary"]["order_count"], 0);
  EXPECT_EQ(doc["summary"]["sales_revenue"].get<double>(), 0.0);
}

// The bounds come from the request: a shaped bound holding markup must not
// reach the page as markup.
TEST_F(ReportsTest, PeriodBoundsAreEscaped) {
  // "<i>x-y<-z>" is 10 characters with dashes at places 4 and 7, so it passes the shape test and
  // reaches the period line as text.
  std::string html = F::BuildReportHtml(db_, "riders", "<i>x-y<-z>", "");
  EXPECT_NE(html.find("Period: &lt;i&gt;x-y&lt;-z&gt; to Today"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
}

// Each kind has its own placeholder text. The empties ledger spans 6 columns, the others 7.
TEST_F(ReportsTest, EmptyDatabaseShowsEachKindsEmptyRow) {
  struct TCase {
    const char* kind;
    const char* row;
  } cases[] = {
      {"sales", "<td colspan=\"7\" style=\"text-align:center;color:#64748b\">"
                "No sales recorded for the selected date range.</td>"},
      {"cylinder_audit", "<td colspan=\"7\" style=\"text-align:center;color:#64748b\">"
                         "No cylinder SKUs registered.</td>"},
      {"empties_owed", "<td colspan=\"6\" style=\"text-align:center;color:#64748b\">"
                       "No customer empties records found.</td>"},
      {"riders", "<td colspan=\"7\" style=\"text-align:center;color:#64748b\">"
                 "No riders registered.</td>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    TJson doc = Report(db_, c.kind);
    EXPECT_EQ(TableBody(doc["html"].get<std::string>()), std::string("<tr>") + c.row + "</tr>");
    EXPECT_EQ(doc["rows"], TJson::array());
    // Every summary member must be zero, whatever its key.
    for (auto it = doc["summary"].begin(); it != doc["summary"].end(); ++it)
      EXPECT_EQ(*it, 0) << it.key();
  }
}

// OLD-6 is inactive and not listed. Rows sort by category, then brand: Accessory, then LPG 13kg
// (Afrigas before K-Gas), then Water 20L.
TEST_F(ReportsTest, CylinderAuditListsActiveItemsByCategoryAndBrand) {
  AddItem("KGAS-13", "K-Gas 13kg", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1);
  AddItem("WATR-20L", "Aqua 20L Bottle", "Water 20L", 250, 1150, 900, 64, 30, 7);
  AddItem("OLD-6", "Retired 6kg", "LPG 6kg", 1300, 3600, 2300, 5, 5, 5, /*active=*/false);
  AddItem("REG-KIT", "Regulator Kit", "Accessory", 1200, 1200, 0, 35, 0, 0);
  AddItem("AFRI-13", "Afrigas 13kg", "LPG 13kg", 2800, 6800, 4000, 0, 2, 0);

  TJson doc = Report(db_, "cylinder_audit");
  const std::string html = doc["html"].get<std::string>();
  EXPECT_EQ(TableBody(html),
            "<tr><td><code>REG-KIT</code></td><td><strong>Regulator Kit</strong>" + kSub +
                "Accessory</span></td><td class=\"gw-num\">KES 1,200.00</td>"
                "<td class=\"gw-num\"><strong>35</strong></td><td class=\"gw-num\">0</td>"
                "<td class=\"gw-num\">0</td><td class=\"gw-num\"><strong>35</strong></td></tr>"
                "<tr><td><code>AFRI-13</code></td><td><strong>Afrigas 13kg</strong>" + kSub +
                "LPG 13kg</span></td><td class=\"gw-num\">KES 2,800.00</td>"
                "<td class=\"gw-num\"><strong>0</strong></td><td class=\"gw-num\">2</td>"
                "<td class=\"gw-num\">0</td><td class=\"gw-num\"><strong>2</strong></td></tr>"
                "<tr><td><code>KGAS-13</code></td><td><strong>K-Gas 13kg</strong>" + kSub +
                "LPG 13kg</span></td><td class=\"gw-num\">KES 2,850.00</td>"
                "<td class=\"gw-num\"><strong>24</strong></td><td class=\"gw-num\">11</td>"
                "<td class=\"gw-num\">1</td><td class=\"gw-num\"><strong>36</strong></td></tr>"
                "<tr><td><code>WATR-20L</code></td><td><strong>Aqua 20L Bottle</strong>" + kSub +
                "Water 20L</span></td><td class=\"gw-num\">KES 250.00</td>"
                "<td class=\"gw-num\"><strong>64</strong></td><td class=\"gw-num\">30</td>"
                "<td class=\"gw-num\">7</td><td class=\"gw-num\"><strong>101</strong></td></tr>");
  // Full 35+0+24+64 = 123, empty 0+2+11+30 = 43, with customers 0+0+1+7 = 8, fleet 174.
  EXPECT_EQ(Tiles(html), Tile("Full Ready Stock", "123") + Tile("Empty Shells at Depot", "43") +
                             Tile("Empties With Customers", "8") +
                             Tile("Total Fleet Assets", "174"));
  EXPECT_EQ(doc["summary"], TJson::parse(R"({"full_stock_total":123,"empty_stock_total":43,
                                              "customer_held_total":8,"fleet_total":174})"));
  ASSERT_EQ(doc["rows"].size(), 4u);
  // JSON audit rows carry the refill price only; outright and deposit prices are not included.
  EXPECT_EQ(doc["rows"][2], TJson::parse(R"({"sku":"KGAS-13","brand_name":"K-Gas 13kg",
      "category":"LPG 13kg","refill_price":2850.0,"full_stock":24,"empty_stock":11,
      "customer_held_empties":1,"total_shells":36})"));
  EXPECT_TRUE(doc["rows"][2]["refill_price"].is_number_float());

  // Bounds only change the period line of the audit.
  TJson bounded = Report(db_, "cylinder_audit", "2025-03-01", "2025-03-05");
  EXPECT_EQ(bounded["rows"], doc["rows"]);
  EXPECT_EQ(TableBody(bounded["html"].get<std::string>()), TableBody(html));
  EXPECT_NE(bounded["html"].get<std::string>().find("Period: 2025-03-01 to 2025-03-05"),
            std::string::npos);
}

// Stock counts are 32-bit, their totals are not.
TEST_F(ReportsTest, LargeStockTotalsDoNotWrap) {
  // Each count fits in 32 bits. Full total 2e9+2e9 = 4e9, fleet 4e9 + 2e9 empty = 6e9, and BIG-1's
  // shells 4e9.
  AddItem("BIG-1", "Bulk One", "LPG 50kg", 1, 1, 1, 2000000000, 2000000000, 0);
  AddItem("BIG-2", "Bulk Two", "LPG 50kg", 1, 1, 1, 2000000000, 0, 0);
  TJson doc = Report(db_, "cylinder_audit");
  EXPECT_EQ(doc["summary"]["full_stock_total"], 4000000000LL);
  EXPECT_EQ(doc["summary"]["fleet_total"], 6000000000LL);
  EXPECT_EQ(doc["rows"][0]["total_shells"], 4000000000LL);
  EXPECT_NE(doc["html"].get<std::string>().find(Tile("Total Fleet Assets", "6000000000")),
            std::string::npos);
}

TEST_F(ReportsTest, EmptiesLedgerCountsOnlyAccountsStillOwing) {
  // Jane: credit of 2 with none returned, owing 2 and a 2 x 4050 = 8100 deposit. Peter: 3 taken, 1
  // returned, owing 2 and 2 x 900 = 1800.
  int32_t kgas = AddItem("KGAS-13", "K-Gas 13kg", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1);
  int32_t water = AddItem("WATR-20L", "Water 20L Bottle", "Water 20L", 250, 1150, 900, 64, 30, 7);
  Sell(testing::LocalTime(2025, 3, 5, 10, 0, 0),
       {.item = kgas, .sale_type = "Credit Empty", .qty = 2, .returned = 0});
  Sell(testing::LocalTime(2025, 3, 6, 11, 0, 0),
       {.customer = "Peter Otieno", .phone = "0722000002", .estate = "South C", .item = water,
        .qty = 3, .returned = 1});
  TDeliveryRecord mary =
      Sell(testing::LocalTime(2025, 3, 4, 9, 0, 0),
           {.customer = "Mary", .phone = "0733000003", .estate = "Ruaka", .item = water,
            .sale_type = "Credit Empty", .returned = 0});
  // Mary brings her bottle back today: her line stays, owing nothing.
  TEmptiesReturnResult back;
  std::string error;
  // The next line checks that ledger id 3 is Mary's line. The return happens at the fixture's
  // 15:00, which becomes her last-updated time.
  ASSERT_TRUE(db_.ReturnEmpties({.ledger_id = 3, .qty = 1}, back, error)) << error;
  ASSERT_EQ(back.ledger.customer_name, "Mary");

  TJson doc = Report(db_, "empties_owed");
  const std::string html = doc["html"].get<std::string>();
  EXPECT_EQ(TableBody(html),
            "<tr><td><strong>Peter Otieno</strong>" + kSub + "0722000002</span></td>"
            "<td>South C</td><td>Water 20L Bottle</td><td class=\"gw-num\"><strong>2</strong></td>"
            "<td class=\"gw-num\">KES 1,800.00</td><td>2025-03-06 11:00</td></tr>"
            "<tr><td><strong>Jane &amp; Co</strong>" + kSub + "0711000001</span></td>"
            "<td>Kilimani &lt;B4&gt;</td><td>K-Gas 13kg</td><td class=\"gw-num\"><strong>2</strong></td>"
            "<td class=\"gw-num\">KES 8,100.00</td><td>2025-03-05 10:00</td></tr>"
            "<tr><td><strong>Mary</strong>" + kSub + "0733000003</span></td>"
            "<td>Ruaka</td><td>Water 20L Bottle</td><td class=\"gw-num\"><strong>0</strong></td>"
            "<td class=\"gw-num\">KES 0.00</td><td>2025-03-07 15:00</td></tr>");
  // Mary owes nothing, so she is shown but not counted: 2 open accounts, 2+2 = 4 shells, 8100+1800
  // = 9900 held.
  EXPECT_EQ(Tiles(html), Tile("Open Accounts", "2") + Tile("Total Empties Owed", "4 Shells") +
                             Tile("Deposits Held", "KES 9,900.00"));
  EXPECT_EQ(Keys(doc["summary"]),
            (std::vector<std::string>{"open_accounts", "empties_owed_total", "deposit_held_total"}));
  EXPECT_EQ(doc["summary"]["open_accounts"], 2);
  EXPECT_EQ(doc["summary"]["empties_owed_total"], 4);
  EXPECT_EQ(doc["summary"]["deposit_held_total"].get<double>(), 9900.0);
  // Peter's row has id 2, and last_updated keeps its seconds in JSON while the paper shows
  // minutes.
  EXPECT_EQ(doc["rows"][0], TJson::parse(R"({"id":2,"customer_name":"Peter Otieno",
      "customer_phone":"0722000002","estate_address":"South C","cylinder_name":"Water 20L Bottle",
      "empties_owed":2,"deposit_held":1800.0,"last_updated":"2025-03-06 11:00:00"})"));
  EXPECT_EQ(doc["rows"][2]["last_updated"], "2025-03-07 15:00:00") << mary.order_no;
}

TEST_F(ReportsTest, RidersReportListsEveryRiderWithCollections) {
  // Otieno: 2850 refill + 100 fee in cash, and 2 x 250 water + 100 fee by M-Pesa, giving 2950 +
  // 600 = 3550. Amina is inactive, and her "Bank" sale counts as a drop but as neither cash nor
  // M-Pesa.
  int32_t kgas = AddItem("KGAS-13", "K-Gas 13kg", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1);
  int32_t water = AddItem("WATR-20L", "Water 20L Bottle", "Water 20L", 250, 1150, 900, 64, 30, 7);
  int32_t otieno = AddRider("Otieno Mwangi", "0700000321", "KMFA 101A", "Kilimani");
  int32_t amina = AddRider("Amina Hassan", "0700000322", "KMFB 204C", "South B", false);
  int32_t brian = AddRider("Brian Kip", "0700000323", "KMFC 309D", "Roysambu");
  std::time_t at = testing::LocalTime(2025, 3, 7, 9, 0, 0);
  Sell(at, {.item = kgas, .fee = 100, .payment = "Cash", .rider = otieno});
  Sell(at, {.item = water, .qty = 2, .returned = 2, .fee = 100, .payment = "M-Pesa",
            .rider = otieno});
  Sell(at, {.item = water, .payment = "Bank", .rider = amina});
  // 0.1 + 0.2 is not 0.3 in binary: the totals must be rounded to cents.
  Sell(at, {.item = water, .unit_price = 0.1, .payment = "Cash", .rider = brian});
  // Brian: 0.10 cash and 0.20 M-Pesa. His total must read 0.30.
  Sell(at, {.item = water, .unit_price = 0.2, .payment = "M-Pesa", .rider = brian});

  TJson doc = Report(db_, "riders");
  const std::string html = doc["html"].get<std::string>();
  EXPECT_EQ(TableBody(html),
            "<tr><td><strong>Brian Kip</strong>" + kSub + "0700000323</span></td>"
            "<td><code>KMFC 309D</code></td><td>Roysambu</td>"
            "<td class=\"gw-num\"><strong>2</strong></td><td class=\"gw-num\">KES 0.10</td>"
            "<td class=\"gw-num\">KES 0.20</td><td class=\"gw-num\"><strong>KES 0.30</strong></td></tr>"
            "<tr><td><strong>Otieno Mwangi</strong>" + kSub + "0700000321</span></td>"
            "<td><code>KMFA 101A</code></td><td>Kilimani</td>"
            "<td class=\"gw-num\"><strong>2</strong></td><td class=\"gw-num\">KES 2,950.00</td>"
            "<td class=\"gw-num\">KES 600.00</td><td class=\"gw-num\"><strong>KES 3,550.00</strong></td></tr>"
            "<tr><td><strong>Amina Hassan</strong>" + kSub + "0700000322</span></td>"
            "<td><code>KMFB 204C</code></td><td>South B</td>"
            "<td class=\"gw-num\"><strong>1</strong></td><td class=\"gw-num\">KES 0.00</td>"
            "<td class=\"gw-num\">KES 0.00</td><td class=\"gw-num\"><strong>KES 0.00</strong></td></tr>");
  // Drops 5, cash 2950 + 0.10 = 2950.10, M-Pesa 600 + 0.20 = 600.20, combined 3550.30.
  EXPECT_EQ(Tiles(html), Tile("Total Rider Drops", "5") +
                             Tile("Cash to Bank/Handover", "KES 2,950.10") +
                             Tile("M-Pesa Collections", "KES 600.20") +
                             Tile("Combined Rider Value", "KES 3,550.30"));
  EXPECT_EQ(Keys(doc["summary"]), (std::vector<std::string>{"total_deliveries", "cash_collected",
                                                            "mpesa_collected", "total_collected"}));
  EXPECT_EQ(doc["summary"]["total_deliveries"], 5);
  EXPECT_EQ(doc["summary"]["cash_collected"].get<double>(), 2950.1);
  EXPECT_EQ(doc["summary"]["mpesa_collected"].get<double>(), 600.2);
  EXPECT_EQ(doc["summary"]["total_collected"].get<double>(), 3550.3);
  EXPECT_EQ(Keys(doc["rows"][0]),
            (std::vector<std::string>{"id", "full_name", "phone", "bike_plate", "route_zone",
                                      "deliveries_count", "cash_collected", "mpesa_collected",
                                      "total_collected"}));
  // Brian's row comes first in the JSON rows as on the paper. His amounts are compared exactly, so
  // they must already be rounded to cents.
  EXPECT_EQ(doc["rows"][0]["id"], brian);
  EXPECT_EQ(doc["rows"][0]["cash_collected"].get<double>(), 0.1);
  EXPECT_EQ(doc["rows"][0]["total_collected"].get<double>(), 0.3);
  EXPECT_TRUE(doc["rows"][2]["mpesa_collected"].is_number_float());
}

}  // namespace
}  // namespace tovani
