// TGasWaterApiThread: the engine's HTTP server on a thread of its own. It
// binds the first free port from the configured one (16 tries) and hands
// every request to the handler it was given; it owns no business objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http/http_server.h"

namespace tovani {

class TGasWaterApiThread {
 public:
  // Created suspended: nothing listens until Start().
  TGasWaterApiThread(THttpHandler handler, uint16_t port);
  // Stops the server and waits for the thread.
  ~TGasWaterApiThread();
  TGasWaterApiThread(const TGasWaterApiThread&) = delete;
  TGasWaterApiThread& operator=(const TGasWaterApiThread&) = delete;

  // Settings applied to the HTTP server before each bind (body limits and
  // the like). Set before Start.
  void SetServerSetup(std::function<void(THttpServer&)> setup) { setup_ = std::move(setup); }
  // Resumes the thread: it binds and serves (StartServer).
  void Start();
  // Deactivates the server when it is active.
  void StopServer();
  // Waits until the server thread has ended.
  void WaitFor();
  // The port being tried or served; one higher after every failed bind.
  uint16_t Port() const { return port_.load(); }
  // True while a server is bound and serving.
  bool Serving();

 private:
  void StartServer();  // thread body
  std::unique_ptr<THttpServer> NewServer();

  THttpHandler handler_;
  std::function<void(THttpServer&)> setup_;
  std::atomic<uint16_t> port_;
  std::atomic<bool> stopping_{false};
  std::mutex server_mutex_;  // guards server_ against StopServer racing a rebind
  std::unique_ptr<THttpServer> server_;
  std::thread thread_;
};

}  // namespace tovani
