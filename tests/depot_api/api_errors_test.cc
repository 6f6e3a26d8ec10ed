// The depot routes' failure answers over real HTTP: 400 for bodies that are
// not objects and for refused operations, 404 for what has no route, 500 for
// what raises, each with its exact text and a JSON body that parses.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "depot_api/api_fixture.h"
#include "base/text.h"

namespace tovani::testing {
namespace {

// The eight POST routes that read a JSON body; the first two tests run over all of them, so a POST
// route is covered by those tests only once it is listed here.
const char* const kPostRoutes[] = {"/api/delivery", "/api/delivery-status", "/api/cylinder", "/api/refill-batch",
                                   "/api/empty-return", "/api/rider", "/api/settings", "/api/preset"};

// Failure answers are checked both as exact bytes and through ErrorOf, which pins the shape every
// one of them shares.
class ApiErrorsTest : public TApiTest {
 protected:
  // Expects a JSON failure answer and returns its error text.
  std::string ErrorOf(const THttpResult& r, int status) {
    // The body is streamed on a wrong status so the failure names what came back.
    EXPECT_EQ(r.status, status) << r.body;
    EXPECT_EQ(Header(r, "content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(Header(r, "cache-control"), "no-cache");
    TJson doc = Parse(r);
    // Exactly "ok" then "error", in that order: no other field reaches a failure answer.
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"ok", "error"})) << r.body;
    // The fallback is true, so a body without "ok" fails here instead of passing.
    EXPECT_EQ(doc.value("ok", true), false);
    return doc.value("error", std::string("<none>"));
  }

  // Runs SQL on a second connection to the same database file.
  void ExecRaw(const std::string& sql) {
    // A second connection changes the database behind the server's back, so the server meets the
    // change only on its next query.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_.Path().c_str(), &raw), SQLITE_OK);
    // Waits up to 5 s for a lock the server may hold instead of failing with SQLITE_BUSY at once.
    sqlite3_busy_timeout(raw, 5000);
    char* err = nullptr;
    int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // sqlite3_free accepts null, so this runs whether or not an error text was set.
    sqlite3_free(err);
    sqlite3_close(raw);
  }
};

TEST_F(ApiErrorsTest, PostBodiesThatAreNotObjectsAreRefusedOnEveryRoute) {
  for (const char* route : kPostRoutes) {
    // Empty, blank, an array, a string, a number, null and a boolean are none of them an object,
    // and all get the same fixed message.
    for (const char* body : {"", "   ", " \r\n\t ", "[1,2]", "\"text\"", "42", "null", "true"}) {
      SCOPED_TRACE(std::string(route) + " <" + body + ">");
      THttpResult r = Post(route, body);
      EXPECT_EQ(r.body, std::string("{\"ok\":false,\"error\":\"") + kCheckDetails + "\"}");
      EXPECT_EQ(ErrorOf(r, 400), kCheckDetails);
    }
  }
  // No refused body created anything.
  EXPECT_TRUE(State()["cylinders"].empty());
}

TEST_F(ApiErrorsTest, BodyThatIsNotJsonAnswers400InOurOwnWords) {
  // Bodies whose parser messages would quote the input back (quotes,
  // controls, bytes that are not UTF-8): none of it reaches the answer.
  for (const std::string& body : {std::string("{not json"), std::string("{\"sku\":\"x"),
                                 std::string("{\"sku\":\"a\tb\"}"), std::string("{\"sku\":\"\xff\xfe\"}"),
                                 std::string("{\"qty\":1,}")}) {
    SCOPED_TRACE(body);
    // Every route answers the same fixed sentence, whatever the parser itself reported.
    for (const char* route : kPostRoutes)
      EXPECT_EQ(ErrorOf(Post(route, body), 400), "The request could not be read (it is not valid JSON). Please try again.")
          << route;
  }
  EXPECT_TRUE(State()["cylinders"].empty());
}

// Wrong methods on real routes, case and trailing-slash variants, an unknown export format and
// OPTIONS all answer 404 with kNotAvailable; none is answered 405.
TEST_F(ApiErrorsTest, PathsAndMethodsWithoutARouteAnswer404) {
  struct TCase {
    const char* method;
    const char* target;
  } cases[] = {
      {"POST", "/api/state"},       {"GET", "/api/delivery"},   {"PUT", "/api/cylinder"},
      {"DELETE", "/api/rider"},     {"GET", "/api/nothing"},    {"GET", "/api/State"},
      {"GET", "/api/state/"},       {"GET", "/api/receipts"},   {"POST", "/api/receipt/1"},
      {"GET", "/api/export/pdf"},   {"OPTIONS", "/api/state"},  {"GET", "/missing.html"},
      {"POST", "/api/delivery/"},   {"GET", "/api"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // A body is sent even with GET, so a body cannot make an unrouted request match.
    THttpResult r = HttpCall(port_, c.method, c.target, "{\"qty\":1}");
    EXPECT_EQ(r.body, std::string("{\"ok\":false,\"error\":\"") + kNotAvailable + "\"}");
    EXPECT_EQ(ErrorOf(r, 404), kNotAvailable);
  }
}

TEST_F(ApiErrorsTest, RefusedOperationsAnswer400WithTheirMessage) {
  // Two full units on hand, so an order of three is refused with the stock count.
  int cyl = AddCylinder({{"brand_name", "Pro \"Gas\" 6kg"}, {"full_stock", 2}});
  struct TCase {
    const char* route;
    std::string body;
    std::string error;
  } cases[] = {
      {"/api/delivery", R"({"qty":0,"cylinder_id":1})", "Order quantity must be at least 1."},
      {"/api/delivery", R"({"qty":false,"cylinder_id":1})", "Order quantity must be at least 1."},
      {"/api/delivery", R"({"cylinder_id":999})", "Selected cylinder or water SKU was not found."},
      {"/api/delivery", R"({"qty":3,"cylinder_id":)" + std::to_string(cyl) + "}",
       "Insufficient FULL stock for Pro \"Gas\" 6kg: only 2 full unit(s) on hand."},
      {"/api/delivery", R"({"rider_id":77,"cylinder_id":)" + std::to_string(cyl) + "}",
       "Selected delivery rider not found."},
      {"/api/delivery-status", R"({"id":999})", "Delivery order not found."},
      {"/api/cylinder", R"({"sku":"--","brand_name":"X"})", "Cylinder / Water SKU code is required."},
      {"/api/cylinder", R"({"sku":"A1"})", "Brand / Cylinder name is required."},
      {"/api/cylinder", R"({"sku":"A1","brand_name":"X","refillPrice":-0.01})",
       "Prices and deposit values cannot be negative."},
      {"/api/cylinder", R"({"sku":"A1","brand_name":"X","emptyStock":-1})", "Stock counts cannot be negative."},
      {"/api/refill-batch", R"({"cylinder_id":1})", "Refill batch quantity must be greater than zero."},
      {"/api/refill-batch", R"({"cylinder_id":1,"qty":1,"unitCost":-1})", "Unit cost cannot be negative."},
      {"/api/refill-batch", R"({"cylinder_id":999,"qty":1})", "Selected cylinder / water SKU not found."},
      {"/api/empty-return", R"({"id":999})", "Customer empties ledger record not found."},
      {"/api/rider", R"({"phone":"0722"})", "Rider full name is required."},
      {"/api/settings", R"({"depotName":"  "})", "Depot name cannot be empty."},
  };
  // Each refusal answers 400 with the operation's own message, naming the brand and counts where
  // it has them; qty false is refused like qty 0.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.body);
    THttpResult r = Post(c.route, c.body);
    EXPECT_EQ(ErrorOf(r, 400), c.error);
  }
  // The quotes of the brand reach the client escaped inside the compact template.
  THttpResult r = Post("/api/delivery", R"({"qty":3,"cylinder_id":)" + std::to_string(cyl) + "}");
  // The quotes around Gas come back as \" inside the compact {"ok":false,"error":...} template.
  EXPECT_EQ(r.body,
            "{\"ok\":false,\"error\":\"Insufficient FULL stock for Pro \\\"Gas\\\" 6kg: "
            "only 2 full unit(s) on hand.\"}");
  // None of the refused deliveries was recorded.
  EXPECT_TRUE(State()["deliveries"].empty());
}

TEST_F(ApiErrorsTest, EmptiesReturnRefusalsCarryTheCounts) {
  int cyl = AddCylinder({});
  // Four sold and none returned opens a ledger line owing 4.
  PostOk("/api/delivery",
         TJson{{"customer_name", "Amina"}, {"qty", 4}, {"empties_returned", 0}, {"cylinder_id", cyl}});
  int ledger = State()["empties_ledger"][0].value("id", 0);
  EXPECT_EQ(ErrorOf(Post("/api/empty-return", TJson{{"id", ledger}, {"qty", 5}}), 400),
            "Cannot return 5 empties when only 4 owed.");
  // Quantity 0 while 4 are owed gets the quantity message.
  EXPECT_EQ(ErrorOf(Post("/api/empty-return", TJson{{"id", ledger}, {"qty", 0}}), 400),
            "Returned empty quantity must be at least 1.");
  PostOk("/api/empty-return", TJson{{"id", ledger}, {"qty", 4}});
  // With nothing owed the same quantity 0 gets the owed-count message instead, so the owed check
  // comes before the quantity check.
  EXPECT_EQ(ErrorOf(Post("/api/empty-return", TJson{{"id", ledger}, {"qty", 0}}), 400),
            "This customer already has 0 empties owed.");
}

TEST_F(ApiErrorsTest, TakenSkuIsRefusedInAClerksWordsAndTheServerKeepsServing) {
  int first = AddCylinder({{"sku", "KGAS-13"}, {"brand_name", "K-Gas"}});
  int second = AddCylinder({{"sku", "PRO-6"}, {"brand_name", "ProGas"}});
  // "kgas-13" collides with "KGAS-13", so SKUs are compared without regard to case, and the
  // message names the stored SKU and its brand.
  THttpResult r = Post("/api/cylinder", TJson{{"id", second}, {"sku", "kgas-13"}, {"brand_name", "ProGas"}});
  EXPECT_EQ(ErrorOf(r, 400), "SKU KGAS-13 is already used by K-Gas. Choose another SKU code.");

  // Nothing half-written stays behind, and later writes commit.
  TJson cylinders = State()["cylinders"];
  // Both rows keep the SKUs they had before the refused edit.
  EXPECT_EQ(ById(cylinders, first)["sku"], "KGAS-13");
  EXPECT_EQ(ById(cylinders, second)["sku"], "PRO-6");
  int rider = AddRider("Otis");
  EXPECT_GT(rider, 0);
  EXPECT_EQ(State()["riders"].size(), 1u);
}

TEST_F(ApiErrorsTest, DatabaseErrorsWhileBuildingADocumentAnswer500) {
  int cyl = AddCylinder({});
  std::string order_no = PostOk("/api/delivery", TJson{{"cylinder_id", cyl}})["order_no"];
  // Dropped through a second connection, so the server's next query on riders fails.
  ExecRaw("DROP TABLE riders;");
  for (const char* target : {"/api/state", "/api/report-preview?type=riders", "/api/export/csv?type=riders",
                             "/api/export/excel?type=riders"}) {
    SCOPED_TRACE(target);
    THttpResult r = Get(target);
    // Each route answers 500 with SQLite's own message, the dashboard state as well as the
    // documents.
    EXPECT_EQ(ErrorOf(r, 500), "no such table: riders");
    // An export that failed is an error answer, not a download.
    EXPECT_EQ(r.headers.count("content-disposition"), 0u);
  }
  // Routes that do not touch the table still work.
  EXPECT_EQ(Get("/api/receipt/" + order_no + "?format=escpos").status, 200);
}

}  // namespace
}  // namespace tovani::testing
