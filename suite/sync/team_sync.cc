// Team sync: the state exported to other devices, and their queued actions
// replayed through this engine's own API as if made here. Queued actions
// come from other devices and from the vendor service, so only the depot's
// business writes and the customers directory are ever replayed: nothing
// that changes settings, access, backups, gateways or ends the engine.
#include <set>
#include <utility>

#include "base/clock.h"
#include "base/text.h"
#include "base/version.h"
#include "http/responses.h"
#include "suite/access/sessions.h"
#include "suite/data_files.h"
#include "suite/integrations/integration_settings.h"
#include "suite/outbound.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"
#include "suite/vendor/vendor_client.h"

namespace tovani {
namespace {

constexpr const char* kTooShort =
    "{\"ok\":false,\"error\":\"Enter your Team Sync Code and Team Sync Password (at least 4 characters each) first.\"}";
constexpr const char* kNoLocalState =
    "{\"ok\":false,\"error\":\"Could not read local application state for cloud sync.\"}";
constexpr const char* kNoConnection =
    "{\"ok\":false,\"error\":\"Could not connect to Tovani Cloud Sync. Please check your internet connection.\"}";
constexpr const char* kNotCompleted = "{\"ok\":false,\"error\":\"Could not complete Cloud Sync right now. Please try again.\"}";

// True for an action another device may replay here: method and path
// (without its query) exactly as listed.
bool ReplayAllowed(const std::string& method, const std::string& target) {
  static const std::set<std::pair<std::string, std::string>> kAllowed = {
      {"POST", "/api/delivery"},   {"POST", "/api/delivery-status"}, {"POST", "/api/empty-return"},
      {"POST", "/api/refill-batch"}, {"POST", "/api/cylinder"},      {"POST", "/api/rider"},
      {"POST", "/api/sale"},         {"POST", "/api/mpesa/settle"},
      {"POST", "/api/tovani/customers"}, {"DELETE", "/api/tovani/customers"},
  };
  for (unsigned char c : target)
    if (c <= 32 || c == 127 || c == '#' || c == '\\') return false;
  return kAllowed.count({method, target.substr(0, target.find('?'))}) > 0;
}

std::string LocalUrl(uint16_t port, const std::string& target) {
  return "http://127.0.0.1:" + std::to_string(port) + target;
}

// The state text parsed, or nothing.
std::optional<TJson> ParsedState(const std::string& text) {
  try {
    TJson state = TJson::parse(text);
    if (state.is_object()) return state;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

TJson ExportHead(const TTovaniManager& m, TEnv& env) {
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["appSlug"] = m.AppSlug();
  doc["appName"] = m.DisplayName();
  doc["version"] = kAppVersion;
  doc["machineId"] = m.MachineId();
  doc["exportedAt"] = LocalStamp(env.Now());
  return doc;
}

}  // namespace

int TTovaniManager::ReplayQueuedActions(const TJson& actions) {
  if (!actions.is_array()) return 0;
  int delivered = 0;
  for (const TJson& action : actions) {
    if (!action.is_object() || Stopping()) continue;
    std::string method = AsciiUpper(Trim(BodyText(action, "method")));
    if (method.empty()) method = "POST";
    const std::string path = Trim(BodyText(action, "path"));
    if (!ReplayAllowed(method, path)) continue;
    std::string body = "{}";
    auto b = action.find("body");
    if (b != action.end() && b->is_object()) body = WriteJsonSpaced(*b);
    else if (b != action.end() && b->is_string()) body = b->get<std::string>();
    std::string response;
    int status = 0;
    if (HttpRequest(env_, method, LocalUrl(ServingPort(), path), body, "application/json", "application/json", {},
                    response, status, &Stopping()))
      ++delivered;
  }
  return delivered;
}

bool TTovaniManager::FetchLocalState(const std::string& token, std::string& text) {
  int status = 0;
  // With Staff Access on, the state is read with the caller's own session.
  std::string target = "/api/state";
  if (!token.empty()) target += "?_tvn_tok=" + token;
  return HttpRequest(env_, "GET", LocalUrl(ServingPort(), target), "", "application/json", "application/json", {},
                     text, status, &Stopping()) &&
         status == 200 && !text.empty();
}

std::string TTovaniManager::ExportSyncState(const std::string& token) {
  TJson doc = ExportHead(*this, env_);
  std::string text;
  if (FetchLocalState(token, text))
    if (std::optional<TJson> state = ParsedState(text)) doc["state"] = std::move(*state);
  return WriteJsonSpaced(doc);
}

std::string TTovaniManager::ImportSyncActions(const TJson& body, const std::string& token) {
  TJson doc = TJson::object();
  doc["ok"] = true;
  auto actions = body.find("actions");
  doc["appliedCount"] = actions != body.end() ? ReplayQueuedActions(*actions) : 0;
  std::string text;
  if (FetchLocalState(token, text))
    if (std::optional<TJson> state = ParsedState(text)) doc["state"] = std::move(*state);
  return WriteJsonSpaced(doc);
}

std::pair<std::string, int> TTovaniManager::CloudSyncNow(const std::string& passkey_arg,
                                                         const std::string& room_arg, const std::string& token) {
  try {
    const TJson settings = LoadIntegrations();
    const std::string room =
        AsciiUpper(Trim(Trim(room_arg).empty() ? SettingText(settings, "syncRoomCode") : room_arg));
    const std::string passkey = Trim(Trim(passkey_arg).empty() ? SettingText(settings, "syncPasskey") : passkey_arg);
    if (room.size() < 4 || passkey.size() < 4) return {kTooShort, 422};

    std::string state_text;
    if (!FetchLocalState(token, state_text)) return {kNoLocalState, 500};
    auto push_body = [&](bool consume, const std::string& text) {
      TJson push = TJson::object();
      push["room_code"] = room;
      push["passkey"] = passkey;
      push["machine_id"] = machine_id_;
      push["consume_queue"] = consume;
      std::optional<TJson> parsed = ParsedState(text);
      push["state"] = parsed ? std::move(*parsed) : TJson(text);
      return push;
    };
    TVendorClient vendor(env_, app_slug_, &Stopping());
    const TVendorReply reply = vendor.CloudSyncPush(push_body(true, state_text));
    if (!reply.ok) return {kNoConnection, 502};
    if (!reply.json.is_object()) return {kNotCompleted, 502};
    auto ok = reply.json.find("ok");
    if (ok == reply.json.end() || !ok->is_boolean() || !ok->get<bool>())
      return {WriteJsonSpaced(reply.json), reply.status >= 400 ? reply.status : 422};

    int applied = 0;
    auto queued = reply.json.find("queued_actions");
    if (queued != reply.json.end() && queued->is_array() && !queued->empty()) {
      applied = ReplayQueuedActions(*queued);
      if (applied > 0 && FetchLocalState(token, state_text)) vendor.CloudSyncPush(push_body(false, state_text));
    }
    const std::string now = LocalStamp(env_.Now());
    UpdateJsonFile(lock_, DataFilePath(Paths(), kIntegrationsFile), DefaultIntegrations(), [&](TJson& stored) {
      stored["syncRoomCode"] = room;
      if (!Trim(passkey_arg).empty()) stored["syncPasskey"] = passkey;
      stored["lastCloudSyncAt"] = now;
    });
    return {"{\"ok\":true,\"roomCode\":\"" + JsonEscape(room) + "\",\"appliedMobileActions\":" +
                std::to_string(applied) + ",\"syncedAt\":\"" + now.substr(11) +
                "\",\"message\":\"Cloud Sync completed (" + std::to_string(applied) + " mobile action(s) merged).\"}",
            200};
  } catch (const std::exception&) {
    return {kNotCompleted, 502};
  }
}

void TTovaniManager::RouteSyncExport(TSuiteCall& call) { SendJson(call.res, ExportSyncState(GateToken(call.req)), 200); }

void TTovaniManager::RouteSyncImport(TSuiteCall& call) {
  SendJson(call.res, ImportSyncActions(call.body, GateToken(call.req)), 200);
}

void TTovaniManager::RouteSyncCloudNow(TSuiteCall& call) {
  auto [body, status] =
      CloudSyncNow(BodyText(call.body, "syncPasskey"), BodyText(call.body, "syncRoomCode"), GateToken(call.req));
  SendJson(call.res, std::move(body), status);
}

}  // namespace tovani
