// The document routes over real HTTP: the delivery slip in its three forms,
// the report preview and the two exports with their download headers.
#include <gtest/gtest.h>

#include <string>

#include "depot_api/api_fixture.h"
#include "base/text.h"

namespace tovani::testing {
namespace {

// Every test here starts from one counter sale of two units and keeps what its answer carried, so
// the receipt routes can be compared byte for byte with the slip the sale itself produced.
class ApiDocumentsTest : public TApiTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the cylinder and the sale below land in the fixture's fresh
    // server and database.
    TApiTest::SetUp();
    int cyl = AddCylinder({});
    TJson answer =
        PostOk("/api/delivery", TJson{{"customer_name", "Amina Otieno"}, {"qty", 2}, {"cylinder_id", cyl}});
    // A missing key reads as 0 or an empty string instead of throwing, so a malformed sale answer
    // shows up as failed comparisons in the tests.
    order_id_ = answer.value("id", 0);
    order_no_ = answer.value("order_no", "");
    html_fragment_ = answer.value("receipt_html", "");
    escpos_ = answer.value("escpos", "");
  }

  int order_id_ = 0;
  std::string order_no_;
  std::string html_fragment_;
  std::string escpos_;
};

TEST_F(ApiDocumentsTest, ReceiptKeyFindsTheOrderByIdOrNumberInAnyCase) {
  // The targets below hard-code this number, so the test stops here if the first sale was numbered
  // otherwise.
  ASSERT_EQ(order_no_, "GW-2025-001");
  // Every spelling of the one order's key must reach it: the id, the number in any case, either
  // one wrapped in encoded spaces, the path or the id= query, and "0001", which reads as id 1.
  for (const std::string target :
       {"/api/receipt/1?format=escpos", "/api/receipt/GW-2025-001?format=escpos",
        "/api/receipt/gw-2025-001?format=escpos", "/api/receipt/%20gw-2025-001%20?format=escpos",
        "/api/receipt?id=1&format=escpos", "/api/receipt?id=%201%20&format=escpos",
        "/api/receipt?id=Gw-2025-001&format=escpos", "/api/receipt/0001?format=escpos"}) {
    SCOPED_TRACE(target);
    THttpResult r = Get(target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, escpos_);
  }
}

TEST_F(ApiDocumentsTest, ReceiptKeyThatMatchesNothingAnswers404) {
  // Id 0, a second id, a negative id, an empty or missing key, an unused number and an id past the
  // 32-bit range all get the same compact 404 body, and format=json does not change that.
  for (const char* target : {"/api/receipt/0", "/api/receipt/2", "/api/receipt/-1", "/api/receipt/",
                             "/api/receipt", "/api/receipt?id=", "/api/receipt/GW-2025-002",
                             "/api/receipt/99999999999", "/api/receipt/0?format=json"}) {
    SCOPED_TRACE(target);
    THttpResult r = Get(target);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"Delivery receipt not found.\"}");
    EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  }
}

TEST_F(ApiDocumentsTest, ReceiptFormatChoosesTextJsonOrFullPage) {
  THttpResult text = Get("/api/receipt/1?format=escpos");
  EXPECT_EQ(text.headers["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(text.headers["cache-control"], "no-cache");
  // The text slip is sent with "no-cache" and "connection: close".
  EXPECT_EQ(text.headers["connection"], "close");
  // The slip the customer takes home: the depot's name centred on 42 columns.
  EXPECT_EQ(text.body.substr(0, text.body.find("\r\n")), std::string(9, ' ') + "TOVANI GAS: LPG & WATER");
  // The name line above is 9 spaces and 23 characters, (42 - 23) / 2 rounded down; here "Order
  // No:" is 9 characters and the number 11, so the 22 spaces between them fill the line to exactly
  // 42 columns.
  EXPECT_NE(text.body.find("\r\nOrder No:" + std::string(22, ' ') + "GW-2025-001\r\n"), std::string::npos);

  THttpResult json = Get("/api/receipt?id=1&format=json");
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.headers["content-type"], "application/json; charset=utf-8");
  TJson doc = Parse(json);
  // The keys are compared as a list, so their order is fixed as well as their names.
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"ok", "id", "order_no", "html", "escpos"}));
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["id"], order_id_);
  EXPECT_EQ(doc["order_no"], "GW-2025-001");
  EXPECT_EQ(doc["html"], html_fragment_);
  EXPECT_EQ(doc["escpos"], escpos_);
  // The first 36 bytes pin the serializer's spacing, with spaces around each colon, which the
  // parsed checks above cannot see.
  EXPECT_EQ(json.body.substr(0, 36), "{ \"ok\" : true, \"id\" : 1, \"order_no\" ");

  // The full page wraps the same fragment the sale answered in a fixed head whose title carries
  // the order number.
  const std::string page_head =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Delivery Slip GW-2025-001</title></head>"
      "<body style=\"margin:12px;background:#f8fafc\">";
  // No format, html, pdf and an empty format word all answer this one HTML page.
  for (const char* target : {"/api/receipt/1", "/api/receipt/1?format=html", "/api/receipt/1?format=pdf",
                             "/api/receipt/GW-2025-001?format="}) {
    SCOPED_TRACE(target);
    THttpResult page = Get(target);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(page.headers["cache-control"], "no-cache");
    EXPECT_EQ(page.body, page_head + html_fragment_ + "</body></html>");
  }
  // The format word is trimmed and lower-cased.
  EXPECT_EQ(Get("/api/receipt/1?format=%20ESCPOS%20").body, escpos_);
  // "Json" selects the JSON form, so the word's case does not matter.
  EXPECT_EQ(Parse(Get("/api/receipt/1?format=Json"))["escpos"], escpos_);
  // The fragment never carries the page around it.
  EXPECT_EQ(html_fragment_.rfind("<style>", 0), 0u);
}

TEST_F(ApiDocumentsTest, ReceiptUsesTheSettingsOfTheMomentItIsAsked) {
  // The depot name is changed after the sale was made.
  PostOk("/api/settings", TJson{{"depot_name", "Mama Gas"}});
  THttpResult text = Get("/api/receipt/1?format=escpos");
  // The slip is built with the new name, upper-cased and centred: (42 - 8) / 2 = 17 spaces before
  // "MAMA GAS".
  EXPECT_EQ(text.body.substr(0, text.body.find("\r\n")), std::string(17, ' ') + "MAMA GAS");
}

// type wins over kind, an empty type falls back to kind, type is trimmed and lower-cased, and with
// neither the report is sales.
TEST_F(ApiDocumentsTest, ReportPreviewKindComesFromTypeThenKind) {
  // One rider, so the riders report has exactly one row to check below.
  PostOk("/api/rider", TJson{{"full_name", "Brian Mwangi"}});
  struct TCase {
    const char* query;
    const char* type;
  } cases[] = {
      {"", "sales"},
      {"?kind=riders", "riders"},
      {"?type=cylinder_audit&kind=riders", "cylinder_audit"},
      {"?type=&kind=empties_owed", "empties_owed"},
      {"?type=RIDERS%20", "riders"},
      {"?kind=stock", "stock"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.query);
    THttpResult r = Get(std::string("/api/report-preview") + c.query);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(Parse(r)["type"], c.type);
  }
  TJson riders = Parse(Get("/api/report-preview?kind=riders"));
  ASSERT_EQ(riders["rows"].size(), 1u);
  EXPECT_EQ(riders["rows"][0]["full_name"], "Brian Mwangi");
}

TEST_F(ApiDocumentsTest, ReportPreviewPassesTheDateBounds) {
  // The only sale is dated 2025-03-07, so a range of that one day holds its row; both bounds are
  // echoed back as sent.
  TJson in_range = Parse(Get("/api/report-preview?from=2025-03-07&to=2025-03-07"));
  EXPECT_EQ(in_range["from"], "2025-03-07");
  EXPECT_EQ(in_range["to"], "2025-03-07");
  EXPECT_EQ(in_range["rows"].size(), 1u);
  TJson later = Parse(Get("/api/report-preview?type=sales&from=2025-03-08"));
  EXPECT_EQ(later["from"], "2025-03-08");
  // A bound that was not sent comes back as an empty string, and a range after the sale has no
  // rows and a zero order count.
  EXPECT_EQ(later["to"], "");
  EXPECT_TRUE(later["rows"].empty());
  EXPECT_EQ(later["summary"]["order_count"], 0);
}

// Unlike the preview, the CSV export ignores kind: csv?kind=riders still exports sales. The file
// name takes type exactly as sent, untrimmed and in its case, while the body still lowers and
// trims it to pick the riders table; for excel, type wins over kind.
TEST_F(ApiDocumentsTest, ExportsAreDownloadsNamedAfterTheTypeOnly) {
  const std::string sales_head =
      "Order No,Date,Customer Name,Customer Phone,Estate Address,Cylinder / Water SKU,Sale Type,Qty,"
      "Empties Returned,Unit Price,Delivery Fee,Total Amount,Payment Method,M-Pesa Ref,Rider,Status\r\n";
  const std::string riders_head =
      "Rider Name,Phone,Bike Plate,Route Zone,Deliveries,Cash Collected,M-Pesa Collected,Total Collected\r\n";
  struct TCase {
    const char* target;
    const char* content_type;
    const char* file_name;
    std::string body_start;
  } cases[] = {
      {"/api/export/csv", "text/csv; charset=utf-8", "tovani_gas_water_sales.csv", sales_head},
      {"/api/export/csv?kind=riders", "text/csv; charset=utf-8", "tovani_gas_water_sales.csv", sales_head},
      {"/api/export/csv?type=riders", "text/csv; charset=utf-8", "tovani_gas_water_riders.csv", riders_head},
      {"/api/export/csv?type=Riders%20", "text/csv; charset=utf-8", "tovani_gas_water_Riders .csv", riders_head},
      {"/api/export/excel", "application/vnd.ms-excel; charset=utf-8", "tovani_gas_water_sales.xls",
       "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\""},
      {"/api/export/excel?kind=riders&type=empties_owed", "application/vnd.ms-excel; charset=utf-8",
       "tovani_gas_water_empties_owed.xls", "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.target);
    THttpResult r = Get(c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], c.content_type);
    EXPECT_EQ(r.headers["content-disposition"], std::string("attachment; filename=\"") + c.file_name + "\"");
    EXPECT_EQ(r.headers["connection"], "close");
    // Downloads carry no cache-control header, unlike the receipt and JSON answers.
    EXPECT_EQ(r.headers.count("cache-control"), 0u);
    EXPECT_EQ(r.body.substr(0, c.body_start.size()), c.body_start);
  }
  // The one sale, its amounts with a "." and two decimals.
  std::string csv = Get("/api/export/csv").body;
  // The sale of two at 1900.00 totals 3800.00; the sale's defaults show as an empty phone, "Depot
  // Counter", "M-Pesa", "Counter Pickup" and "Counter Sale".
  EXPECT_EQ(csv.substr(sales_head.size()),
            "GW-2025-001,2025-03-07 14:05:09,Amina Otieno,,Depot Counter,K-Gas 13kg,Refill Exchange,2,2,1900.00,0.00,"
            "3800.00,M-Pesa,,Counter Pickup,Counter Sale\r\n");
  // With the sale outside the range the CSV is the header line alone.
  EXPECT_EQ(Get("/api/export/csv?from=2025-03-08").body, sales_head);
  // An empty riders table still yields a document, with a placeholder text in place of rows.
  EXPECT_NE(Get("/api/export/excel?type=riders").body.find("No riders registered."), std::string::npos);
}

// In the file name each quote, CR, LF, slash, backslash and tab becomes one "_", while spaces, the
// colon and UTF-8 letters are kept; with CR and LF gone no second header line can form, which the
// x-evil check confirms.
TEST_F(ApiDocumentsTest, ExportTypeCannotBreakTheDownloadHeader) {
  struct TCase {
    const char* type;  // percent-encoded in the query
    const char* file_part;
  } cases[] = {
      {"a%22b", "a_b"},
      {"x%0D%0AX-Evil:%201", "x__X-Evil: 1"},
      {"..%2F..%2Fetc%2Fpasswd", ".._.._etc_passwd"},
      {"c%5Cd", "c_d"},
      {"tab%09end", "tab_end"},
      {"caf%C3%A9", "caf\xC3\xA9"},
  };
  for (const char* route : {"/api/export/csv", "/api/export/excel"}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(route) + "?type=" + c.type);
      THttpResult r = Get(std::string(route) + "?type=" + c.type);
      EXPECT_EQ(r.status, 200);
      // The extension follows the route, not the type.
      const char* ext = StartsWith(route, "/api/export/csv") ? ".csv" : ".xls";
      EXPECT_EQ(r.headers["content-disposition"],
                std::string("attachment; filename=\"tovani_gas_water_") + c.file_part + ext + "\"");
      EXPECT_EQ(r.headers.count("x-evil"), 0u);
      // An unknown kind still exports the sales table.
      EXPECT_EQ(r.body.substr(0, 9), StartsWith(route, "/api/export/csv") ? "Order No," : "<html xml");
    }
  }
}

}  // namespace
}  // namespace tovani::testing
