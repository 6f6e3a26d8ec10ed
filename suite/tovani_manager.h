// TTovaniManager: the suite runtime. It sees every request first: it serves
// the suite's static assets, runs the access gate for every /api/ request
// (depot or suite), and answers every path under /api/tovani/ from one
// route table. What it does not claim goes on to the interface files and
// the depot routes.
//
// It owns the suite's identity (machine id, LAN address), its one lock, the
// session table, the update fields and two kinds of background thread: the
// scheduler (a backup tick every 20 s, a background check every 60 s) and
// one-off background checks. The operations live in files of their own:
// suite_routes.cc (the table and dispatch), identity.cc, notifications.cc,
// app_info.cc, background.cc, static_assets.cc, and access/ for staff
// access (the gate, sessions, the access document and its routes).
//
// Locks: the manager lock guards the data files, the session table and the
// update fields. It is held only around loading, deciding and saving, never
// across an outbound request, a child process or a backup build, and never
// together with the depot lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"
#include "http/route.h"
#include "platform/env.h"
#include "suite/access/pin_attempts.h"

namespace tovani {

// What the gate asks of a route that another router answers; nothing when
// that router has no such route.
using TRouteAccessLookup = std::function<std::optional<TAccess>(const std::string& method, const std::string& path)>;
// The port the engine actually serves on.
using TServingPort = std::function<uint16_t()>;

class TTovaniBackupSchedulerThread;

// The answer of a staff-access operation.
struct TAccessAnswer {
  std::string body;
  int status = 200;
  int retry_after_seconds = 0;  // sent as Retry-After when set
};

class TTovaniManager : public TRouter {
 public:
  // Computes the machine id and LAN address, creates the data, updates and
  // backups folders and starts the scheduler thread. `port` is the
  // configured port; `serving_port` tells the port actually served (it may
  // have moved up when the first was taken); `other_routes` tells the gate
  // what the depot's routes need.
  TTovaniManager(TEnv& env, const std::string& app_slug, const std::string& display_name, uint16_t port,
                 TServingPort serving_port, TRouteAccessLookup other_routes);
  // Aborts outbound transfers in flight, stops the scheduler and waits for
  // every background check to end.
  ~TTovaniManager() override;
  TTovaniManager(const TTovaniManager&) = delete;
  TTovaniManager& operator=(const TTovaniManager&) = delete;

  // Starts a one-off background check 1.2 s from now (fire and forget).
  void StartBackgroundWork();
  // Runs `work` on a thread of its own after `delay_ms`, unless the manager
  // is closing by then; errors are swallowed. The manager waits for such
  // work when it closes, so `work` must watch Stopping() (outbound calls
  // take it as their cancel flag).
  void RunInBackground(int delay_ms, std::function<void()> work);
  // Starts the update script that a finished download left waiting, if any.
  void RunPendingUpdate();

  // True when the suite claims the request; `res` then holds the answer.
  // Errors raised by a route pass to the caller.
  bool HandleSuiteRequest(const THttpRequest& req, THttpResponse& res);
  bool Handle(const THttpRequest& req, THttpResponse& res) override { return HandleSuiteRequest(req, res); }

  // Stores a notice in the alert list and, when notifications are on or
  // `force` is set, shows it on the desktop; true when the desktop showed it.
  // A blank text stores nothing.
  bool Notify(const std::string& title, const std::string& text, bool force, const std::string& kind);
  // Stores a notice in the alert list (newest first, 25 kept).
  void AddNotification(const std::string& title, const std::string& text, const std::string& kind);
  // The app information document (GET /api/tovani/info). `identity_only`
  // leaves out everything but the identity and update members (a caller
  // without a session while Staff Access is on).
  std::string BuildAppInfo(bool identity_only = false);

  const std::string& AppSlug() const { return app_slug_; }
  const std::string& DisplayName() const { return display_name_; }
  const std::string& MachineId() const { return machine_id_; }
  const std::string& LanAddress() const { return lan_address_; }
  uint16_t ServingPort() const;
  const TAppPaths& Paths() const { return env_.Paths(); }
  TEnv& Env() { return env_; }
  // Turns true when the manager is closing; outbound transfers watch it.
  const std::atomic<bool>& Stopping() const { return stopping_; }

  // The scheduler's hooks: the backup tick (every 20 s) and the
  // background check (every 60 s, and once after start).
  void BackupTick();
  void RunBackgroundCheck();

 private:
  struct TSuiteCall;
  struct TSuiteRoute;
  using TSuiteHandler = void (TTovaniManager::*)(TSuiteCall&);
  static const TSuiteRoute kRoutes[];

  bool ServeStaticAsset(const std::string& path, THttpResponse& res);  // static_assets.cc
  // The access gate: true when it refused, with its answer in `res`.
  bool CheckAccess(const THttpRequest& req, TAccess need, THttpResponse& res);
  // What the gate asks of a request to `method` and `path`.
  TAccess AccessFor(const std::string& method, const std::string& path) const;

  // Routes (suite_routes.cc and the owners' files).
  void RouteInfo(TSuiteCall& call);     // app_info.cc
  void RoutePing(TSuiteCall& call);     // identity.cc
  void RouteNotify(TSuiteCall& call);   // notifications.cc
  void RouteOpenUrl(TSuiteCall& call);  // suite_routes.cc

  // Staff access (suite/access/). The document operations expect lock_ held.
  TJson LoadAccessDocument();                    // access_store.cc
  void SaveAccessDocument(const TJson& doc);
  TJson DefaultAccessDocument();
  std::string HashPin(const std::string& user_id, const std::string& pin) const;
  void AddAuditEntry(TJson& doc, const std::string& actor, const std::string& event);
  std::string BuildAccessConfig(const TJson& doc, const std::string& token) const;
  TJson AccessConfigFor(const TJson& doc, const std::string& token) const;  // the same as an object
  const TJson* UserFromToken(const TJson& doc, const std::string& token) const;  // sessions.cc
  std::string NewSessionToken(const TJson& user);
  // True when Staff Access is off or the request carries a live session.
  bool AccessOffOrSignedIn(const THttpRequest& req);  // access_gate.cc
  std::string GetAccessConfig(const std::string& query);  // access_routes.cc
  TAccessAnswer SignIn(const TJson& body);
  std::string SignOut(const TJson& body);
  TAccessAnswer SaveAccessSettings(const TJson& body);
  // Who may save: a refusal, or nothing with `authoriser` set when an
  // account authorised it.
  std::optional<TAccessAnswer> AuthoriseAccessSave(TJson& stored, const std::string& token,
                                                   const std::string& admin_pin, std::optional<TJson>& authoriser);
  std::string RecordAuditEvent(const TJson& body);
  void RouteRbacConfig(TSuiteCall& call);
  void RouteRbacLogin(TSuiteCall& call);
  void RouteRbacLogout(TSuiteCall& call);
  void RouteRbacSave(TSuiteCall& call);
  void RouteRbacAudit(TSuiteCall& call);

  // The integration switch for desktop notices; true unless turned off.
  bool NotificationsEnabled();

  TEnv& env_;
  std::string app_slug_;
  std::string display_name_;
  uint16_t port_;
  TServingPort serving_port_;
  TRouteAccessLookup other_routes_;

  std::mutex lock_;  // the manager lock
  std::string machine_id_;
  std::string lan_address_;
  std::string update_state_;         // guarded by lock_
  std::string latest_version_;       // guarded by lock_
  std::string release_notes_;        // guarded by lock_
  std::string pending_update_script_;  // guarded by lock_
  std::string hardware_cache_;       // guarded by lock_
  bool check_running_ = false;       // guarded by lock_
  std::map<std::string, std::string> sessions_;  // token → user id; guarded by lock_
  TPinAttempts pin_attempts_;                    // guarded by lock_

  std::atomic<bool> stopping_{false};
  std::mutex bg_mutex_;  // counts the one-off background checks still running
  std::condition_variable bg_done_;
  int bg_running_ = 0;  // guarded by bg_mutex_
  std::unique_ptr<TTovaniBackupSchedulerThread> scheduler_;
};

}  // namespace tovani
