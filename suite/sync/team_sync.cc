// Team sync: the state exported to other devices, and their queued actions
// replayed through this engine's own API as if made here. Queued actions
// come from other devices and from the vendor service, so only the depot's
// business writes and the customers directory are ever replayed: nothing
// that changes settings, access, backups, gateways or ends the engine.
// They carry the replay service identity, so they pass the access gate
// with Staff Access on; an action counts as applied only when the engine
// answered it with 2xx, and every other one goes back to its sender with
// its error, to stay queued there.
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
#include "suite/sync/replay_identity.h"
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
// The errors a queued action that did not land is kept with.
constexpr const char* kNotReplayed = "This engine does not replay this action.";
constexpr const char* kNoAnswer = "The engine did not answer this action. It is tried again at the next sync.";

// True when the service's reply is an object whose "ok" is true.
bool SaysOk(const TJson& reply) {
  if (!reply.is_object()) return false;
  auto ok = reply.find("ok");
  return ok != reply.end() && ok->is_boolean() && ok->get<bool>();
}

// Why the engine refused a replayed action: its answer's error text, or
// the status.
std::string RefusalText(int status, const std::string& response) {
  try {
    const TJson answer = TJson::parse(response);
    if (answer.is_object()) {
      const std::string error = Trim(BodyText(answer, "error"));
      if (!error.empty()) return error;
    }
  } catch (const std::exception&) {
  }
  return "The engine answered with status " + std::to_string(status) + ".";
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

TReplayOutcome TTovaniManager::ReplayQueuedActions(const TJson& actions) {
  TReplayOutcome outcome;
  if (!actions.is_array()) return outcome;
  const std::vector<std::string> identity = {std::string(kReplayHeader) + ": " + replay_identity_.Token()};
  for (const TJson& action : actions) {
    if (!action.is_object()) continue;
    std::string method = AsciiUpper(Trim(BodyText(action, "method")));
    if (method.empty()) method = "POST";
    const std::string path = Trim(BodyText(action, "path"));
    std::string error;
    if (!ReplayAllowed(method, path)) {
      error = kNotReplayed;
    } else if (Stopping()) {
      error = kNoAnswer;
    } else {
      std::string body = "{}";
      auto b = action.find("body");
      if (b != action.end() && b->is_object()) body = WriteJsonSpaced(*b);
      else if (b != action.end() && b->is_string()) body = b->get<std::string>();
      std::string response;
      int status = 0;
      if (!HttpRequest(env_, method, LocalUrl(ServingPort(), path), body, "application/json", "application/json",
                       identity, response, status, &Stopping()))
        error = kNoAnswer;
      else if (status < 200 || status > 299)
        error = RefusalText(status, response);
    }
    if (error.empty()) {
      ++outcome.applied;
      continue;
    }
    TJson failed = action;
    failed["error"] = error;
    outcome.failed.push_back(std::move(failed));
  }
  return outcome;
}

bool TTovaniManager::FetchLocalState(const std::string& token, std::string& text) {
  int status = 0;
  // With Staff Access on, the state is read with the caller's own session;
  // the background sync, which has none, reads it as the replay identity.
  std::vector<std::string> headers;
  if (!token.empty())
    headers.push_back(std::string(kSessionHeader) + ": " + token);
  else
    headers.push_back(std::string(kReplayHeader) + ": " + replay_identity_.Token());
  return HttpRequest(env_, "GET", LocalUrl(ServingPort(), "/api/state"), "", "application/json", "application/json",
                     headers, text, status, &Stopping()) &&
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
  TReplayOutcome replay = actions != body.end() ? ReplayQueuedActions(*actions) : TReplayOutcome{};
  doc["appliedCount"] = replay.applied;
  // The sending device keeps these queued, with their error.
  doc["failedActions"] = std::move(replay.failed);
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
    if (!SaysOk(reply.json))
      return {WriteJsonSpaced(reply.json), reply.status >= 400 ? reply.status : 422};

    // The service hands over its whole queue at once; the actions that did
    // not land go back to it with their error in the second push's
    // queued_actions, so they stay queued there.
    TReplayOutcome replay;
    bool returned = true;
    auto queued = reply.json.find("queued_actions");
    if (queued != reply.json.end() && queued->is_array() && !queued->empty()) {
      replay = ReplayQueuedActions(*queued);
      std::string after;
      const bool fresh = replay.applied > 0 && FetchLocalState(token, after);
      if (fresh || !replay.failed.empty()) {
        TJson second = push_body(false, fresh ? after : state_text);
        const bool give_back = !replay.failed.empty();
        if (give_back) second["queued_actions"] = replay.failed;
        const TVendorReply again = vendor.CloudSyncPush(second);
        if (give_back) returned = SaysOk(again.json);
      }
    }
    const std::string now = LocalStamp(env_.Now());
    UpdateJsonFile(lock_, DataFilePath(Paths(), kIntegrationsFile), DefaultIntegrations(), [&](TJson& stored) {
      stored["syncRoomCode"] = room;
      if (!Trim(passkey_arg).empty()) stored["syncPasskey"] = passkey;
      stored["lastCloudSyncAt"] = now;
    });
    const size_t failed = replay.failed.size();
    std::string message = "Cloud Sync completed (" + std::to_string(replay.applied) + " mobile action(s) merged";
    if (failed > 0)
      message += returned ? ", " + std::to_string(failed) + " left queued with their error"
                          : ", " + std::to_string(failed) + " failed and could not be put back in the cloud queue";
    message += ").";
    return {"{\"ok\":true,\"roomCode\":\"" + JsonEscape(room) + "\",\"appliedMobileActions\":" +
                std::to_string(replay.applied) + ",\"failedMobileActions\":" + std::to_string(failed) +
                ",\"syncedAt\":\"" + now.substr(11) + "\",\"message\":\"" + JsonEscape(message) + "\"}",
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
