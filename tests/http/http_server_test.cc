// The HTTP server itself: oversized bodies and malformed requests are
// refused on their own connection while other connections go on.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "http/http_server.h"
#include "engine/engine_fixture.h"

namespace tovani {
namespace {

using testing::THttpResult;

// A raw loopback connection for requests HttpCall would not send.
class TRawClient {
 public:
  // `from`: the loopback address to connect from (the kernel's choice when empty).
  explicit TRawClient(int port, const char* from = "") {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from, &local.sin_addr);
      bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd_);
      fd_ = -1;
    }
    timeval tv{10, 0};
    if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~TRawClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  void Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Everything until the server closes the connection.
  std::string ReadAll() {
    std::string raw;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd_, buf, sizeof buf, 0)) > 0) raw.append(buf, static_cast<size_t>(n));
    return raw;
  }
  static int StatusOf(const std::string& raw) {
    size_t sp = raw.find(' ');
    return raw.rfind("HTTP/1.", 0) == 0 && sp != std::string::npos ? std::atoi(raw.c_str() + sp + 1) : 0;
  }

 private:
  int fd_ = -1;
};

// A server with a 1 KiB body limit whose handler echoes the body length.
class EngineHttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = testing::FreePortRange(1);
    server_.SetPort(static_cast<uint16_t>(port_));
    server_.SetMaxBodyBytes(1024);
    thread_ = std::thread([this] { server_.Activate(); });
    ASSERT_TRUE(testing::WaitUntilOpen(port_));
  }
  void TearDown() override {
    server_.Deactivate();
    thread_.join();
  }

  THttpServer server_{[](const THttpRequest& req, THttpResponse& res) {
    res.content_type = "text/plain; charset=utf-8";
    res.SetHeader("Connection", "close");
    res.body = req.method + " " + req.path + " " + std::to_string(req.body.size());
  }};
  std::thread thread_;
  int port_ = 0;
};

TEST_F(EngineHttpServerTest, BodyOverTheLimitIsRefusedAndServingGoesOn) {
  THttpResult too_big = testing::HttpCall(port_, "POST", "/api/delivery", std::string(1025, 'x'));
  EXPECT_EQ(too_big.status, 413);
  EXPECT_EQ(too_big.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(too_big.body, R"({"ok":false,"error":"The request is too large."})");

  THttpResult much_too_big = testing::HttpCall(port_, "POST", "/api/delivery", std::string(3u << 20, 'x'));
  EXPECT_EQ(much_too_big.status, 413);

  THttpResult at_limit = testing::HttpCall(port_, "POST", "/api/delivery", std::string(1024, 'x'));
  EXPECT_EQ(at_limit.status, 200);
  EXPECT_EQ(at_limit.body, "POST /api/delivery 1024");
}

TEST_F(EngineHttpServerTest, MalformedRequestIsRefusedWithoutHarmingOthers) {
  // A request that is still being written when the bad one arrives.
  TRawClient pending(port_);
  ASSERT_TRUE(pending.Connected());
  pending.Send("POST /api/cylinder HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nab");

  for (const char* bad : {"THIS IS NOT HTTP\r\n\r\n", "GET /\r\n\r\n",
                          "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n"}) {
    SCOPED_TRACE(bad);
    TRawClient client(port_);
    ASSERT_TRUE(client.Connected());
    client.Send(bad);
    int status = TRawClient::StatusOf(client.ReadAll());
    EXPECT_GE(status, 400);
    EXPECT_LT(status, 500);
  }

  EXPECT_EQ(testing::HttpCall(port_, "GET", "/api/state").body, "GET /api/state 0");
  pending.Send("cd");
  std::string raw = pending.ReadAll();
  EXPECT_EQ(TRawClient::StatusOf(raw), 200);
  EXPECT_NE(raw.find("POST /api/cylinder 4"), std::string::npos) << raw;
}

// A server for the limits: 1 KiB bodies except "/upload" (1 MiB, one at a
// time), whose handler waits until the test lets it answer; "/oom" fails
// to allocate. Each test sets what else it needs before the server starts.
class HttpLimitsTest : public ::testing::Test {
 protected:
  void Start() {
    port_ = testing::FreePortRange(1);
    server_.SetPort(static_cast<uint16_t>(port_));
    server_.SetMaxBodyBytes(1024);
    server_.AllowLargeBody("/upload", 1u << 20);
    thread_ = std::thread([this] { server_.Activate(); });
    ASSERT_TRUE(testing::WaitUntilOpen(port_));
  }
  void TearDown() override {
    release_.set_value();
    server_.Deactivate();
    if (thread_.joinable()) thread_.join();
  }

  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  THttpServer server_{[this](const THttpRequest& req, THttpResponse& res) {
    if (req.path == "/oom") throw std::bad_alloc();
    if (req.path == "/upload") released_.wait();
    res.content_type = "text/plain; charset=utf-8";
    res.SetHeader("Connection", "close");
    res.body = req.method + " " + req.path + " " + std::to_string(req.body.size());
  }};
  std::thread thread_;
  int port_ = 0;
};

TEST_F(HttpLimitsTest, OnlyTheUploadPathTakesLargeBodiesAndOneAtATime) {
  server_.SetConnectionsPerAddress(64);
  Start();
  auto first = std::async(std::launch::async,
                          [&] { return testing::HttpCall(port_, "POST", "/upload", std::string(100000, 'u')); });
  // Until the first is in its handler, a second could still take the slot.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  THttpResult second = testing::HttpCall(port_, "POST", "/upload", std::string(10, 'u'));
  EXPECT_EQ(second.status, 503);
  EXPECT_EQ(second.body,
            R"({"ok":false,"error":"Another file is being received. Please try again when it has finished."})");
  EXPECT_EQ(testing::HttpCall(port_, "POST", "/api/delivery", std::string(2000, 'x')).status, 413);
  EXPECT_EQ(testing::HttpCall(port_, "POST", "/api/delivery", std::string(1000, 'x')).status, 200);
  release_.set_value();
  EXPECT_EQ(first.get().body, "POST /upload 100000");
  release_ = std::promise<void>();  // TearDown sets it again
  EXPECT_EQ(testing::HttpCall(port_, "POST", "/upload", std::string(2000, 'u')).body, "POST /upload 2000");
  EXPECT_EQ(testing::HttpCall(port_, "POST", "/upload", std::string((1u << 20) + 1, 'u')).status, 413);
}

TEST_F(HttpLimitsTest, AnAllocationFailureInsideARequestAnswers503AndServingGoesOn) {
  Start();
  for (int i = 0; i < 3; ++i) {
    THttpResult r = testing::HttpCall(port_, "GET", "/oom");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, R"({"ok":false,"error":"The engine is short of memory for this request. Please try again in a moment."})");
  }
  EXPECT_EQ(testing::HttpCall(port_, "GET", "/ok").body, "GET /ok 0");
}

TEST_F(HttpLimitsTest, HalfOpenConnectionsFromOneAddressDoNotLockOutAnother) {
  Start();  // 64 per address
  std::vector<std::unique_ptr<TRawClient>> held;
  for (int i = 0; i < 70; ++i) {
    held.push_back(std::make_unique<TRawClient>(port_, "127.0.0.1"));
    ASSERT_TRUE(held.back()->Connected());
    held.back()->Send("GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // One more from the same address is let go without an answer...
  TRawClient more(port_, "127.0.0.1");
  more.Send("GET /more HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(more.ReadAll(), "");
  // ...while another device is served.
  TRawClient other(port_, "127.0.0.2");
  ASSERT_TRUE(other.Connected());
  other.Send("GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  std::string raw = other.ReadAll();
  EXPECT_EQ(TRawClient::StatusOf(raw), 200);
  EXPECT_NE(raw.find("GET /other 0"), std::string::npos);
}

TEST_F(HttpLimitsTest, AClientDribblingItsHeadersIsCutOffAtTheDeadline) {
  server_.SetHeaderDeadlineSeconds(1);
  Start();
  TRawClient slow(port_);
  ASSERT_TRUE(slow.Connected());
  slow.Send("GET /slow HTTP/1.1\r\n");
  // A byte now and then keeps an idle timeout at bay, not the deadline.
  auto start = std::chrono::steady_clock::now();
  std::atomic<bool> cut{false};
  std::thread dribble([&] {
    for (int i = 0; i < 30 && !cut; ++i) {
      slow.Send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  EXPECT_EQ(slow.ReadAll(), "");
  cut = true;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  dribble.join();
  // A client that sends its request in time is served.
  EXPECT_EQ(testing::HttpCall(port_, "GET", "/quick").body, "GET /quick 0");
}

}  // namespace
}  // namespace tovani
