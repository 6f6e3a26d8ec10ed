// The five staff-access routes: the configuration document, sign-in,
// sign-out, saving users, roles and switches, and audit events from the
// interface. Each holds the manager lock for one whole load-decide-save.
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "base/digest.h"
#include "base/text.h"
#include "http/responses.h"
#include "suite/access/access_document.h"
#include "suite/access/access_gate.h"
#include "suite/access/sessions.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr const char* kOk = "{\"ok\":true}";
constexpr const char* kUserNotFound = "{\"ok\":false,\"error\":\"User account not found.\"}";
constexpr const char* kSuspended =
    "{\"ok\":false,\"error\":\"This staff account is currently suspended. Contact your administrator.\"}";
constexpr const char* kIncorrectPin = "{\"ok\":false,\"error\":\"Incorrect PIN. Please try again.\"}";
constexpr const char* kSaveDenied =
    "{\"ok\":false,\"rbacDenied\":true,\"error\":\"Administrator permission or Admin PIN is required to update "
    "users and roles.\"}";
constexpr const char* kNoActiveOwner =
    "{\"ok\":false,\"error\":\"At least one active Owner / Administrator account must remain enabled.\"}";
constexpr const char* kOwnerPinFirst =
    "{\"ok\":false,\"error\":\"Set a 4-8 digit PIN on your Owner / Administrator account before turning on Staff "
    "Access.\"}";
constexpr const char* kDefaultSaveNote = "Updated staff users, roles & screen permissions";

// The refusal while an account's PIN checks are locked.
TAccessAnswer LockedAnswer(std::time_t seconds_left) {
  TJson body = TJson::object();
  body["ok"] = false;
  body["error"] = TPinAttempts::LockedMessage(seconds_left);
  body["locked"] = true;
  body["retryAfterMinutes"] = TPinAttempts::MinutesLeft(seconds_left);
  return {WriteJsonCompact(body), 429, static_cast<int>(seconds_left)};
}

// The name written to the audit log for an account, or `fallback`.
std::string ActorName(const TJson& user, const std::string& fallback) {
  std::string name = Trim(DocText(user, "name"));
  return name.empty() ? fallback : name;
}

}  // namespace

std::string TTovaniManager::GetAccessConfig(const THttpRequest& req) {
  std::string token = GateToken(req);
  if (token.empty()) token = RawQueryParam(req.query, "token");
  std::lock_guard<std::mutex> lock(lock_);
  return BuildAccessConfig(LoadAccessDocument(), token);
}

TAccessAnswer TTovaniManager::SignIn(const TJson& body, const std::string& address) {
  std::string key = Trim(BodyText(body, "userId"));
  if (key.empty()) key = Trim(BodyText(body, "username"));
  const std::string pin = Trim(BodyText(body, "pin"));
  std::lock_guard<std::mutex> lock(lock_);
  TJson doc = LoadAccessDocument();
  const TJson* found = FindStaffUser(doc, key);
  if (!found) return {kUserNotFound, 404};
  if (!IsActive(*found)) return {kSuspended, 403};
  const TJson user = *found;  // the audit entries below change the document
  const std::string id = DocText(user, "id");
  const std::string actor = ActorName(user, key);
  const std::string stored_hash = Trim(DocText(user, "pinHash"));
  // An account without a PIN signs in with any PIN.
  if (!stored_hash.empty()) {
    const std::time_t now = env_.Now();
    // While locked the PIN is not even compared, so guessing goes no
    // further, and nothing is written: a flood of refusals costs no disk.
    if (std::time_t left = pin_attempts_.LockedFor(id, address, now)) return LockedAnswer(left);
    if (!DigestEquals(HashPin(id, pin), stored_hash)) {
      pin_attempts_.RecordFailure(id, address, now);
      AddAuditEntry(doc, actor, "Failed PIN sign-in attempt blocked");
      SaveAccessDocument(doc);
      return {kIncorrectPin, 401};
    }
    pin_attempts_.Reset(id, address);
  }
  const std::string role = DocText(user, "roleId");
  AddAuditEntry(doc, actor, "Signed in (" + (role.empty() ? std::string("staff") : role) + ")");
  SaveAccessDocument(doc);
  const std::string token = NewSessionToken(user);
  TJson answer = TJson::object();
  answer["ok"] = true;
  answer["token"] = token;
  answer["user"] = PublicUser(user);
  answer["config"] = AccessConfigFor(doc, token);
  return {WriteJsonSpaced(answer), 200};
}

std::string TTovaniManager::SignOut(const TJson& body) {
  const std::string token = Trim(BodyText(body, "token"));
  std::lock_guard<std::mutex> lock(lock_);
  TJson doc = LoadAccessDocument();
  if (const TJson* user = UserFromToken(doc, token)) {
    AddAuditEntry(doc, ActorName(*user, "Staff"), "Signed out / locked workstation");
    SaveAccessDocument(doc);
  }
  sessions_.Close(token);
  return kOk;
}

std::optional<TAccessAnswer> TTovaniManager::AuthoriseAccessSave(TJson& stored, const std::string& token,
                                                                 const std::string& admin_pin, const std::string& address,
                                                                 std::optional<TJson>& authoriser) {
  const TJson* token_user = UserFromToken(stored, token);
  if (!DocBool(stored, "enabled")) {
    if (token_user) authoriser = *token_user;
    return std::nullopt;
  }
  if (token_user && HasPermission(&stored, token_user, "canManageUsers")) {
    authoriser = *token_user;
    return std::nullopt;
  }
  if (admin_pin.empty()) return TAccessAnswer{kSaveDenied, 403};
  // The Admin PIN is a guess at every account that could authorise, so a
  // wrong one counts against each of them; locked accounts are not tried.
  const std::time_t now = env_.Now();
  std::vector<std::string> tried;
  const TJson* locked = nullptr;
  std::time_t locked_left = 0;
  for (const TJson& user : DocArray(stored, "users")) {
    if (!user.is_object() || !HasPermission(&stored, &user, "canManageUsers")) continue;
    const std::string hash = Trim(DocText(user, "pinHash"));
    if (hash.empty()) continue;
    const std::string id = DocText(user, "id");
    if (std::time_t left = pin_attempts_.LockedFor(id, address, now)) {
      if (!locked || left < locked_left) locked = &user, locked_left = left;
      continue;
    }
    if (DigestEquals(HashPin(id, admin_pin), hash)) {
      pin_attempts_.Reset(id, address);
      authoriser = user;
      return std::nullopt;
    }
    tried.push_back(id);
  }
  for (const std::string& id : tried) pin_attempts_.RecordFailure(id, address, now);
  if (!tried.empty() || !locked) return TAccessAnswer{kSaveDenied, 403};
  return LockedAnswer(locked_left);
}

namespace {

// The users of a save, with the two owner rules' facts.
struct TSavedUsers {
  TJson users = TJson::array();
  std::vector<std::string> new_pins;  // accounts whose PIN this save sets
  bool active_owner = false;
  bool owner_has_pin = false;
  std::string error;  // why the list cannot be saved; "" when it can
};

// Keeps a rider link that names a rider; none (missing, null or 0) leaves
// no member, so an account without a link is stored as it always was.
// False for a link that names nothing.
bool CleanRiderLink(TJson& account) {
  const TJson* link = DocMember(account, "riderId");
  if (!link) return true;
  if (link->is_null() || (link->is_number_integer() && DocInteger(account, "riderId") == 0)) {
    account.erase("riderId");
    return true;
  }
  return LinkedRider(account) != 0;
}

// Copies the sent accounts (non-objects dropped): a missing id is made up
// from `tick` and the position; a sent PIN becomes its hash and is never
// stored; without one the stored hash is kept.
template <class HashFn>
TSavedUsers SavedUsers(const TJson& source, const TJson& stored, int64_t tick, HashFn&& hash_pin) {
  TSavedUsers out;
  for (size_t i = 0; i < source.size(); ++i) {
    if (!source[i].is_object()) continue;
    TJson copy = source[i];
    std::string id = Trim(DocText(copy, "id"));
    if (id.empty()) {
      id = "usr-" + std::to_string(tick) + "-" + std::to_string(i);
      copy["id"] = id;
    }
    const std::string pin = Trim(DocText(copy, "pin"));
    copy.erase("pin");
    copy.erase("hasPin");
    if (!CleanRiderLink(copy) && out.error.empty()) {
      const std::string who = Trim(DocText(copy, "name"));
      out.error = "The rider linked to " + (who.empty() ? id : who) +
                  " is not one of the riders. Choose a rider from the list, or none.";
    }
    if (!pin.empty()) {
      copy["pinHash"] = hash_pin(id, pin);
      out.new_pins.push_back(id);
    } else if (Trim(DocText(copy, "pinHash")).empty()) {
      const TJson* previous = FindStaffUser(stored, id);
      copy["pinHash"] = previous ? Trim(DocText(*previous, "pinHash")) : std::string();
    }
    if (IsActive(copy) && AsciiLower(DocText(copy, "roleId")) == kOwnerRoleId) {
      out.active_owner = true;
      if (!Trim(DocText(copy, "pinHash")).empty()) out.owner_has_pin = true;
    }
    out.users.push_back(std::move(copy));
  }
  return out;
}

// The body's member when it is of the wanted kind, else `fallback`.
template <class IsKind>
TJson BodyOr(const TJson& body, const char* name, IsKind&& is_kind, TJson fallback) {
  const TJson* v = DocMember(body, name);
  return v && is_kind(*v) ? *v : std::move(fallback);
}

}  // namespace

TAccessAnswer TTovaniManager::SaveAccessSettings(const TJson& body, const std::string& address) {
  std::string token = Trim(BodyText(body, "token"));
  const std::string admin_pin = Trim(BodyText(body, "adminPin"));
  std::lock_guard<std::mutex> lock(lock_);
  TJson stored = LoadAccessDocument();
  std::optional<TJson> authoriser;
  if (std::optional<TAccessAnswer> refusal = AuthoriseAccessSave(stored, token, admin_pin, address, authoriser)) return *refusal;

  auto is_bool = [](const TJson& v) { return v.is_boolean(); };
  auto is_array = [](const TJson& v) { return v.is_array(); };
  TJson next = TJson::object();
  next["enabled"] = BodyOr(body, "enabled", is_bool, DocBool(stored, "enabled"));
  next["requireLoginOnStart"] = BodyOr(body, "requireLoginOnStart", is_bool, DocBool(stored, "requireLoginOnStart"));
  next["autoLockMinutes"] = BodyOr(
      body, "autoLockMinutes", [](const TJson& v) { return v.is_number_integer(); },
      DocInteger(stored, "autoLockMinutes"));
  next["roles"] = BodyOr(body, "roles", is_array, DocArray(stored, "roles"));
  TSavedUsers saved = SavedUsers(BodyOr(body, "users", is_array, DocArray(stored, "users")), stored, env_.MonotonicMs(),
                                 [this](const std::string& id, const std::string& pin) { return HashPin(id, pin); });
  if (!saved.error.empty()) return {JsonError(saved.error), 422};
  if (!saved.active_owner) return {kNoActiveOwner, 422};
  if (next["enabled"].get<bool>() && !saved.owner_has_pin) return {kOwnerPinFirst, 422};
  next["users"] = std::move(saved.users);
  next["auditLog"] = DocArray(stored, "auditLog");
  const TJson* note = DocMember(body, "auditNote");
  AddAuditEntry(next, authoriser ? ActorName(*authoriser, "Admin") : "Admin",
                note && note->is_string() ? Trim(note->get<std::string>()) : kDefaultSaveNote);
  SaveAccessDocument(next);
  // An administrator who sets a new PIN lets a locked-out member back in.
  for (const std::string& id : saved.new_pins) pin_attempts_.ResetAccount(id);

  // The owner who just turned Staff Access on stays signed in.
  if (token.empty()) {
    const TJson* account = authoriser ? &*authoriser : FindStaffUser(next, kOwnerAccountId);
    if (account) token = NewSessionToken(*account);
  }
  return {BuildAccessConfig(next, token), 200};
}

TAccessAnswer TTovaniManager::RecordAuditEvent(const TJson& body, const std::string& gate_token) {
  const std::string event = Trim(BodyText(body, "event"));
  std::lock_guard<std::mutex> lock(lock_);
  TJson doc = LoadAccessDocument();
  const std::string token = gate_token.empty() ? Trim(BodyText(body, "token")) : gate_token;
  const TJson* user = UserFromToken(doc, token);
  std::string actor;
  if (DocBool(doc, "enabled")) {
    // Only staff write the log, each under their own name: a page or a
    // device without a session could otherwise push the failed sign-ins out.
    if (!user) return {kSignInRequired.body, kSignInRequired.status};
    actor = ActorName(*user, "Staff");
  } else {
    actor = Trim(BodyText(body, "actor"));
    if (actor.empty() && user) actor = ActorName(*user, "Staff");
  }
  if (event.empty()) return {kOk, 200};
  AddAuditEntry(doc, actor, event);
  SaveAccessDocument(doc);
  return {kOk, 200};
}

void TTovaniManager::RouteRbacAuditHistory(TSuiteCall& call) {
  if (!audit_history_) return SendJson(call.res, JsonError("The audit history is not kept on this engine."), 404);
  // A missing parameter takes its default; one that is not a number in
  // range is refused rather than guessed at.
  const auto number = [&](const char* name, long long fallback, long long low, long long high, long long& out) {
    const std::string text = RawQueryParam(call.req.query, name);
    out = fallback;
    return text.empty() || (ParseInt(text, out) && out >= low && out <= high);
  };
  long long before = 0, limit = 0;
  if (!number("before", 0, 0, std::numeric_limits<long long>::max(), before) || !number("limit", 100, 1, 500, limit))
    return SendJson(call.res, JsonError("before must be a whole number of 0 or more, limit one from 1 to 500."), 400);
  TJson entries = TJson::array();
  for (const TAuditLine& line : audit_history_->Page(before, static_cast<int>(limit)))
    entries.push_back({{"id", line.id}, {"ts", line.ts}, {"actor", line.actor}, {"event", line.event}});
  TJson answer = {{"ok", true}, {"entries", std::move(entries)}};
  SendJson(call.res, WriteJsonCompact(answer), 200);
}

void TTovaniManager::RouteRbacConfig(TSuiteCall& call) { SendJson(call.res, GetAccessConfig(call.req), 200); }

void TTovaniManager::RouteRbacLogin(TSuiteCall& call) {
  TAccessAnswer answer = SignIn(call.body, call.req.client_address);
  SendJson(call.res, std::move(answer.body), answer.status);
  if (answer.retry_after_seconds > 0) call.res.SetHeader("Retry-After", std::to_string(answer.retry_after_seconds));
}

void TTovaniManager::RouteRbacLogout(TSuiteCall& call) { SendJson(call.res, SignOut(call.body), 200); }

void TTovaniManager::RouteRbacSave(TSuiteCall& call) {
  TAccessAnswer answer = SaveAccessSettings(call.body, call.req.client_address);
  SendJson(call.res, std::move(answer.body), answer.status);
  if (answer.retry_after_seconds > 0) call.res.SetHeader("Retry-After", std::to_string(answer.retry_after_seconds));
}

void TTovaniManager::RouteRbacAudit(TSuiteCall& call) {
  TAccessAnswer answer = RecordAuditEvent(call.body, GateToken(call.req));
  SendJson(call.res, std::move(answer.body), answer.status);
}

}  // namespace tovani
