// TDepotRouter: the depot's HTTP routes (state, sales, catalogue, riders,
// refills, empties, settings, slips, reports and exports), answered from
// one declarative table. It owns the depot lock, which serialises every
// use of the depot's connection, and a read-only connection of its own
// (with its own lock) on which the state document reads one snapshot each
// time, so it never holds a sale back. Reports and exports are streamed,
// each from a connection and snapshot of its own, holding no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "depot_api/ledger_document.h"
#include "depot/reminders.h"
#include "depot_api/state_document.h"
#include "http/route.h"

namespace tovani {

// The statement import takes a month's file: more than the JSON routes'
// limit, so the server spools it (THttpServer::AllowLargeBody).
inline constexpr const char* kMpesaStatementPath = "/api/mpesa/statement";
inline constexpr size_t kMpesaStatementBytes = 32u << 20;

class TDocumentDownloads;
class TGasWaterDB;

// The caller's standing with Staff Access, as the depot routes weigh it;
// the defaults are those of Staff Access off.
struct TCallerRights {
  // "canSeeExpected" (also held with "canViewFinancials"): a shift's
  // expected amounts before the count, and closing another's shift.
  bool may_see_expected = true;
  // "canManageSettings": an over/short beyond the tolerance, a write-off.
  bool may_supervise = true;
  // "canApproveCorrections": a correction above the limit.
  bool may_approve_corrections = true;
  // The rider whose phone the account is; 0 for none. A linked caller acts
  // on that rider's drops, trips and ledger only.
  int32_t rider_id = 0;
};

class TDepotRouter : public TRouter {
 public:
  explicit TDepotRouter(TGasWaterDB& db);
  ~TDepotRouter() override;

  // Answers a depot route: 400 for a refusal or an unreadable body, 503
  // when the database file has gone (writes refused), 500 with the message
  // for anything else raised. False when no route matches.
  bool Handle(const THttpRequest& req, THttpResponse& res) override;

  // Called once, with the refusal's text, the first time a write is refused
  // because the database file was deleted or replaced. Set before serving.
  void OnDatabaseMoved(std::function<void(const std::string&)> notice) { moved_notice_ = std::move(notice); }

  // Gives the display name of the staff member signed in on a request, or
  // "" (Staff Access off, no session). Sales and settled M-Pesa codes
  // record it. Called outside the depot lock. Set before serving; unset,
  // nobody is recorded.
  void NameStaffWith(std::function<std::string(const THttpRequest&)> who) { staff_name_ = std::move(who); }

  // What Staff Access says of the caller of a request: the permissions the
  // shift routes weigh, and the rider the caller's account is linked to.
  // Called outside the depot lock. Unset, every caller holds every
  // permission and acts for any rider.
  void WeighCallerWith(std::function<TCallerRights(const THttpRequest&)> weigh) { weigh_caller_ = std::move(weigh); }
  // Gives the display name of an active staff member allowed to change the
  // settings, or holding `also` when it is not empty, whose PIN `pin` is,
  // or "" (nobody's, or too many wrong PINs). Called outside the depot
  // lock. Unset, no PIN is anybody's.
  void CheckSupervisorPinWith(
      std::function<std::string(const THttpRequest& req, const std::string& pin, std::string_view also)> whose) {
    supervisor_pin_ = std::move(whose);
  }

  // Sends a reminder through the integrations: "" when the gateway took
  // it, else why not. Unset, every send fails. Set before serving.
  void SendRemindersWith(TReminderSender send) { reminder_sender_ = std::move(send); }
  // One run of the reminders (PlanReminders, then the sends outside the
  // depot lock, then RecordReminders); `again` runs even when today's run
  // has been made. The daily run and POST /api/reminders/run call it.
  TReminderRun RunReminders(bool again);

  // What the access gate asks of the caller of a depot route; nothing
  // when no depot route matches.
  static std::optional<TAccess> AccessFor(const std::string& method, const std::string& path);

  // Runs `work` under the depot lock, as a depot route runs: for work on
  // the database that comes from outside the depot routes (backups).
  template <class F>
  auto WithDepotLock(F&& work) {
    std::lock_guard<std::mutex> hold(lock_);
    return work();
  }

 private:
  // The connection and lock a route runs under.
  TGasWaterDB& DbFor(bool reads_only);
  std::mutex& LockFor(bool reads_only);

  TGasWaterDB& db_;
  std::mutex lock_;  // the depot lock
  // The reading routes' connection; none when it could not be opened, and
  // then they run on the depot's connection under the depot lock.
  std::unique_ptr<TGasWaterDB> reader_;
  std::mutex read_lock_;
  // Reports and exports, streamed each from a connection of its own; none
  // when the reading connection could not be opened.
  std::unique_ptr<TDocumentDownloads> downloads_;
  TStateDocumentBuilder state_document_;  // used by the reading routes, under their lock
  TLedgerTotalsMemo ledger_totals_;       // the same
  const std::string state_tag_prefix_;    // new on every start: tags never outlive the process
  std::function<void(const std::string&)> moved_notice_;
  std::function<std::string(const THttpRequest&)> staff_name_;
  std::function<TCallerRights(const THttpRequest&)> weigh_caller_;
  std::function<std::string(const THttpRequest&, const std::string&, std::string_view)> supervisor_pin_;
  TReminderSender reminder_sender_;
  bool moved_noticed_ = false;  // under the depot lock
};

}  // namespace tovani
