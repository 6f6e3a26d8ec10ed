// TTovaniManager: the suite runtime. It sees every request first: it serves
// the suite's static assets, runs the access gate for every /api/ request
// (depot or suite), and answers every path under /api/tovani/. What it does
// not claim goes on to the interface files and the depot routes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "http/route.h"
#include "platform/env.h"

namespace tovani {

// What the gate asks of a route that another router answers; nothing when
// that router has no such route.
using TRouteAccessLookup = std::function<std::optional<TAccess>(const std::string& method, const std::string& path)>;

class TTovaniManager : public TRouter {
 public:
  // Creates the data, updates and backups folders in the application folder.
  // `other_routes` tells the gate what the depot's routes need.
  TTovaniManager(TEnv& env, const std::string& app_slug, const std::string& display_name, uint16_t port,
                 TRouteAccessLookup other_routes);
  ~TTovaniManager() override;
  TTovaniManager(const TTovaniManager&) = delete;
  TTovaniManager& operator=(const TTovaniManager&) = delete;

  // Starts the one-off background check (fire and forget).
  void StartBackgroundWork();
  // Starts the update script that a finished download left waiting, if any.
  void RunPendingUpdate();

  // True when the suite claims the request; `res` then holds the answer.
  bool HandleSuiteRequest(const THttpRequest& req, THttpResponse& res);
  bool Handle(const THttpRequest& req, THttpResponse& res) override { return HandleSuiteRequest(req, res); }

  const std::string& AppSlug() const { return app_slug_; }
  const std::string& DisplayName() const { return display_name_; }
  const TAppPaths& Paths() const { return env_.Paths(); }

 private:
  bool ServeStaticAsset(const std::string& path, THttpResponse& res);
  // The access gate: true when it refused, with its answer in `res`.
  bool CheckAccess(const THttpRequest& req, TAccess need, THttpResponse& res);

  TEnv& env_;
  std::string app_slug_;
  std::string display_name_;
  uint16_t port_;
  TRouteAccessLookup other_routes_;
  std::mutex lock_;  // the suite's one lock: data files, sessions, update fields
};

}  // namespace tovani
