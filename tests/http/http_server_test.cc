// The HTTP server itself: oversized bodies and malformed requests are
// refused on their own connection while other connections go on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "http/http_server.h"
#include "engine/engine_fixture.h"

namespace tovani {
namespace {

using testing::THttpResult;

// A raw loopback connection for requests HttpCall would not send.
class TRawClient {
 public:
  explicit TRawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

}  // namespace
}  // namespace tovani
