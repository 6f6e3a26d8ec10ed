// The engine's answers over real HTTP: the JSON and static-file writers'
// headers, the 404 answers, and error messages escaped inside the envelope.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "engine_fixture.h"

namespace tovani {
namespace {

using testing::THttpResult;
using testing::WriteFile;

// The exact body every unrouted request must get, whatever its method or path.
constexpr const char* kNotAvailable = R"({"ok":false,"error":"Requested action is not available."})";

class EngineHttpTest : public testing::TEngineServerTest {
 protected:
  // The ui files must exist before StartServer, since the tests request them at once.
  void SetUp() override {
    WriteFile(AppPath() / "ui" / "index.html", "<!doctype html><title>Tovani Gas</title>\n");
    // The explicit length of 8 keeps the embedded zero bytes, which would otherwise end the string
    // at the first one.
    WriteFile(AppPath() / "ui" / "fontawesome.ttf", std::string("\0\1\0\0font", 8));
    StartServer();
  }

  // at() requires each header to be present, where the per-case checks below use [] and compare
  // against an empty value.
  static void ExpectJsonHeaders(const THttpResult& r) {
    EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.headers.at("cache-control"), "no-cache");
    EXPECT_EQ(r.headers.at("connection"), "close");
  }
};

// "/" and "/index.html" serve the same file uncached; "/fonts/fontawesome.ttf" is served from
// ui/fontawesome.ttf with a cache of 86400 s, one day.
TEST_F(EngineHttpTest, StaticFilesCarryTheirCacheRules) {
  struct TCase {
    const char* target;
    const char* content_type;
    const char* cache;
    std::string body;
  } cases[] = {
      {"/", "text/html; charset=utf-8", "no-cache", "<!doctype html><title>Tovani Gas</title>\n"},
      {"/index.html", "text/html; charset=utf-8", "no-cache", "<!doctype html><title>Tovani Gas</title>\n"},
      {"/fonts/fontawesome.ttf", "font/ttf", "public, max-age=86400", std::string("\0\1\0\0font", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    THttpResult r = Get(c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], c.content_type);
    EXPECT_EQ(r.headers["cache-control"], c.cache);
    EXPECT_EQ(r.headers["connection"], "close");
    EXPECT_EQ(r.body, c.body);
  }
}

// Missing static files get a plain "Not found" page with no cache rule, not the JSON envelope of
// unrouted requests.
TEST_F(EngineHttpTest, MissingStaticFileAnswersNotFound) {
  std::filesystem::remove(AppPath() / "ui" / "index.html");
  std::filesystem::remove(AppPath() / "ui" / "fontawesome.ttf");
  for (const char* target : {"/", "/fonts/fontawesome.ttf"}) {
    SCOPED_TRACE(target);
    THttpResult r = Get(target);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.headers["content-type"], "text/html");
    EXPECT_EQ(r.headers.count("cache-control"), 0u);
    EXPECT_EQ(r.body, "Not found");
  }
}

TEST_F(EngineHttpTest, LargeStaticFileArrivesWhole) {
  // 50u << 20 is 52,428,800 bytes; the i / 4099 term shifts the byte pattern as the offset grows,
  // so a dropped or repeated block changes the body.
  std::string big(50u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  WriteFile(AppPath() / "ui" / "fontawesome.ttf", big);
  THttpResult r = Get("/fonts/fontawesome.ttf");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], std::to_string(big.size()));
  ASSERT_EQ(r.body.size(), big.size());
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 50 MB bodies.
  EXPECT_TRUE(r.body == big);
}

// Routes match exactly: wrong methods, upper case, a trailing slash and unknown paths all get the
// same 404.
TEST_F(EngineHttpTest, RequestsWithoutARouteAnswerNotAvailable) {
  struct TCase {
    const char* method;
    const char* target;
  } cases[] = {
      {"GET", "/api/nope"},       {"POST", "/api/state"},  {"GET", "/api/delivery"},
      {"GET", "/other.html"},     {"OPTIONS", "/"},        {"DELETE", "/api/cylinder"},
      {"GET", "/API/STATE"},      {"GET", "/api/state/"},  {"POST", "/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // POST requests carry "{}" so their 404 comes from routing, not from reading the body.
    THttpResult r = testing::HttpCall(port_, c.method, c.target, c.method == std::string("POST") ? "{}" : "");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, kNotAvailable);
    ExpectJsonHeaders(r);
  }
  // HEAD is checked by status alone, since its answer has no body to compare.
  THttpResult head = testing::HttpCall(port_, "HEAD", "/");
  EXPECT_EQ(head.status, 404);
}

TEST_F(EngineHttpTest, StateRouteAnswersTheSpacedDocument) {
  // The query string does not affect which route answers.
  THttpResult r = Get("/api/state?x=1");
  EXPECT_EQ(r.status, 200);
  ExpectJsonHeaders(r);
  // rfind at position 0 is a starts-with check on the spaced form of the document.
  EXPECT_EQ(r.body.rfind("{ \"ok\" : true, ", 0), 0u) << r.body.substr(0, 80);
  TJson doc;
  EXPECT_NO_THROW(doc = TJson::parse(r.body));
}

TEST_F(EngineHttpTest, RefusalTextIsEscapedInsideTheEnvelope) {
  // The brand name holds a quote and a newline, and the delivery refusal below quotes it back.
  THttpResult saved = Post("/api/cylinder",
                           R"({"sku":"LPG-Q","brand_name":"Total \"Gas\"\nPro","category":"LPG 13kg",)"
                           R"("refill_price":3000,"full_stock":0})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, R"({"ok":true,"id":1})");
  ExpectJsonHeaders(saved);

  THttpResult r = Post("/api/delivery", R"({"cylinder_id":1,"qty":1})");
  EXPECT_EQ(r.status, 400);
  ExpectJsonHeaders(r);
  // The expected text has the quote escaped and the newline shown as a space.
  EXPECT_EQ(r.body,
            R"({"ok":false,"error":"Insufficient FULL stock for Total \"Gas\" Pro: only 0 full unit(s) on hand."})");
}

TEST_F(EngineHttpTest, BodiesThatAreNotAJsonObject) {
  struct TCase {
    const char* body;
    int status;
  } cases[] = {{"", 400}, {"  \r\n", 400}, {"[1,2]", 400}, {"\"text\"", 400}, {"{\"qty\":\"3\" x}", 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    THttpResult r = Post("/api/delivery", c.body);
    EXPECT_EQ(r.status, c.status);
    ExpectJsonHeaders(r);
    // Not valid JSON is answered in our words, never the parser's.
    EXPECT_EQ(r.body, c.body[0] == '{' ? R"({"ok":false,"error":"The request could not be read (it is not valid JSON). Please try again."})"
                                       : R"({"ok":false,"error":"Please check the entered details and try again."})");
  }
}

}  // namespace
}  // namespace tovani
