#include "engine/api_server_thread.h"

#include <sys/stat.h>

#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr int kPortAttempts = 16;

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

TGasWaterApiThread::TGasWaterApiThread(TGasWaterDB& db, const std::string& app_folder, uint16_t port)
    : db_(db), app_folder_(WithTrailingSlash(app_folder)), port_(port) {
  server_ = NewServer();
  suite_ = std::make_unique<TTovaniManager>("tovani-gas-water", "Tovani Gas: LPG & Water", app_folder_, port);
  suite_->StartBackgroundWork();
}

TGasWaterApiThread::~TGasWaterApiThread() {
  StopServer();
  WaitFor();
  {
    std::lock_guard<std::mutex> lock(server_mutex_);
    server_.reset();
  }
  if (suite_) {
    suite_->RunPendingUpdate();
    suite_.reset();
  }
}

std::unique_ptr<THttpServer> TGasWaterApiThread::NewServer() {
  return std::make_unique<THttpServer>(
      [this](const THttpRequest& req, THttpResponse& res) { HandleDepotRequest(req, res); });
}

void TGasWaterApiThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { StartServer(); });
}

void TGasWaterApiThread::StartServer() {
  for (int attempt = 1; attempt <= kPortAttempts && !stopping_.load(); ++attempt) {
    THttpServer* server;
    {
      std::lock_guard<std::mutex> lock(server_mutex_);
      server_->SetPort(port_.load());
      server = server_.get();
    }
    try {
      server->Activate();  // returns when the server is stopped
      return;
    } catch (const std::exception&) {
      // Port taken: try the next one with a fresh server object.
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

void SendJson(THttpResponse& res, const std::string& body, int status) { SendJson(res, std::string(body), status); }

void SendJson(THttpResponse& res, std::string&& body, int status) {
  res.status = status;
  res.content_type = "application/json; charset=utf-8";
  res.SetHeader("Connection", "close");
  res.SetHeader("Cache-Control", "no-cache");
  res.body = std::move(body);
  res.file_path.clear();
}

void SendStaticFile(THttpResponse& res, const std::string& path, const std::string& content_type) {
  struct stat sb {};
  if (stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    res.status = 404;
    res.content_type.clear();
    res.body = "Not found";
    return;
  }
  res.status = 200;
  res.content_type = content_type;
  res.SetHeader("Connection", "close");
  res.SetHeader("Cache-Control", content_type.rfind("font/", 0) == 0 ? "public, max-age=86400" : "no-cache");
  res.file_path = path;
}

}  // namespace tovani
