// The app information document: the installation's identity and a
// snapshot of the suite's data, taken under the manager lock.
#include "base/version.h"
#include "http/responses.h"
#include "platform/platform.h"
#include "suite/data_files.h"
#include "suite/identity.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/sms_log.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"
#include "suite/vendor/support_ticket.h"
#include "suite/service_urls.h"

namespace tovani {

std::string TTovaniManager::BuildAppInfo(bool identity_only) {
  auto load = [this](const char* name, TJsonKind kind) {
    std::optional<TJson> v = ReadJsonFile(DataFilePath(Paths(), name), kind);
    return v ? std::move(*v) : (kind == TJsonKind::kArray ? TJson::array() : TJson::object());
  };
  // Read before the lock: the machine's interfaces and the owner's choice.
  const std::string lan_url = LanPhoneUrl();
  std::lock_guard<std::mutex> lock(lock_);
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["appSlug"] = app_slug_;
  doc["appName"] = display_name_;
  doc["version"] = kAppVersion;
  doc["platform"] = platform::OsLabel();
  doc["machineId"] = machine_id_;
  doc["lanPhoneURL"] = lan_url;
  doc["productPageURL"] = VendorBaseUrl(env_) + "/apps/" + app_slug_;
  TJson update = TJson::object();
  update["status"] = update_state_;
  update["currentVersion"] = kAppVersion;
  update["latestVersion"] = latest_version_;
  update["releaseNotes"] = release_notes_;
  update["readyToRestart"] = update_state_ == "ready_to_restart" && !pending_update_script_.empty();
  doc["update"] = std::move(update);
  if (identity_only) return WriteJsonSpaced(doc);
  doc["integrations"] = IntegrationsView(tovani::LoadIntegrations(Paths()));
  doc["businessProfile"] = load("tovani_business.json", TJsonKind::kObject);
  doc["notifications"] = load("tovani_notifications.json", TJsonKind::kArray);
  try {
    TJson hardware = TJson::parse(hardware_cache_);
    if (hardware.is_object()) doc["hardware"] = std::move(hardware);
  } catch (const std::exception&) {
    // A damaged scan result only leaves the member out.
  }
  doc["smsLogs"] = load(kSmsLogFile, TJsonKind::kArray);
  // The newest few: the whole list is for the tickets file, not every load.
  TJson tickets = load(kTicketsFile, TJsonKind::kArray);
  if (tickets.size() > kTicketsShown) tickets.erase(tickets.begin() + kTicketsShown, tickets.end());
  doc["tickets"] = std::move(tickets);
  return WriteJsonSpaced(doc);
}

void TTovaniManager::RouteInfo(TSuiteCall& call) {
  // The records in the document (business profile, notices, SMS log,
  // tickets) are for signed-in staff once Staff Access is on.
  SendJson(call.res, BuildAppInfo(!AccessOffOrSignedIn(call.req)), 200);
}

}  // namespace tovani
