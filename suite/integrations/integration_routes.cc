// The manager's side of the integration routes: load the settings under
// the manager lock, run the operation outside it, record its SMS log line
// and answer.
#include "http/responses.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/messaging.h"
#include "suite/integrations/payments.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

void Answer(THttpResponse& res, const TRouteAnswer& a) { SendJson(res, a.body, a.status); }

}  // namespace

// The tovani:: qualifier picks the free function of the same name; unqualified, the call would
// recurse into this member. The lock is held only for the read, and callers get their own copy.
TJson TTovaniManager::LoadIntegrations() {
  std::lock_guard<std::mutex> lock(lock_);
  return tovani::LoadIntegrations(Paths());
}

// Load, apply and save run under one hold of the lock, so two saves cannot both read the old
// settings and lose each other's change. The message is fixed and is not built from the request.
std::string TTovaniManager::SaveIntegrationSettings(const TJson& request) {
  std::lock_guard<std::mutex> lock(lock_);
  TJson settings = tovani::LoadIntegrations(Paths());
  ApplyIntegrationSettings(settings, request);
  SaveIntegrations(Paths(), settings);
  return R"({"ok":true,"message":"Saved Paystack, MSpace Bulk SMS & Hardware preferences."})";
}

// The context holds references to the manager's env and names and a pointer to its stopping flag,
// so it must not outlive the manager.
TIntegrationContext TTovaniManager::IntegrationContext() {
  return TIntegrationContext{env_, display_name_, app_slug_, &Stopping()};
}

// The log entry is recorded before the answer is sent, and only when the operation asked for one.
void TTovaniManager::SendOutcome(TSuiteCall& call, const TSendOutcome& outcome) {
  if (outcome.log) AppendSmsLog(*outcome.log);
  Answer(call.res, outcome.answer);
}

void TTovaniManager::RouteSaveIntegrations(TSuiteCall& call) {
  SendJson(call.res, SaveIntegrationSettings(call.body), 200);
}

// Settings are copied under the lock, then the send runs outside it with that copy; a save that
// lands meanwhile is not seen by this send.
void TTovaniManager::RouteSmsSend(TSuiteCall& call) {
  SendOutcome(call, HandleSmsSend(IntegrationContext(), call.body, LoadIntegrations()));
}

void TTovaniManager::RouteMessagingSend(TSuiteCall& call) {
  SendOutcome(call, HandleMessagingSend(IntegrationContext(), call.body, LoadIntegrations()));
}

void TTovaniManager::RoutePaystackCharge(TSuiteCall& call) {
  Answer(call.res, StartPaystackPayment(IntegrationContext(), call.body, LoadIntegrations()));
}

void TTovaniManager::RoutePaystackVerify(TSuiteCall& call) {
  Answer(call.res, VerifyPaystackPayment(IntegrationContext(), call.req.Param("reference"), LoadIntegrations()));
}

void TTovaniManager::RoutePaypalCreate(TSuiteCall& call) {
  Answer(call.res, StartPaypalPayment(IntegrationContext(), call.body, LoadIntegrations()));
}

void TTovaniManager::RoutePaypalVerify(TSuiteCall& call) {
  Answer(call.res, VerifyPaypalPayment(IntegrationContext(), call.req.Param("orderId"), LoadIntegrations()));
}

}  // namespace tovani
