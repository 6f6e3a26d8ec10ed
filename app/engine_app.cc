#include "app/engine_app.h"

#include "app/database_check.h"
#include "app/depot_audit_history.h"
#include "app/depot_database_host.h"
#include "app/etims_sender.h"
#include "base/json.h"
#include "depot/gas_water_db.h"
#include "depot_api/depot_router.h"
#include "engine/api_server_thread.h"
#include "base/text.h"
#include "http/door.h"
#include "http/responses.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr const char* kNotAvailable = "{\"ok\":false,\"error\":\"Requested action is not available.\"}";
constexpr const char* kBackupUploadPath = "/api/tovani/backup/restore";
// A backup file as the browser uploads it is about 2.4 times the depot
// database (Base64 three times over, less the archive's JSON): this takes
// a depot of some 400 MiB. The body goes to a file, never to memory.
constexpr size_t kBackupUploadBytes = size_t{1} << 30;

}  // namespace

TEngineApp::TEngineApp(TEnv& env, uint16_t port, bool seed_demo) : env_(env) {
  CheckDatabaseBeforeOpen(env_.Paths());
  db_ = std::make_unique<TGasWaterDB>(env_.Paths().DatabaseFile(), seed_demo, env_.Clock());
  depot_ = std::make_unique<TDepotRouter>(*db_);
  database_host_ = std::make_unique<TDepotDatabaseHost>(*db_, *depot_);
  depot_->OnDatabaseMoved([this](const std::string& text) {
    suite_->Notify("Depot database missing", text, true, "error");
  });
  door_ = std::make_unique<TDoor>(env_.HostName(), TDoor::ParseNameList(env_.Var("TOVANI_ALLOWED_HOSTS")));
  suite_ = std::make_unique<TTovaniManager>(
      env_, kAppSlug, kAppDisplayName, port, [this] { return Port(); }, &TDepotRouter::AccessFor,
      database_host_.get());
  audit_history_ = std::make_unique<TDepotAuditHistory>(*db_, *depot_);
  suite_->SetAuditHistory(audit_history_.get());
  depot_->NameStaffWith([this](const THttpRequest& req) { return suite_->SignedInName(req); });
  depot_->WeighCallerWith([this](const THttpRequest& req) {
    return TCallerRights{.may_see_expected = suite_->SignedInMay(req, "canSeeExpected"),
                         .may_supervise = suite_->SignedInMay(req, "canManageSettings"),
                         .may_approve_corrections = suite_->SignedInMay(req, "canApproveCorrections"),
                         .rider_id = suite_->SignedInRider(req)};
  });
  depot_->CheckSupervisorPinWith(
      [this](const THttpRequest& req, const std::string& pin, std::string_view also) {
        return suite_->SupervisorWithPin(req, pin, also);
      });
  etims_ = std::make_unique<TEtimsSender>(
      env_, [this](const std::function<void(TGasWaterDB&)>& work) { depot_->WithDepotLock([&] { work(*db_); }); },
      [this](const std::string& title, const std::string& text) { suite_->Notify(title, text, false, "warning"); });
  server_ = std::make_unique<TGasWaterApiThread>(
      [this](const THttpRequest& req, THttpResponse& res) { HandleRequest(req, res); }, port);
  // Every route needs kilobytes except the restore of an uploaded backup
  // file and the import of an M-Pesa statement, which the server takes one
  // at a time.
  server_->SetServerSetup([this](THttpServer& http) {
    http.AllowLargeBody(kBackupUploadPath, kBackupUploadBytes);
    http.AllowLargeBody(kMpesaStatementPath, kMpesaStatementBytes);
    http.SetSpoolFolder(env_.Paths().updates);
  });
}

TEngineApp::~TEngineApp() {
  server_.reset();  // stops serving and waits for the thread
  etims_.reset();
  suite_->RunPendingUpdate();
  suite_.reset();
  database_host_.reset();
  audit_history_.reset();
  depot_.reset();
  db_.reset();
}

void TEngineApp::Start() {
  server_->Start();
  suite_->StartBackgroundWork();
  etims_->Start();
}

void TEngineApp::Stop() {
  server_->StopServer();
  server_->WaitFor();
}

void TEngineApp::WaitFor() { server_->WaitFor(); }

uint16_t TEngineApp::Port() const { return server_->Port(); }

bool TEngineApp::Serving() { return server_->Serving(); }

void TEngineApp::HandleRequest(const THttpRequest& req, THttpResponse& res) {
  try {
    std::string refusal;
    if (StartsWith(req.path, "/api/") && door_->Refuses(req, refusal)) return SendJson(res, JsonError(refusal), 403);
    if (suite_->Handle(req, res)) return;
    const std::string& path = req.path.empty() ? "/" : req.path;
    const std::string& ui = env_.Paths().ui;
    if (req.method == "GET" && (path == "/" || path == "/index.html"))
      return SendStaticFile(res, ui + "index.html", "text/html; charset=utf-8");
    if (req.method == "GET" && path == "/fonts/fontawesome.ttf")
      return SendStaticFile(res, ui + "fontawesome.ttf", "font/ttf");
    if (depot_->Handle(req, res)) return;
    SendJson(res, kNotAvailable, 404);
  } catch (const std::exception& e) {
    res = THttpResponse();
    SendJson(res, JsonError(e.what()), 500);
  }
}

}  // namespace tovani
