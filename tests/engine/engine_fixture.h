// Helpers for the engine tests: loopback ports and listeners, a server
// thread on a real depot database in a temporary application folder, and
// small file helpers. Header-only: the test build compiles only *_test.cc.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/engine_app.h"
#include "engine/program.h"
#include "support/test_env.h"
#include "support/test_support.h"

namespace tovani::testing {

// A plain socket bound to 0.0.0.0:port and listening, as another program
// holding the port would be. Connections to it succeed (they wait in the
// backlog) but nobody answers them.
class TPortHolder {
 public:
  explicit TPortHolder(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0) {
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
    }
  }
  ~TPortHolder() {
    if (fd_ >= 0) close(fd_);
  }
  TPortHolder(const TPortHolder&) = delete;
  TPortHolder& operator=(const TPortHolder&) = delete;
  bool Holding() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when nothing holds 0.0.0.0:port at this moment.
inline bool PortIsFree(int port) {
  if (port < 1 || port > 65535) return false;
  TPortHolder probe(port);
  return probe.Holding();
}

// The first of `count` consecutive ports that were all free a moment ago.
inline int FreePortRange(int count) {
  for (int tries = 0; tries < 200; ++tries) {
    int base = FreePort();
    bool all_free = true;
    for (int p = base; p < base + count && all_free; ++p) all_free = PortIsFree(p);
    if (all_free) return base;
  }
  ADD_FAILURE() << "no run of " << count << " free ports";
  return 0;
}

// Polls until the port accepts connections or the limit runs out.
inline bool WaitUntilOpen(int port, int limit_ms = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (IsLocalPortOpen(static_cast<uint16_t>(port))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An application folder (the temporary folder + "app/", so that "../common"
// stays inside the temporary folder) with a depot database and a server
// thread. The server is created by StartServer and released before the
// database, as the program does.
class TEngineServerTest : public ::testing::Test {
 protected:
  TEngineServerTest() : now_(LocalTime(2025, 3, 7, 14, 5, 9)), env_(AppFolder(), &now_) {
    std::filesystem::create_directories(AppPath() / "ui");
  }
  ~TEngineServerTest() override { api_.reset(); }

  std::filesystem::path AppPath() const { return dir_.Path() / "app"; }
  std::string AppFolder() const { return AppPath().string() + "/"; }
  std::string DbPath() const { return (AppPath() / "data" / "gas_water.sqlite3").string(); }

  // Starts a server thread trying ports from `port`; does not wait.
  TEngineApp& StartServerAt(int port) {
    api_ = std::make_unique<TEngineApp>(env_, static_cast<uint16_t>(port));
    api_->Start();
    return *api_;
  }
  // Starts on a fresh free port and waits until it answers.
  void StartServer() {
    port_ = FreePortRange(1);
    StartServerAt(port_);
    ASSERT_TRUE(WaitUntilOpen(port_)) << "server did not start on " << port_;
  }

  THttpResult Get(const std::string& target) { return HttpCall(port_, "GET", target); }
  THttpResult Post(const std::string& target, const std::string& body) {
    return HttpCall(port_, "POST", target, body);
  }

  TTempDir dir_;
  std::time_t now_;
  TTestEnv env_;
  std::unique_ptr<TEngineApp> api_;
  int port_ = 0;
};

}  // namespace tovani::testing
