#include "app/engine_app.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/database_check.h"
#include "app/depot_audit_history.h"
#include "app/depot_database_host.h"
#include "app/etims_sender.h"
#include "base/json.h"
#include "base/log.h"
#include "base/version.h"
#include "depot/gas_water_db.h"
#include "depot_api/depot_router.h"
#include "engine/api_server_thread.h"
#include "base/text.h"
#include "http/door.h"
#include "http/responses.h"
#include "suite/background.h"
#include "suite/integrations/messaging.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr const char* kNotAvailable = "{\"ok\":false,\"error\":\"Requested action is not available.\"}";
constexpr const char* kBackupUploadPath = "/api/tovani/backup/restore";
// A backup file as the browser uploads it is about 2.4 times the depot
// database (Base64 three times over, less the archive's JSON): this takes
// a depot of some 400 MiB. The body goes to a file, never to memory.
constexpr size_t kBackupUploadBytes = size_t{1} << 30;

// Whether standard error is the journal's stream, as systemd names it in
// JOURNAL_STREAM ("device:inode"): only then do log lines go there.
bool StderrIsJournal(const std::string& journal_stream) {
  unsigned long long dev = 0, ino = 0;
  if (std::sscanf(journal_stream.c_str(), "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st {};
  return fstat(2, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Why a send through the integrations did not reach the customer; "" when
// the gateway took it.
std::string SendFailure(const TSendOutcome& outcome) {
  TJson answer;
  try {
    answer = TJson::parse(outcome.answer.body);
  } catch (const std::exception&) {
    return "The messaging service gave an answer that could not be read.";
  }
  if (answer.value("directWa", false))
    return "WhatsApp is set to open chats by hand: choose a WhatsApp Business provider to send reminders.";
  if (outcome.answer.status == 200 && answer.value("ok", false)) return "";
  const std::string error = answer.value("error", std::string());
  if (!error.empty()) return error;
  const std::string message = answer.value("message", std::string());
  return message.empty() ? "The messaging service refused the message." : message;
}

}  // namespace

TEngineApp::TEngineApp(TEnv& env, uint16_t port, bool seed_demo) : env_(env) {
  OpenEngineLog({.folder = env_.Paths().data + "logs/",
                 .to_journal = StderrIsJournal(env_.Var("JOURNAL_STREAM")),
                 .clock = env_.Clock()});
  LogEvent("engine", std::string("starting version ") + kAppVersion + " in " + env_.Paths().root);
  try {
    CheckDatabaseBeforeOpen(env_.Paths());
    db_ = std::make_unique<TGasWaterDB>(env_.Paths().DatabaseFile(), seed_demo, env_.Clock());
  } catch (const std::exception& e) {
    LogEvent("engine", std::string("cannot start: ") + e.what());
    CloseEngineLog();
    throw;
  }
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
  depot_->SendRemindersWith([this](const std::string& channel, const std::string& phone, const std::string& text) {
    const TIntegrationContext ctx{suite_->Env(), suite_->DisplayName(), suite_->AppSlug(), &suite_->Stopping()};
    const TSendOutcome outcome = HandleMessagingSend(
        ctx, TJson{{"channel", channel}, {"recipient", phone}, {"message", text}}, suite_->LoadIntegrations());
    if (outcome.log) suite_->AppendSmsLog(*outcome.log);
    return SendFailure(outcome);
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
  reminder_clock_.reset();  // no run may start on what is closing
  server_.reset();  // stops serving and waits for the thread
  etims_.reset();
  suite_->RunPendingUpdate();
  suite_.reset();
  database_host_.reset();
  audit_history_.reset();
  depot_.reset();
  db_.reset();
  LogEvent("engine", "stopped");
  CloseEngineLog();
}

void TEngineApp::Start() {
  server_->Start();
  suite_->StartBackgroundWork();
  // The run itself decides whether today's reminders are due (on, within
  // the hours, not yet made), so waking it every minute costs one read.
  if (!reminder_clock_)
    reminder_clock_ = std::make_unique<TTovaniBackupSchedulerThread>(
        [] {}, [this] { RunGuarded("refill reminders", [this] { depot_->RunReminders(false); }); });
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
