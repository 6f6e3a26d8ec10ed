// The suite's outbound operations: JSON exchanges against a scripted peer
// and the refusals of addresses handed to the browser.
#include "suite/outbound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux_env.h"
#include "support/fake_http_server.h"
#include "support/test_support.h"

namespace tovani {
namespace {

using testing::TFakeReply;

// The real environment, except that the browser is only recorded.
class TBrowserRecordingEnv : public TLinuxEnv {
 public:
  explicit TBrowserRecordingEnv(const std::string& folder) : TLinuxEnv(folder) {}
  // Records the address instead of launching anything and reports success, so a test can read back
  // exactly what OpenUrl handed on.
  bool OpenBrowser(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  // Addresses in the order OpenBrowser received them; tests compare the whole sequence.
  std::vector<std::string> opened;
};

class OutboundTest : public ::testing::Test {
 protected:
  // dir_ is declared before env_, and members are built in declaration order, so the temporary
  // folder exists before the environment is rooted in it.
  OutboundTest() : env_(dir_.Path().string()) {}
  testing::TTempDir dir_;
  TBrowserRecordingEnv env_;
  testing::TFakeHttpServer peer_;
};

// HttpJson counts any non-blank answer as success whatever the status, so a 422 with a body still
// returns true; a body of only whitespace returns false.
TEST_F(OutboundTest, HttpJsonSendsJsonAndNeedsAnAnswer) {
  struct TCase {
    const char* name;
    TFakeReply reply;
    bool ok;
    std::string response;
  } cases[] = {
      {"answer", {200, "{\"id\":7}"}, true, "{\"id\":7}"},
      {"error status with a body", {422, "{\"error\":\"bad phone\"}"}, true, "{\"error\":\"bad phone\"}"},
      {"empty answer", {200, "  \n"}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.Route("POST", "/v1/send", c.reply);
    // Seeded with a value so the blank case proves the output is cleared to empty on failure
    // rather than left as it was.
    std::string response = "stale";
    EXPECT_EQ(HttpJson(env_, "POST", peer_.Url("/v1/send"), "{\"a\":1}", response), c.ok);
    EXPECT_EQ(response, c.response);
    // Whatever the reply, the request must have gone out with JSON content type and accept headers
    // and the body unchanged.
    testing::TRecordedRequest got = peer_.Last();
    EXPECT_EQ(got.Header("content-type"), "application/json");
    EXPECT_EQ(got.Header("accept"), "application/json");
    EXPECT_EQ(got.body, "{\"a\":1}");
  }
  std::string response;
  // FreePort gives a port with no listener, so the connection itself fails and HttpJson returns
  // false.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::FreePort()) + "/";
  EXPECT_FALSE(HttpJson(env_, "GET", closed, "", response));
}

// Unlike HttpJson, HttpRequest returns true for an error status and hands the status back
// alongside the body.
TEST_F(OutboundTest, HttpRequestHandsBackStatusAndAnswer) {
  peer_.Route("GET", "/status", {503, "{\"error\":\"busy\"}"});
  std::string response;
  int status = 0;
  // Extra headers are passed as whole header lines; the peer must see the Authorization value
  // unchanged.
  EXPECT_TRUE(HttpRequest(env_, "GET", peer_.Url("/status"), "", "", "application/json",
                          {"Authorization: Bearer k1"}, response, status));
  EXPECT_EQ(status, 503);
  EXPECT_EQ(response, "{\"error\":\"busy\"}");
  EXPECT_EQ(peer_.Last().Header("authorization"), "Bearer k1");
}

TEST_F(OutboundTest, OpenUrlRefusesWhatIsNotAPlainWebAddress) {
  // Refused: schemes other than http and https, a scheme followed by a single slash, an empty
  // string, and any double quote, dollar, backtick, apostrophe, control character, DEL, space or
  // tab. The \x01 and \x7f entries are split into two literals because a hex escape would
  // otherwise swallow the following b, which is a hex digit.
  const char* refused[] = {
      "javascript:alert(1)",
      "ftp://example.com/file.txt",
      "file:///etc/passwd",
      "https:/example.com",
      "",
      "https://example.com/a\"b",
      "https://example.com/$HOME",
      "https://example.com/`id`",
      "https://example.com/it's",
      "https://example.com/a\x01" "b",
      "https://example.com/a\x7f" "b",
      "https://example.com/a b",
      "https://example.com/a\tb",
  };
  for (const char* url : refused) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(OpenUrl(env_, url));
  }
  // Every refusal happened before the environment's OpenBrowser was reached.
  EXPECT_TRUE(env_.opened.empty());
}

// Surrounding spaces and the trailing newline are trimmed before the address reaches the browser;
// the scheme is matched regardless of case but passed on as written, and query characters such as
// ? and & are accepted.
TEST_F(OutboundTest, OpenUrlOpensTrimmedWebAddresses) {
  EXPECT_TRUE(OpenUrl(env_, "  https://pay.example.com/checkout/v2?ref=GW-2025-001&amount=1500.00\n"));
  EXPECT_TRUE(OpenUrl(env_, "HTTP://127.0.0.1:19028/"));
  EXPECT_EQ(env_.opened, (std::vector<std::string>{"https://pay.example.com/checkout/v2?ref=GW-2025-001&amount=1500.00",
                                                   "HTTP://127.0.0.1:19028/"}));
}

}  // namespace
}  // namespace tovani
