// Notices: stored in the alert list (newest first, 25 kept) and shown on
// the desktop when notifications are on.
#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "http/responses.h"
#include "suite/data_files.h"
#include "suite/integrations/integration_settings.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr size_t kNotificationCap = 25;

}  // namespace

bool TTovaniManager::NotificationsEnabled() {
  return SettingFlag(LoadIntegrations(), "notificationsEnabled", true);
}

void TTovaniManager::AddNotification(const std::string& title, const std::string& text, const std::string& kind) {
  TJson entry = TJson::object();
  entry["createdAt"] = LocalStamp(env_.Now());
  entry["title"] = title;
  entry["body"] = text;
  entry["kind"] = kind;
  UpdateJsonFile(lock_, DataFilePath(Paths(), "tovani_notifications.json"), TJsonKind::kArray,
                 [&](TJson& list) { PrependCapped(list, std::move(entry), kNotificationCap); });
}

bool TTovaniManager::Notify(const std::string& title, const std::string& text, bool force, const std::string& kind) {
  // The engine's own notices are few and each worth a line; what the
  // browser posts to the alert centre is not the engine's to log.
  LogEvent("notice", kind + ": " + Trim(title) + ": " + Trim(text));
  return Deliver(title, text, force, kind);
}

bool TTovaniManager::Deliver(const std::string& title, const std::string& text, bool force, const std::string& kind) {
  std::string t = Trim(title);
  if (t.empty()) t = display_name_;
  const std::string b = Trim(text);
  if (b.empty()) return false;
  const bool enabled = NotificationsEnabled();
  AddNotification(t, b, kind);
  if (!force && !enabled) return false;
  // Outside the manager lock: a slow desktop never holds up the suite.
  return env_.ShowDesktopNotice(display_name_, t, b);
}

void TTovaniManager::RouteNotify(TSuiteCall& call) {
  const TJson& body = call.body;
  std::string title = body.contains("title") && body["title"].is_string() ? BodyText(body, "title") : display_name_;
  std::string text = body.contains("body") && body["body"].is_string()
                         ? BodyText(body, "body")
                         : std::string("Desktop & mobile notification channel active.");
  std::string kind = body.contains("kind") && body["kind"].is_string() ? BodyText(body, "kind") : "info";
  auto force_it = body.find("force");
  bool force = force_it != body.end() && force_it->is_boolean() && force_it->get<bool>();
  bool shown = Deliver(title, text, force, kind);
  SendJson(call.res,
           std::string("{\"ok\":true,\"osDelivered\":") + (shown ? "true" : "false") + ",\"message\":\"Notification logged" +
               (shown ? " and dispatched to OS notification center" : " in app alert center") + ".\"}",
           200);
}

}  // namespace tovani
