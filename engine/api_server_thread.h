// TGasWaterApiThread: owns the engine's HTTP server and the suite runtime,
// binds the first free port from the configured one (16 tries) on a thread
// of its own, and answers every request through HandleDepotRequest.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/http_server.h"

namespace tovani {

class TGasWaterDB;
class TTovaniManager;

class TGasWaterApiThread {
 public:
  // Created suspended: nothing listens until Start().
  TGasWaterApiThread(TGasWaterDB& db, const std::string& app_folder, uint16_t port);
  // Stops the server, runs a pending update and releases the suite runtime.
  ~TGasWaterApiThread();
  TGasWaterApiThread(const TGasWaterApiThread&) = delete;
  TGasWaterApiThread& operator=(const TGasWaterApiThread&) = delete;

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

  const std::string& AppFolder() const { return app_folder_; }
  TGasWaterDB& Database() { return db_; }
  TTovaniManager* Suite() { return suite_.get(); }

  // The request callback (depot_api/depot_router.cc).
  void HandleDepotRequest(const THttpRequest& req, THttpResponse& res);
  // The dashboard state document (depot_api/state_document.cc).
  std::string BuildStateDocument();

 private:
  void StartServer();  // thread body
  std::unique_ptr<THttpServer> NewServer();

  TGasWaterDB& db_;
  std::mutex depot_lock_;  // serialises every depot route
  std::string app_folder_;
  std::atomic<uint16_t> port_;
  std::atomic<bool> stopping_{false};
  std::mutex server_mutex_;  // guards server_ against StopServer racing a rebind
  std::unique_ptr<THttpServer> server_;
  std::unique_ptr<TTovaniManager> suite_;
  std::thread thread_;
};

// Fills a JSON answer: status, "application/json; charset=utf-8",
// Connection close, Cache-Control no-cache.
void SendJson(THttpResponse& res, const std::string& body, int status);
// The same, taking the body over: documents run to megabytes.
void SendJson(THttpResponse& res, std::string&& body, int status);
// Streams a file (200, cacheable a day for font/ types) or answers 404 "Not found".
void SendStaticFile(THttpResponse& res, const std::string& path, const std::string& content_type);

}  // namespace tovani
