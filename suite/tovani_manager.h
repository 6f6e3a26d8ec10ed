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
// app_info.cc, background.cc, static_assets.cc, access/ for staff access
// (the gate, sessions, the access document and its routes), backup/ and
// integrations/.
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
#include <vector>

#include "base/json.h"
#include "http/route.h"
#include "platform/env.h"
#include "suite/access/audit_history.h"
#include "suite/access/pin_attempts.h"
#include "suite/access/sessions.h"
#include "suite/integrations/integration_call.h"
#include "suite/lan_address.h"
#include "suite/sync/replay_identity.h"

namespace tovani {

// What the gate asks of a route that another router answers; nothing when
// that router has no such route.
using TRouteAccessLookup = std::function<std::optional<TAccess>(const std::string& method, const std::string& path)>;
// The port the engine actually serves on.
using TServingPort = std::function<uint16_t()>;

class TTovaniBackupSchedulerThread;
class TBackups;
class TDatabaseHost;

// Which version of a file was read: nothing when it was missing.
struct TFileStamp {
  bool exists = false;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const TFileStamp&) const = default;
};

// The answer of a staff-access operation.
struct TAccessAnswer {
  std::string body;
  int status = 200;
  int retry_after_seconds = 0;  // sent as Retry-After when set
};

// What replaying a list of queued actions came to: how many landed (the
// engine answered 2xx), and each object action that did not, as received
// with an "error" member saying why.
struct TReplayOutcome {
  int applied = 0;
  TJson failed = TJson::array();
};

class TTovaniManager : public TRouter {
 public:
  // Computes the machine id and LAN address, creates the data, updates and
  // backups folders and starts the scheduler thread. `port` is the
  // configured port; `serving_port` tells the port actually served (it may
  // have moved up when the first was taken); `other_routes` tells the gate
  // what the depot's routes need; `database` gives the backups the
  // engine's databases (may be null: they are then copied as files).
  TTovaniManager(TEnv& env, const std::string& app_slug, const std::string& display_name, uint16_t port,
                 TServingPort serving_port, TRouteAccessLookup other_routes, TDatabaseHost* database = nullptr);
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
  // Starts the update script that a finished download left waiting, if
  // any; true when it started (a script that fails to start stays pending).
  bool RunPendingUpdate();
  // What restart-update does after starting the script: end the process at
  // once unless a test gives another ending. Without a verified update
  // waiting, restart-update answers 409 and the engine runs on.
  void SetProcessEnd(std::function<void()> end);

  // True when the suite claims the request; `res` then holds the answer.
  // Errors raised by a route pass to the caller.
  bool HandleSuiteRequest(const THttpRequest& req, THttpResponse& res);
  bool Handle(const THttpRequest& req, THttpResponse& res) override { return HandleSuiteRequest(req, res); }

  // The display name of the staff member whose session the request
  // carries; "" when Staff Access is off or there is no live session.
  std::string SignedInName(const THttpRequest& req);  // access/sessions.cc
  // Whether the request's staff member holds the role permission named
  // (such as "canManageSettings"); true when Staff Access is off.
  // "canSeeExpected" is also held by whoever holds "canViewFinancials".
  bool SignedInMay(const THttpRequest& req, std::string_view permission);  // shift_rights.cc
  // The display name of the active account allowed to change the settings
  // whose PIN `pin` is; "" for nobody, with Staff Access off, and while
  // wrong supervisor PINs from the request's address keep it locked out.
  std::string SupervisorWithPin(const THttpRequest& req, const std::string& pin, std::string_view also = {});
  // The rider whose phone the request's staff account is (its `riderId`);
  // 0 when the account is linked to none, with no live session, and when
  // Staff Access is off.
  int32_t SignedInRider(const THttpRequest& req);  // shift_rights.cc

  // Where audit entries are kept for good; set once before serving.
  void SetAuditHistory(TAuditHistory* history) { audit_history_ = history; }

  // Stores a notice in the alert list and, when notifications are on or
  // `force` is set, shows it on the desktop; true when the desktop showed it.
  // A blank text stores nothing.
  bool Notify(const std::string& title, const std::string& text, bool force, const std::string& kind);
  // Stores a notice in the alert list (newest first, 25 kept).
  void AddNotification(const std::string& title, const std::string& text, const std::string& kind);
  // Notify without the log line: for notices the browser posts.
  bool Deliver(const std::string& title, const std::string& text, bool force, const std::string& kind);
  // The app information document (GET /api/tovani/info). `identity_only`
  // leaves out everything but the identity and update members (a caller
  // without a session while Staff Access is on).
  std::string BuildAppInfo(bool identity_only = false);

  // The integration settings as stored (defaults when there is no file),
  // read under the manager lock.
  TJson LoadIntegrations();
  // Applies a save request to the integration settings under the manager
  // lock (load, change, save) and gives the answer text. Write errors raise.
  std::string SaveIntegrationSettings(const TJson& request);
  // Adds a line to the SMS log (newest first, 50 kept).
  void AppendSmsLog(const TSmsLogEntry& entry);

  const std::string& AppSlug() const { return app_slug_; }
  const std::string& DisplayName() const { return display_name_; }
  const std::string& MachineId() const { return machine_id_; }
  // The addresses phones may open, read from the machine now, best first.
  std::vector<TLanCandidate> LanCandidatesNow();
  // The address phones are offered: the owner's choice while it is still
  // one of the machine's, else the best candidate, else 127.0.0.1.
  std::string LanAddress();
  // "http://" + LanAddress() + ":" + the serving port + "/".
  std::string LanPhoneUrl();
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
  void RouteLanAddress(TSuiteCall& call);  // identity.cc
  void RouteLanAddresses(TSuiteCall& call);  // identity.cc
  void RouteNotify(TSuiteCall& call);   // notifications.cc
  void RouteOpenUrl(TSuiteCall& call);  // suite_routes.cc
  // backup/backup_routes.cc
  void RouteBackupStatus(TSuiteCall& call);
  void RouteBackupDownload(TSuiteCall& call);
  void RouteBackupConfig(TSuiteCall& call);
  void RouteBackupPickFolder(TSuiteCall& call);
  void RouteBackupRunNow(TSuiteCall& call);
  void RouteBackupRestore(TSuiteCall& call);
  void RouteCloudBackupStatus(TSuiteCall& call);
  void RouteCloudBackupRestore(TSuiteCall& call);
  void RouteCloudBackupDelete(TSuiteCall& call);

  // Staff access (suite/access/). The document operations expect lock_ held,
  // except CurrentAccessDocument, which the gate reads without it.
  std::shared_ptr<const TJson> CurrentAccessDocument();  // access_store.cc; read again only when the file changed
  TJson LoadAccessDocument();                            // a copy to change and save
  void SaveAccessDocument(const TJson& doc);
  TJson DefaultAccessDocument();
  std::string HashPin(const std::string& user_id, const std::string& pin) const;
  // Adds an entry to the document's log and queues it for the history.
  void AddAuditEntry(TJson& doc, const std::string& actor, const std::string& event);
  // Writes the queued entries to the history; takes the manager lock
  // itself, so callers hold no lock.
  void FlushAuditHistory();
  std::string BuildAccessConfig(const TJson& doc, const std::string& token);
  TJson AccessConfigFor(const TJson& doc, const std::string& token);  // the same as an object
  // The live, active account whose session `token` is (the session counts
  // as used); nullptr when none. Needs no lock.
  const TJson* UserFromToken(const TJson& doc, const std::string& token);  // sessions.cc
  std::string NewSessionToken(const TJson& user);
  // True when Staff Access is off or the request carries a live session.
  bool AccessOffOrSignedIn(const THttpRequest& req);  // access_gate.cc
  std::string GetAccessConfig(const THttpRequest& req);  // access_routes.cc
  // `address`: the client's, by which wrong PINs are counted.
  TAccessAnswer SignIn(const TJson& body, const std::string& address);
  std::string SignOut(const TJson& body);
  TAccessAnswer SaveAccessSettings(const TJson& body, const std::string& address);
  // Who may save: a refusal, or nothing with `authoriser` set when an
  // account authorised it.
  std::optional<TAccessAnswer> AuthoriseAccessSave(TJson& stored, const std::string& token,
                                                   const std::string& admin_pin, const std::string& address,
                                                   std::optional<TJson>& authoriser);
  // An audit event from the interface; `gate_token` is the session the
  // request carries in its header or query ("" for none).
  TAccessAnswer RecordAuditEvent(const TJson& body, const std::string& gate_token);
  void RouteRbacConfig(TSuiteCall& call);
  void RouteRbacLogin(TSuiteCall& call);
  void RouteRbacLogout(TSuiteCall& call);
  void RouteRbacSave(TSuiteCall& call);
  void RouteRbacAudit(TSuiteCall& call);
  void RouteRbacAuditHistory(TSuiteCall& call);

  // Integrations (suite/integrations/).
  void RouteSaveIntegrations(TSuiteCall& call);  // integration_routes.cc
  void RouteSmsSend(TSuiteCall& call);
  void RouteMessagingSend(TSuiteCall& call);
  void RoutePaystackCharge(TSuiteCall& call);
  void RoutePaystackVerify(TSuiteCall& call);
  void RoutePaypalCreate(TSuiteCall& call);
  void RoutePaypalVerify(TSuiteCall& call);
  void RouteProviderRequest(TSuiteCall& call);  // provider_request.cc
  void RouteHardwareScan(TSuiteCall& call);     // hardware.cc
  void RouteHardwarePrint(TSuiteCall& call);
  void RouteCashDrawer(TSuiteCall& call);
  // Prints the request's content (or the test page) as text, or
  // `raw_bytes` unchanged as a raw job, and answers.
  void PrintForRoute(TSuiteCall& call, const std::string* raw_bytes);
  TIntegrationContext IntegrationContext();
  // Records the outcome's SMS log line, if any, and answers.
  void SendOutcome(TSuiteCall& call, const TSendOutcome& outcome);

  // The integration switch for desktop notices; true unless turned off.
  bool NotificationsEnabled();

  // Customers directory and business profile (customers.cc).
  std::string CustomersFilePath() const;
  void RouteCustomersList(TSuiteCall& call);
  void RouteCustomersSave(TSuiteCall& call);
  void RouteCustomersDelete(TSuiteCall& call);
  void RouteBusinessProfile(TSuiteCall& call);
  // Support tickets and error reports (vendor/support.cc).
  TJson VendorReportHead() const;  // app slug, name, version, os, machine id
  void RouteSupportTicket(TSuiteCall& call);
  void RouteErrorReport(TSuiteCall& call);
  // Resends the tickets the vendor has not accepted yet, merging the marks
  // into the file as it stands after the calls.
  void SyncPendingTickets();
  // Updates (vendor/updates.cc).
  void RunUpdateCheck();
  // Sets the update state; with `only_from`, only when it is that state.
  void SetUpdateState(const std::string& state, const char* only_from = nullptr);
  std::string WriteUpdateScript();  // expects lock_ held; the script's path
  void RouteCheckUpdate(TSuiteCall& call);
  void RouteRestartUpdate(TSuiteCall& call);
  // Team sync (sync/team_sync.cc).
  // Sends each allowed queued action to this engine's own API with the
  // replay service identity.
  TReplayOutcome ReplayQueuedActions(const TJson& actions);
  // GET /api/state from this engine with the caller's session token, if
  // any; false unless it answered 200 with something.
  bool FetchLocalState(const std::string& token, std::string& text);
  std::string ExportSyncState(const std::string& token);
  std::string ImportSyncActions(const TJson& body, const std::string& token);
  // The answer body and status of a cloud sync; blank arguments use the
  // stored code and password.
  std::pair<std::string, int> CloudSyncNow(const std::string& passkey, const std::string& room_code,
                                           const std::string& token = "");
  void RouteSyncExport(TSuiteCall& call);
  void RouteSyncImport(TSuiteCall& call);
  void RouteSyncCloudNow(TSuiteCall& call);

  TEnv& env_;
  std::string app_slug_;
  std::string display_name_;
  uint16_t port_;
  TServingPort serving_port_;
  TRouteAccessLookup other_routes_;

  std::mutex lock_;  // the manager lock
  std::string machine_id_;
  std::string update_state_;         // guarded by lock_
  std::string latest_version_;       // guarded by lock_
  std::string release_notes_;        // guarded by lock_
  std::string pending_update_script_;  // guarded by lock_
  std::string pending_update_binary_;  // guarded by lock_
  std::atomic<bool> check_scheduled_{false};  // a one-off check is waiting to start
  std::function<void()> end_process_;  // set by tests; else the process ends
  std::string hardware_cache_;       // guarded by lock_
  bool check_running_ = false;       // guarded by lock_
  TSessionTable sessions_;     // its own lock
  TPinAttempts pin_attempts_;  // guarded by lock_
  TAuditHistory* audit_history_ = nullptr;  // may be null: the access file alone
  std::vector<TAuditLine> pending_audit_;   // guarded by lock_
  std::mutex audit_flush_mutex_;            // taken before lock_, never under it
  std::mutex access_cache_mutex_;  // guards the two below; never held with another lock
  std::shared_ptr<const TJson> access_cache_;
  TFileStamp access_cache_stamp_;
  const TReplayIdentity replay_identity_;  // what replayed actions carry past the gate

  std::atomic<bool> stopping_{false};
  std::mutex bg_mutex_;  // counts the one-off background checks still running
  std::condition_variable bg_done_;
  int bg_running_ = 0;  // guarded by bg_mutex_
  std::unique_ptr<TBackups> backups_;  // the backup subsystem (suite/backup/)
  std::unique_ptr<TTovaniBackupSchedulerThread> scheduler_;
};

}  // namespace tovani
