/*
 * Runs the HTTP server on a thread of its own and moves to the next port when a bind fails.
 * StartServer configures the current server under server_mutex_ but calls Activate outside it, so
 * StopServer can always reach the object being served. A failed bind replaces server_ with a fresh
 * object on the next port, up to kPortAttempts tries.
 */
#include "engine/api_server_thread.h"

#include <string>

#include "base/log.h"

namespace tovani {
namespace {

constexpr int kPortAttempts = 16;

}  // namespace

TGasWaterApiThread::TGasWaterApiThread(THttpHandler handler, uint16_t port)
    : handler_(std::move(handler)), port_(port) {
  server_ = NewServer();
}

TGasWaterApiThread::~TGasWaterApiThread() {
  StopServer();
  // The thread is joined before server_ is reset, so the thread body never holds a pointer to a
  // destroyed server.
  WaitFor();
  {
    std::lock_guard<std::mutex> lock(server_mutex_);
    server_.reset();
  }
}

std::unique_ptr<THttpServer> TGasWaterApiThread::NewServer() {
  return std::make_unique<THttpServer>(handler_);
}

void TGasWaterApiThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { StartServer(); });
}

void TGasWaterApiThread::StartServer() {
  // stopping_ is checked before every attempt, so a StopServer that lands between a failed bind
  // and the rebind ends the loop instead of binding again.
  for (int attempt = 1; attempt <= kPortAttempts && !stopping_.load(); ++attempt) {
    THttpServer* server;
    {
      std::lock_guard<std::mutex> lock(server_mutex_);
      server_->SetPort(port_.load());
      if (setup_) setup_(*server_);
      server = server_.get();
    }
    try {
      // Called outside the lock so that StopServer can take server_mutex_ and call Deactivate
      // while this call blocks.
      server->Activate();  // returns when the server is stopped
      return;
    } catch (const std::exception& e) {
      // Port taken: try the next one with a fresh server object.
      LogEvent("server", "port " + std::to_string(port_.load()) + " not available: " + e.what());
      // After the last failure port_ keeps the port that failed: from 19028, the 16 tries cover
      // 19028 to 19043.
      if (attempt == kPortAttempts) return;
      std::lock_guard<std::mutex> lock(server_mutex_);
      server_ = NewServer();
      port_.store(static_cast<uint16_t>(port_.load() + 1));
    }
  }
}

bool TGasWaterApiThread::Serving() {
  std::lock_guard<std::mutex> lock(server_mutex_);
  return server_ && server_->Active();
}

void TGasWaterApiThread::StopServer() {
  stopping_ = true;
  std::lock_guard<std::mutex> lock(server_mutex_);
  if (server_) server_->Deactivate();
}

void TGasWaterApiThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace tovani
