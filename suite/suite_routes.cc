// The suite's route table and its dispatch. A route whose owner is not
// built on this engine has no handler yet and answers 404 like an unknown
// path; it still says what the access gate asks of it.
#include "base/json.h"
#include "base/text.h"
#include "http/door.h"
#include "http/responses.h"
#include "suite/access/access_gate.h"
#include "suite/outbound.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr const char* kNotAvailable = "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

// A body that is blank, not JSON or not an object reads as {}.
TJson ParseSuiteBody(const std::string& text) {
  try {
    std::optional<TJson> parsed = ParseJsonBody(text);
    if (parsed) return std::move(*parsed);
  } catch (const std::exception&) {
  }
  return TJson::object();
}

}  // namespace

std::string BodyText(const TJson& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

using M = TTovaniManager;

// Tried in this order; the first whose method and path match answers.
const TTovaniManager::TSuiteRoute TTovaniManager::kRoutes[] = {
    {{"GET", "/api/tovani/rbac/config"}, TAccess::kOpen, false, &M::RouteRbacConfig},
    {{"GET", "/api/tovani/info"}, TAccess::kOpen, false, &M::RouteInfo},
    // A verify records the payment (PayPal's captures it): the create right.
    {{"GET", "/api/tovani/customer-paystack/verify"}, TAccess::kCreate, false, &M::RoutePaystackVerify, true},
    {{"GET", "/api/tovani/customer-paypal/verify"}, TAccess::kCreate, false, &M::RoutePaypalVerify, true},
    {{"GET", "/api/tovani/hardware/scan"}, TAccess::kSignedIn, false, &M::RouteHardwareScan, true},
    {{"POST", "/api/tovani/hardware/scan"}, TAccess::kSignedIn, false, &M::RouteHardwareScan},
    {{"GET", "/api/tovani/sync/ping"}, TAccess::kOpen, false, &M::RoutePing},
    {{"GET", "/api/tovani/lan-address"}, TAccess::kSignedIn, false, &M::RouteLanAddresses},
    {{"GET", "/api/tovani/sync/export"}, TAccess::kExport, false, &M::RouteSyncExport},
    {{"GET", "/api/tovani/backup/status"}, TAccess::kSignedIn, false, &M::RouteBackupStatus},
    {{"GET", "/api/tovani/backup/download"}, TAccess::kExport, false, &M::RouteBackupDownload},
    {{"GET", "/api/tovani/business-profile"}, TAccess::kRead, false, &M::RouteBusinessProfile},
    {{"GET", "/api/tovani/customers"}, TAccess::kRead, false, &M::RouteCustomersList},
    {{"DELETE", "/api/tovani/customers"}, TAccess::kDelete, false, &M::RouteCustomersDelete},
    {{"POST", "/api/tovani/check-update"}, TAccess::kSignedIn, false, &M::RouteCheckUpdate},
    // Ends the engine to swap in the new program: the settings right.
    {{"POST", "/api/tovani/restart-update"}, TAccess::kSettings, false, &M::RouteRestartUpdate},
    {{"POST", "/api/tovani/open-url"}, TAccess::kSignedIn, true, &M::RouteOpenUrl},
    {{"POST", "/api/tovani/support-ticket"}, TAccess::kCreate, true, &M::RouteSupportTicket},
    {{"POST", "/api/tovani/integrations"}, TAccess::kSettings, true, &M::RouteSaveIntegrations},
    {{"POST", "/api/tovani/hardware/print"}, TAccess::kCreate, true, &M::RouteHardwarePrint},
    {{"POST", "/api/tovani/sms/send"}, TAccess::kCreate, true, &M::RouteSmsSend},
    {{"POST", "/api/tovani/customer-paystack/charge"}, TAccess::kCreate, true, &M::RoutePaystackCharge},
    {{"POST", "/api/tovani/customer-paypal/create"}, TAccess::kCreate, true, &M::RoutePaypalCreate},
    {{"POST", "/api/tovani/sync/import"}, TAccess::kCreate, true, &M::RouteSyncImport},
    {{"POST", "/api/tovani/sync/cloud-now"}, TAccess::kCreate, true, &M::RouteSyncCloudNow},
    {{"POST", "/api/tovani/notify"}, TAccess::kSignedIn, true, &M::RouteNotify},
    {{"POST", "/api/tovani/backup/config"}, TAccess::kSettings, true, &M::RouteBackupConfig},
    {{"POST", "/api/tovani/backup/pick-folder"}, TAccess::kCreate, true, &M::RouteBackupPickFolder},
    {{"POST", "/api/tovani/backup/run-now"}, TAccess::kSettings, true, &M::RouteBackupRunNow},
    {{"POST", "/api/tovani/backup/restore"}, TAccess::kSettings, true, &M::RouteBackupRestore},
    {{"POST", "/api/tovani/backup/cloud/status"}, TAccess::kSignedIn, true, &M::RouteCloudBackupStatus},
    // A remote restore replaces every record and a delete loses the depot's
    // remote copies, both with the stored backup password: the same right
    // as a local restore, not just canCreate.
    {{"POST", "/api/tovani/backup/cloud/restore"}, TAccess::kSettings, true, &M::RouteCloudBackupRestore},
    {{"POST", "/api/tovani/backup/cloud/delete"}, TAccess::kSettings, true, &M::RouteCloudBackupDelete},
    {{"POST", "/api/tovani/business-profile"}, TAccess::kSettings, true, &M::RouteBusinessProfile},
    {{"POST", "/api/tovani/lan-address"}, TAccess::kSettings, true, &M::RouteLanAddress},
    {{"POST", "/api/tovani/customers"}, TAccess::kCreate, true, &M::RouteCustomersSave},
    {{"POST", "/api/tovani/messaging/send"}, TAccess::kCreate, true, &M::RouteMessagingSend},
    {{"POST", "/api/tovani/provider-request"}, TAccess::kCreate, true, &M::RouteProviderRequest},
    {{"POST", "/api/tovani/hardware/cash-drawer"}, TAccess::kCreate, true, &M::RouteCashDrawer},
    {{"POST", "/api/tovani/error-report"}, TAccess::kOpen, true, &M::RouteErrorReport},
    {{"POST", "/api/tovani/rbac/login"}, TAccess::kOpen, true, &M::RouteRbacLogin},
    {{"POST", "/api/tovani/rbac/logout"}, TAccess::kOpen, true, &M::RouteRbacLogout},
    {{"POST", "/api/tovani/rbac/save"}, TAccess::kOpen, true, &M::RouteRbacSave},
    // With Staff Access on, only staff write the log, under their own name.
    {{"POST", "/api/tovani/rbac/audit"}, TAccess::kSignedIn, true, &M::RouteRbacAudit},
    {{"GET", "/api/tovani/rbac/audit"}, TAccess::kManageUsers, false, &M::RouteRbacAuditHistory},
};

TAccess TTovaniManager::AccessFor(const std::string& method, const std::string& path) const {
  if (IsAlwaysOpenPath(path)) return TAccess::kOpen;  // with any method
  for (const TSuiteRoute& route : kRoutes)
    if (route.key.Matches(method, path)) return route.access;
  if (!StartsWith(path, "/api/tovani/") && other_routes_)
    if (std::optional<TAccess> need = other_routes_(method, path)) return *need;
  return AccessByPathRules(method, path);
}

bool TTovaniManager::HandleSuiteRequest(const THttpRequest& req, THttpResponse& res) {
  if (req.method == "GET" && ServeStaticAsset(req.path, res)) {
    res.SetHeader("Connection", "close");
    res.SetHeader("Cache-Control", "no-cache");
    return true;
  }
  if (StartsWith(req.path, "/api/") && CheckAccess(req, AccessFor(req.method, req.path), res)) return true;
  if (!StartsWith(req.path, "/api/tovani/")) return false;
  for (const TSuiteRoute& route : kRoutes) {
    if (!route.key.Matches(req.method, req.path)) continue;
    if (!route.handler) break;
    if (route.acts && FromAnotherSite(req)) {
      SendJson(res, JsonError(kOtherSiteRefusal), 403);
      return true;
    }
    const TJson body = route.reads_body ? ParseSuiteBody(req.body) : TJson::object();
    TSuiteCall call{req, res, body};
    (this->*route.handler)(call);
    FlushAuditHistory();
    return true;
  }
  SendJson(res, kNotAvailable, 404);
  return true;
}

void TTovaniManager::RouteOpenUrl(TSuiteCall& call) {
  if (OpenUrl(env_, BodyText(call.body, "url")))
    SendJson(call.res, "{\"ok\":true,\"opened\":true}", 200);
  else
    SendJson(call.res, "{\"ok\":false,\"opened\":false,\"error\":\"Invalid or unsupported browser URL.\"}", 422);
}

}  // namespace tovani
