// TTovaniManager: the suite runtime. It sees every request first: it serves
// the suite's static assets, runs the access gate, and answers every path
// under /api/tovani/. What it does not claim goes on to the depot routes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace tovani {

// What the suite answers for a request it claims.
struct TSuiteAnswer {
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  int status = 200;
};

class TTovaniManager {
 public:
  // Creates the data, updates and backups folders in the application folder.
  TTovaniManager(const std::string& app_slug, const std::string& display_name,
                 const std::string& app_folder, uint16_t port);
  ~TTovaniManager();
  TTovaniManager(const TTovaniManager&) = delete;
  TTovaniManager& operator=(const TTovaniManager&) = delete;

  // Starts the one-off background check (fire and forget).
  void StartBackgroundWork();
  // Starts the update script that a finished download left waiting, if any.
  void RunPendingUpdate();

  // True when the suite claims the request; `out` then holds the answer.
  bool HandleSuiteRequest(const std::string& method, const std::string& path, const std::string& query,
                          const std::string& body, TSuiteAnswer& out);

  const std::string& AppSlug() const { return app_slug_; }
  const std::string& AppFolder() const { return app_folder_; }

 private:
  bool ServeStaticAsset(const std::string& path, TSuiteAnswer& out);

  std::string app_slug_;
  std::string display_name_;
  std::string app_folder_;
  uint16_t port_;
  std::mutex lock_;  // the suite's one lock: data files, sessions, update fields
};

}  // namespace tovani
