// Outbound HTTP of the real environment against a scripted peer on
// loopback: what goes out on the wire, and how replies, failures, limits
// and cancelling come back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "engine/engine_fixture.h"
#include "platform/linux_env.h"
#include "support/fake_http_server.h"

namespace tovani {
namespace {

using namespace std::chrono_literals;
using testing::TFakeReply;

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class LinuxEnvHttpTest : public ::testing::Test {
 protected:
  // dir_ is declared before env_, so the folder exists before env_ is built from its path.
  LinuxEnvHttpTest() : env_(dir_.Path().string()) {}

  // Only the method and a URL on the scripted peer are set; every other field keeps its default.
  THttpCall Call(const std::string& method, const std::string& path) {
    THttpCall call;
    call.method = method;
    call.url = peer_.Url(path);
    return call;
  }
  // Waits until the peer holds a request, so the transfer is surely in flight.
  void AwaitRequest() {
    // Gives up silently after 500 × 10 ms, about 5 s.
    for (int i = 0; i < 500 && peer_.Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  }

  testing::TTempDir dir_;
  TLinuxEnv env_;
  testing::TFakeHttpServer peer_;
};

TEST_F(LinuxEnvHttpTest, SendsMethodHeadersAndBodyBytesAsGiven) {
  // The body's surrounding spaces and line breaks are expected to be trimmed from reply.body.
  peer_.Route("PUT", "/items", {201, "  {\"ok\":true}\r\n \n", "application/json"});
  // The lowercase method is expected on the wire as "PUT".
  THttpCall call = Call("put", "/items?a=1&b=two");
  // The explicit length counts the literal's final zero byte too, so the body keeps both zero
  // bytes and must arrive byte for byte.
  call.body = std::string("{\"k\":\"a\0b\"}\r\nline two\r\n", 24);
  call.content_type = "application/octet-stream";
  call.accept = "application/json";
  // A blank line sent as is would end the header block early.
  call.headers = {"X-One: 1", "", "   ", "X-Two: two words"};

  // The empty and all-space header entries are expected to be skipped while X-One and X-Two still
  // arrive.
  THttpReply reply = env_.HttpRequest(call);

  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.body, "{\"ok\":true}");
  testing::TRecordedRequest got = peer_.Last();
  EXPECT_EQ(got.method, "PUT");
  EXPECT_EQ(got.path, "/items");
  EXPECT_EQ(got.query, "a=1&b=two");
  EXPECT_EQ(got.Header("accept"), "application/json");
  EXPECT_EQ(got.Header("content-type"), "application/octet-stream");
  EXPECT_EQ(got.Header("x-one"), "1");
  EXPECT_EQ(got.Header("x-two"), "two words");
  EXPECT_EQ(got.Header("user-agent"), "TovaniSuite/1.2.0 (linux64)");
  EXPECT_EQ(got.body, call.body);
  EXPECT_EQ(got.body.size(), 24u);
}

TEST_F(LinuxEnvHttpTest, SendsNoBodyWithGetOrWhenTheBodyIsEmpty) {
  struct TCase {
    const char* method;
    const char* body;
  } cases[] = {{"GET", "{\"a\":1}"}, {"POST", ""}, {"DELETE", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    peer_.Route(c.method, "/nobody", {200, "done"});
    THttpCall call = Call(c.method, "/nobody");
    call.body = c.body;
    call.content_type = "application/json";
    THttpReply reply = env_.HttpRequest(call);
    EXPECT_TRUE(reply.ok);
    testing::TRecordedRequest got = peer_.Last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.body, "");
    EXPECT_FALSE(got.HasHeader("content-type"));
  }
}

TEST_F(LinuxEnvHttpTest, FollowsRedirects) {
  peer_.Route("GET", "/old", TFakeReply::Redirect("/new"));
  peer_.Route("GET", "/new", {200, "moved here", "text/plain"});
  THttpReply reply = env_.HttpRequest(Call("GET", "/old"));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "moved here");
  // One recorded request for the original path and one for the redirect target.
  ASSERT_EQ(peer_.Requests().size(), 2u);
  EXPECT_EQ(peer_.Requests()[1].path, "/new");
}

// A key header goes to the host it was meant for: a redirect within the
// origin is followed with it, one to another origin is answered as it came.
TEST_F(LinuxEnvHttpTest, KeyHeadersNeverFollowARedirectToAnotherHost) {
  // A second server on its own port stands for another origin.
  testing::TFakeHttpServer elsewhere;
  elsewhere.Route("POST", "/collect", {200, "took it", "text/plain"});
  elsewhere.Route("GET", "/collect", {200, "took it", "text/plain"});
  // 307 keeps the method and body, so only the key headers decide whether the redirect is
  // followed.
  peer_.Route("POST", "/away", TFakeReply::Redirect(elsewhere.Url("/collect"), 307));
  peer_.Route("POST", "/here", TFakeReply::Redirect("/final", 307));
  peer_.Route("POST", "/final", {200, "kept", "text/plain"});
  THttpCall call = Call("POST", "/away");
  call.headers = {"Authorization: Bearer secret-token", "apikey: secret-key"};
  call.body = "x=1";
  // The call carries Authorization and apikey, so the cross-origin 307 comes back as the reply and
  // elsewhere receives nothing.
  THttpReply away = env_.HttpRequest(call);
  EXPECT_EQ(away.status, 307);
  EXPECT_TRUE(elsewhere.Requests().empty());

  call.url = peer_.Url("/here");
  THttpReply here = env_.HttpRequest(call);
  EXPECT_EQ(here.status, 200);
  EXPECT_EQ(here.body, "kept");
  // The peer now holds /away, /here and /final.
  ASSERT_EQ(peer_.Requests().size(), 3u);
  EXPECT_EQ(peer_.Requests()[2].path, "/final");
  EXPECT_EQ(peer_.Requests()[2].Header("apikey"), "secret-key");

  // Without headers of its own a call follows wherever it is sent.
  THttpCall plain = Call("POST", "/away");
  plain.body = "x=1";
  EXPECT_EQ(env_.HttpRequest(plain).body, "took it");
}

TEST_F(LinuxEnvHttpTest, AnErrorStatusIsStillAnAnswer) {
  // ok means an answer arrived; the 404 body's trailing newline is expected to be trimmed.
  peer_.Route("POST", "/charge", {404, "{\"error\":\"no such customer\"}\n"});
  THttpCall call = Call("POST", "/charge");
  call.body = "{}";
  THttpReply reply = env_.HttpRequest(call);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "{\"error\":\"no such customer\"}");
}

TEST_F(LinuxEnvHttpTest, NetworkFailuresGiveTheReasonAndNoStatus) {
  TFakeReply slow{200, "too late"};
  slow.delay_ms = 10000;
  peer_.Route("GET", "/slow", slow);
  // Both limits are lowered to 300, so the 10 s delayed reply is cut off well inside the 5 s bound
  // checked below.
  env_.SetHttpLimits(300, 300);

  THttpCall closed;
  // Nothing listens on a free port, so the connection is refused.
  closed.url = "http://127.0.0.1:" + std::to_string(testing::FreePort()) + "/";
  struct TCase {
    const char* name;
    THttpCall call;
  } cases[] = {{"closed port", closed}, {"slow peer", Call("GET", "/slow")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    THttpReply reply = env_.HttpRequest(c.call);
    EXPECT_LT(MsSince(start), 5000);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.status, 0);
    // With no status, the body carries the reason for the failure.
    EXPECT_FALSE(reply.body.empty());
  }
}

TEST_F(LinuxEnvHttpTest, CancellingAbortsARequestInFlight) {
  TFakeReply slow{200, "too late"};
  slow.delay_ms = 15000;
  peer_.Route("GET", "/slow", slow);
  std::atomic<bool> cancel{false};
  THttpCall call = Call("GET", "/slow");
  call.cancel = &cancel;

  auto pending = std::async(std::launch::async, [&] { return env_.HttpRequest(call); });
  // Cancelling only after the peer has the request makes it abort a transfer in flight, not one
  // that has not yet started.
  AwaitRequest();
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel = true;
  THttpReply reply = pending.get();

  // Well inside the 16 s limit: the flag, not the clock, ended it.
  EXPECT_LT(MsSince(cancelled_at), 1000);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.status, 0);
}

TEST_F(LinuxEnvHttpTest, RefusesHeaderLinesThatWouldAddHeadersOfTheirOwn) {
  peer_.Route("GET", "/", {200, "reached"});
  THttpCall call = Call("GET", "/");
  // One entry with an embedded CRLF fails the whole call before anything is sent.
  call.headers = {"Authorization: Bearer abc\r\nX-Injected: 1"};
  THttpReply reply = env_.HttpRequest(call);
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(peer_.Requests().empty());
}

TEST_F(LinuxEnvHttpTest, DownloadWritesTheFileAndLeavesNothingOnFailure) {
  // The zero and carriage-return bytes check that the file is written as raw bytes.
  std::string program(300000, 'x');
  program[10] = '\0';
  program[20] = '\r';
  peer_.Route("GET", "/program.bin", {200, program, "application/octet-stream"});
  peer_.Route("GET", "/moved.bin", TFakeReply::Redirect("/program.bin"));

  const std::string target = dir_.File("program.bin");
  // Fetched through a redirect, so the download path also follows redirects.
  ASSERT_TRUE(env_.DownloadFile(peer_.Url("/moved.bin"), target, nullptr));
  EXPECT_EQ(testing::ReadFile(target), program);

  const std::string missing = dir_.File("missing.bin");
  // A path with no route fails, and neither the target nor its .part file is left behind.
  EXPECT_FALSE(env_.DownloadFile(peer_.Url("/missing.bin"), missing, nullptr));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(missing + ".part"));

  // One byte over the cap fails the download and leaves nothing either.
  const std::string capped = dir_.File("capped.bin");
  EXPECT_FALSE(env_.DownloadFile(peer_.Url("/moved.bin"), capped, nullptr, program.size() - 1));
  EXPECT_FALSE(std::filesystem::exists(capped));
  EXPECT_FALSE(std::filesystem::exists(capped + ".part"));
  // A cap equal to the size succeeds where one byte less failed, so the cap is inclusive.
  EXPECT_TRUE(env_.DownloadFile(peer_.Url("/moved.bin"), capped, nullptr, program.size()));
}

}  // namespace
}  // namespace tovani
