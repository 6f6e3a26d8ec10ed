/*
 * Decides whether an HTTP request may reach its handler while Staff Access is on.
 * AccessByPathRules sorts a request by method and path into a TAccess need, and GateRefusal maps
 * that need and the signed-in account to a refusal or none; both are pure.
 * TTovaniManager::CheckAccess ties them together: open requests, then team sync replays, then the
 * enabled switch, and only then the session lookup and refusal. CheckAccess returns true when it
 * has already written the 403 reply.
 */
#include "suite/access/access_gate.h"

#include <memory>
#include <string_view>

#include "base/text.h"
#include "http/responses.h"
#include "suite/access/access_document.h"
#include "suite/access/sessions.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

// Each refusal is a fixed 403 JSON body with rbacDenied true, sent as it stands.
constexpr TGateRefusal kExportDenied{
    403,
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account does not have permission to export or download "
    "data.\"}"};
constexpr TGateRefusal kReadOnly{403,
                                 "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Your account has read-only access "
                                 "and cannot create or modify records.\"}"};
constexpr TGateRefusal kRestricted{
    403, "{\"ok\":false,\"rbacDenied\":true,\"error\":\"This action is restricted by your administrator.\"}"};

// These are matched exactly, so a trailing slash or a longer path is not open.
constexpr std::string_view kAlwaysOpen[] = {"/api/tovani/info",
                                            "/api/tovani/status",
                                            "/api/tovani/sync/ping",
                                            "/api/tovani/error-report",
                                            "/api/tovani/rbac/config",
                                            "/api/tovani/rbac/login",
                                            "/api/tovani/rbac/logout",
                                            "/api/tovani/rbac/save"};
constexpr std::string_view kSettingsPaths[] = {"/api/settings",
                                               "/api/preset",
                                               "/api/tovani/integrations",
                                               "/api/tovani/backup/config",
                                               "/api/tovani/backup/restore",
                                               "/api/tovani/backup/run-now"};
// These paths need the export right for any method except DELETE, which is sorted out first.
constexpr std::string_view kExportPaths[] = {"/api/tovani/backup/download", "/api/export-reports",
                                             "/api/tovani/sync/export"};
// A POST or PUT whose path holds one of these only looks, checks or
// notifies, so it needs no permission beyond a session.
constexpr std::string_view kExemptTexts[] = {
    "-view", "preview", "status", "scan", "check-update", "verify", "/api/tovani/open-url", "/api/tovani/notify"};

template <size_t N>
bool OneOf(const std::string& path, const std::string_view (&list)[N]) {
  for (std::string_view item : list)
    if (path == item) return true;
  return false;
}

// `or_action` lets either right suffice; for example, canEdit alone admits a create.
bool Allowed(const TJson& doc, const TJson* user, const char* action, const char* or_action = nullptr) {
  return HasPermission(&doc, user, action) || (or_action && HasPermission(&doc, user, or_action));
}

}  // namespace

bool IsAlwaysOpenPath(const std::string& path) { return OneOf(path, kAlwaysOpen); }

TAccess AccessByPathRules(const std::string& method, const std::string& path) {
  // The method is trimmed and upper-cased, so " post" counts as POST; the path is compared exactly
  // as given.
  const std::string m = AsciiUpper(Trim(method));
  if (IsAlwaysOpenPath(path) || m == "OPTIONS") return TAccess::kOpen;
  // Without a session only reading passes, and not the backups or the
  // sync export (they hold every record).
  const bool read_without_session =
      m == "GET" && !StartsWith(path, "/api/tovani/backup/") && path != "/api/tovani/sync/export";
  // DELETE is sorted before the lists, so DELETE /api/settings needs canDelete, not
  // canManageSettings.
  if (m == "DELETE") return TAccess::kDelete;
  // GET /api/settings gives kReadSettings, while GET /api/tovani/backup/config gives kSettings
  // because it is under the backup path. GateRefusal treats both alike.
  if (OneOf(path, kSettingsPaths) || (m != "GET" && path == "/api/tovani/business-profile"))
    return read_without_session ? TAccess::kReadSettings : TAccess::kSettings;
  if (OneOf(path, kExportPaths)) return read_without_session ? TAccess::kReadExport : TAccess::kExport;
  if (m == "POST" || m == "PUT") {
    for (std::string_view text : kExemptTexts)
      if (Contains(path, text)) return TAccess::kSignedIn;
    return TAccess::kCreate;
  }
  // A PATCH, or a GET under the backup path, gives kSignedIn here.
  return read_without_session ? TAccess::kRead : TAccess::kSignedIn;
}

std::optional<TGateRefusal> GateRefusal(TAccess need, const TJson& doc, const TJson* user) {
  // With Staff Access on, the depot's records are read by staff only.
  if (!user) return need == TAccess::kOpen ? std::nullopt : std::optional(kSignInRequired);
  switch (need) {
    case TAccess::kOpen:
    case TAccess::kRead:
    case TAccess::kSignedIn:
      return std::nullopt;
    case TAccess::kCreate:
      // The cashier preset has canCreate and passes; the viewer preset has neither right and gets
      // kReadOnly.
      return Allowed(doc, user, "canCreate", "canEdit") ? std::nullopt : std::optional(kReadOnly);
    case TAccess::kExport:
    case TAccess::kReadExport:
      return Allowed(doc, user, "canExport", "canManageSettings") ? std::nullopt : std::optional(kExportDenied);
    case TAccess::kSettings:
    case TAccess::kReadSettings:
      return Allowed(doc, user, "canManageSettings") ? std::nullopt : std::optional(kRestricted);
    case TAccess::kDelete:
      return Allowed(doc, user, "canDelete") ? std::nullopt : std::optional(kRestricted);
    case TAccess::kManageUsers:
      return Allowed(doc, user, "canManageUsers") ? std::nullopt : std::optional(kRestricted);
  }
  // This is reached only when `need` holds a value outside the named cases, and such a value is
  // refused.
  return kRestricted;
}

bool TTovaniManager::CheckAccess(const THttpRequest& req, TAccess need, THttpResponse& res) {
  // Always-open paths and OPTIONS never read the file. The rest read the
  // cached document and the session table, never the manager lock, so a
  // sign-in or a save in progress does not hold up the till.
  if (need == TAccess::kOpen) return false;
  // Team sync's own replays of the depot's business writes.
  if (replay_identity_.Admits(req)) return false;
  // Holding the shared_ptr keeps this document alive for the whole check, whatever replaces the
  // cached one meanwhile.
  const std::shared_ptr<const TJson> doc = CurrentAccessDocument();
  if (!DocBool(*doc, "enabled")) return false;
  // A missing or unknown token yields no user and is handled as signed out.
  const std::optional<TGateRefusal> refusal = GateRefusal(need, *doc, UserFromToken(*doc, GateToken(req)));
  if (!refusal) return false;
  // Returning true tells the caller that the reply is written and the handler must not run.
  SendJson(res, refusal->body, refusal->status);
  return true;
}

bool TTovaniManager::AccessOffOrSignedIn(const THttpRequest& req) {
  const std::shared_ptr<const TJson> doc = CurrentAccessDocument();
  // Used where only a session matters; no permission is checked.
  return !DocBool(*doc, "enabled") || UserFromToken(*doc, GateToken(req)) != nullptr;
}

}  // namespace tovani
