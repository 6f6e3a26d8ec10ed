// TEngineApp: the composition root. It builds the depot database, the depot
// router, the suite runtime and the server thread, wires them, and owns the
// start and stop order:
//   start: database (schema, settings row) → suite runtime (folders,
//          identity, scheduler) → server thread (created suspended) →
//          Start() binds and serves → the first background check and
//          the eTIMS sender;
//   stop:  the server stops and its thread ends → the eTIMS sender
//          stops → a pending update is
//          started → the suite runtime is released → the database is
//          released (commit, checkpoint, close).
//
// Every request goes through HandleRequest, in this order: the door (for
// /api/ paths: requests another web site could have made are refused), the
// suite (its
// static assets, the access gate, /api/tovani/), the interface page and its
// font (no lock), the depot routes (under the depot lock), else 404. The
// whole of it runs inside one guard that answers 500 with the message.
#pragma once

#include <cstdint>
#include <memory>

#include "http/http_server.h"
#include "platform/env.h"

namespace tovani {

class TGasWaterDB;
class TDepotRouter;
class TTovaniManager;
class TGasWaterApiThread;
class TDoor;
class TDepotDatabaseHost;
class TDepotAuditHistory;
class TTovaniBackupSchedulerThread;
class TEtimsSender;

inline constexpr const char* kAppSlug = "tovani-gas-water";
inline constexpr const char* kAppDisplayName = "Tovani Gas: LPG & Water";

class TEngineApp {
 public:
  // Opens (or creates) the database in env.Paths() and builds everything;
  // nothing listens until Start(). Raises when the database cannot open.
  TEngineApp(TEnv& env, uint16_t port, bool seed_demo = false);
  ~TEngineApp();
  TEngineApp(const TEngineApp&) = delete;
  TEngineApp& operator=(const TEngineApp&) = delete;

  // Resumes the server thread (it binds the first free port from the
  // configured one) and starts the first background check.
  void Start();
  // Deactivates the server and waits for its thread.
  void Stop();
  // Waits until the server thread has ended (after Stop, or after every
  // port it tried was taken).
  void WaitFor();

  // The port being tried or served.
  uint16_t Port() const;
  bool Serving();

  void HandleRequest(const THttpRequest& req, THttpResponse& res);

  TEnv& Env() { return env_; }
  TGasWaterDB& Database() { return *db_; }
  TTovaniManager& Suite() { return *suite_; }

 private:
  TEnv& env_;
  std::unique_ptr<TDoor> door_;
  std::unique_ptr<TGasWaterDB> db_;
  std::unique_ptr<TDepotRouter> depot_;
  std::unique_ptr<TDepotDatabaseHost> database_host_;  // the backups' way to the database; outlives suite_
  std::unique_ptr<TDepotAuditHistory> audit_history_;  // staff audit entries kept for good; outlives suite_
  std::unique_ptr<TTovaniManager> suite_;
  std::unique_ptr<TGasWaterApiThread> server_;
  // Wakes the daily reminder run; started with serving, stopped first.
  std::unique_ptr<TTovaniBackupSchedulerThread> reminder_clock_;
  std::unique_ptr<TEtimsSender> etims_;  // sends the tax invoices; stopped before the database goes
};

}  // namespace tovani
