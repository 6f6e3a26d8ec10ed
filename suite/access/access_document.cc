/*
 * Builds, reads and checks the staff access JSON document without keeping any state. The lenient
 * Doc readers underlie every other function, so a malformed member falls back to its default
 * instead of throwing. FreshAccessDocument turns the preset role table into JSON. ComputePinHash
 * binds each PIN to its application and account. FindStaffUser and FindRole feed HasPermission,
 * AppendAuditEntry keeps a capped log with the newest entry first, and PublicUser and
 * AccessConfigDocument strip the PIN data before anything leaves the engine.
 */
#include "suite/access/access_document.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "base/digest.h"
#include "base/text.h"
#include "suite/data_files.h"

namespace tovani {

// There are nine names. Their order indexes TPresetRole::actions and ActionObject, so adding a
// name means changing every 9 in this file.
const char* const kActionNames[9] = {"canCreate", "canEdit",           "canDelete",         "canExport",
                                     "canPrint",  "canViewFinancials", "canManageSettings", "canManageUsers",
                                     "canApproveCorrections"};

namespace {

// Fixed for every installation: stored hashes depend on it, so changing it
// would lock every member of staff out.
constexpr std::string_view kPinLabel = "TVN-PIN-v1::";
// The build fails if the label's length changes; a change of content with the same length is not
// caught.
static_assert(kPinLabel.size() == 12);

// One preset row: `views` becomes allowedViews, `suite_tabs` becomes allowedSuiteTabs, and
// `full_access` becomes fullAccess.
struct TPresetRole {
  const char* id;
  const char* name;
  const char* description;
  bool full_access;
  std::initializer_list<const char*> views;
  std::initializer_list<const char*> suite_tabs;
  bool actions[9];  // in kActionNames order
};

// The interface expands the "__preset_…__" markers and "0" into its own
// screen sets; the engine stores them as they are.
const TPresetRole kPresetRoles[] = {
    {"admin",
     "Owner / Administrator",
     "Full unrestricted access to every screen, financial report, user management, backups & settings.",
     true,
     {"*"},
     {"*"},
     {true, true, true, true, true, true, true, true, true}},
    {"manager",
     "Branch / Shift Manager",
     "Operational oversight, daily reports, stock & staff workflows; cannot delete backups or manage admin "
     "accounts.",
     false,
     {"*"},
     {"customers", "hardware", "backups", "updates", "support", "about"},
     {true, true, false, true, true, true, false, false, true}},
    {"cashier",
     "Cashier / Front Desk",
     "Counter operations, sales, collections, check-ins & receipts. Hides financial reports, payouts & settings.",
     false,
     {"__preset_frontdesk__"},
     {"customers", "hardware"},
     {true, false, false, false, true, false, false, false, false}},
    {"accountant",
     "Accountant / Auditor",
     "Financial oversight, reconciliation, reports & exports. Cannot alter system settings or delete records.",
     false,
     {"__preset_finance__"},
     {"customers", "backups", "about"},
     {false, false, false, true, true, true, false, false, false}},
    {"viewer",
     "Read-Only Viewer",
     "Inspect assigned screens only. All create, edit, delete, refund & settings actions are blocked.",
     false,
     {"0"},
     {},
     {false, false, false, false, true, false, false, false, false}},
};

TJson TextArray(std::initializer_list<const char*> items) {
  TJson out = TJson::array();
  for (const char* item : items) out.push_back(item);
  return out;
}

// {true, false, …} becomes {"canCreate": true, "canEdit": false, …}, keyed by kActionNames.
TJson ActionObject(const bool (&flags)[9]) {
  TJson out = TJson::object();
  for (int i = 0; i < 9; ++i) out[kActionNames[i]] = flags[i];
  return out;
}

// The size check comes first, so texts of different lengths are never lowered.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

// The first object element of `array_name` whose text member (one of
// `fields`, tried in turn) matches the trimmed key.
const TJson* FindByKey(const TJson& doc, const char* array_name, std::string_view key,
                       std::initializer_list<const char*> fields) {
  // Only the key is trimmed, not the stored values: the key " bob " matches "bob", but a stored "
  // bob" does not match "bob".
  const std::string wanted = Trim(key);
  if (wanted.empty()) return nullptr;
  for (const TJson& item : DocArray(doc, array_name)) {
    if (!item.is_object()) continue;
    // Both fields are tried on each item before moving to the next. With [{id:"a",
    // username:"bob"}, {id:"bob"}], the key "bob" returns the first item.
    for (const char* field : fields)
      if (SameIgnoringCase(DocText(item, field), wanted)) return &item;
  }
  return nullptr;
}

}  // namespace

const TJson* DocMember(const TJson& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

const TJson& DocArray(const TJson& obj, const char* name) {
  // The empty array lives for the whole program, so the returned reference stays valid for any
  // caller holding it.
  static const TJson kEmpty = TJson::array();
  const TJson* v = DocMember(obj, name);
  return v && v->is_array() ? *v : kEmpty;
}

bool DocBool(const TJson& obj, const char* name, bool def) {
  const TJson* v = DocMember(obj, name);
  // Only a JSON boolean counts; 1 or "true" reads as `def`.
  return v && v->is_boolean() ? v->get<bool>() : def;
}

std::string DocText(const TJson& obj, const char* name) {
  const TJson* v = DocMember(obj, name);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

int64_t DocInteger(const TJson& obj, const char* name) {
  const TJson* v = DocMember(obj, name);
  if (!v) return 0;
  // Unsigned values above INT64_MAX clamp to INT64_MAX; floating-point values such as 2.5, and
  // every other type, read as 0.
  if (v->is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX));
  return v->is_number_integer() ? v->get<int64_t>() : 0;
}

// A missing or non-boolean `active` counts as active.
bool IsActive(const TJson& user) { return DocBool(user, "active", true); }

TJson FreshAccessDocument(const std::string& stamp) {
  TJson doc = TJson::object();
  // Staff Access starts off, so a new installation opens without a sign-in.
  doc["enabled"] = false;
  doc["requireLoginOnStart"] = false;
  doc["autoLockMinutes"] = 0;
  TJson roles = TJson::array();
  for (const TPresetRole& preset : kPresetRoles) {
    TJson role = TJson::object();
    role["id"] = preset.id;
    role["name"] = preset.name;
    role["description"] = preset.description;
    role["isSystem"] = true;
    role["fullAccess"] = preset.full_access;
    role["allowedViews"] = TextArray(preset.views);
    role["allowedSuiteTabs"] = TextArray(preset.suite_tabs);
    role["actions"] = ActionObject(preset.actions);
    roles.push_back(std::move(role));
  }
  doc["roles"] = std::move(roles);
  TJson owner = TJson::object();
  // The owner account is tied to the role id "admin", which HasPermission grants every action by
  // name alone.
  owner["id"] = kOwnerAccountId;
  owner["name"] = "Admin / Owner";
  owner["username"] = "admin";
  owner["roleId"] = kOwnerRoleId;
  // An empty hash means no PIN, matching what ComputePinHash returns for a blank PIN.
  owner["pinHash"] = "";
  owner["active"] = true;
  owner["useCustomPermissions"] = false;
  owner["allowedViews"] = TextArray({"*"});
  owner["allowedSuiteTabs"] = TextArray({"*"});
  // These flags are read only once useCustomPermissions turns true.
  owner["actions"] = ActionObject({true, true, true, true, true, true, true, true, true});
  owner["createdAt"] = stamp;
  doc["users"] = TJson::array({std::move(owner)});
  doc["auditLog"] = TJson::array();
  return doc;
}

std::string ComputePinHash(std::string_view app_slug, std::string_view user_id, std::string_view pin) {
  const std::string clean_pin = Trim(pin);
  // A blank PIN yields "" rather than a hash of the label, so an account without a PIN stores ""
  // and PublicUser reports hasPin false.
  if (clean_pin.empty()) return "";
  // With slug "x", user " u1 " and PIN "1234", the hashed text is "TVN-PIN-v1::x|u1|1234". The
  // slug is used untrimmed.
  std::string text(kPinLabel);
  text += app_slug;
  text += "|";
  text += Trim(user_id);
  text += "|";
  text += clean_pin;
  return Sha256Hex(text);
}

const TJson* FindStaffUser(const TJson& doc, std::string_view key) {
  return FindByKey(doc, "users", key, {"id", "username"});
}

const TJson* FindRole(const TJson& doc, std::string_view role_id) { return FindByKey(doc, "roles", role_id, {"id"}); }

bool HasPermission(const TJson* doc, const TJson* user, std::string_view action) {
  // A suspended account is refused before any role lookup, the owner included.
  if (!doc || !user || !IsActive(*user)) return false;
  const std::string role_id = DocText(*user, "roleId");
  const TJson* role = FindRole(*doc, role_id);
  // The role is found by the account's roleId; when no role matches, the check falls through to
  // the rules below.
  if (role && DocBool(*role, "fullAccess")) return true;
  // The owner keeps every right even when the role was edited away, so a
  // bad save cannot lock the depot out of its own settings.
  if (SameIgnoringCase(role_id, kOwnerRoleId)) return true;
  // The copy gives DocBool a NUL-terminated key, which a string_view need not have.
  const std::string name(action);
  if (DocBool(*user, "useCustomPermissions")) {
    const TJson* own = DocMember(*user, "actions");
    // With custom permissions on and an actions object present, the account's own flags decide,
    // and a missing flag means false; without an object, the role's flags apply instead.
    if (own && own->is_object()) return DocBool(*own, name.c_str());
  }
  const TJson* flags = role ? DocMember(*role, "actions") : nullptr;
  return flags && flags->is_object() && DocBool(*flags, name.c_str());
}

void AppendAuditEntry(TJson& doc, const std::string& stamp, std::string_view actor, const std::string& event) {
  // A blank actor, or one of spaces only, becomes "System".
  std::string who = Trim(actor);
  TJson entry = TJson::object();
  entry["ts"] = stamp;
  entry["actor"] = who.empty() ? "System" : who;
  entry["event"] = event;
  // A missing or non-array log is replaced with an empty array, so the entry can always be added.
  if (!doc.contains("auditLog") || !doc["auditLog"].is_array()) doc["auditLog"] = TJson::array();
  // The new entry goes to the head, and the log is bounded by kAuditLogCap (100).
  PrependCapped(doc["auditLog"], std::move(entry), kAuditLogCap);
}

int32_t LinkedRider(const TJson& user) {
  const TJson* v = DocMember(user, "riderId");
  // Only a JSON integer qualifies: "3" and 3.5 give 0. So do 0, -5 and 3000000000 through the
  // range check below.
  if (!v || !v->is_number_integer()) return 0;
  const int64_t id = DocInteger(user, "riderId");
  return id >= 1 && id <= INT32_MAX ? static_cast<int32_t>(id) : 0;
}

TJson PublicUser(const TJson& user) {
  TJson copy = user;
  // A hash of spaces only counts as no PIN.
  const bool has_pin = !Trim(DocText(user, "pinHash")).empty();
  copy.erase("pinHash");
  // A plain `pin` member is removed as well; hasPin then replaces any stored value of that name.
  copy.erase("pin");
  copy["hasPin"] = has_pin;
  return copy;
}

TJson AccessConfigDocument(const TJson& doc, const TJson* current, const std::string& token) {
  TJson out = TJson::object();
  out["ok"] = true;
  // Missing members read as false or 0, so these keys are always present with plain types.
  out["enabled"] = DocBool(doc, "enabled");
  out["requireLoginOnStart"] = DocBool(doc, "requireLoginOnStart");
  out["autoLockMinutes"] = DocInteger(doc, "autoLockMinutes");
  // Roles are copied whole, non-object elements included; users are filtered to objects below.
  out["roles"] = DocArray(doc, "roles");
  TJson users = TJson::array();
  for (const TJson& user : DocArray(doc, "users"))
    if (user.is_object()) users.push_back(PublicUser(user));
  out["users"] = std::move(users);
  out["currentUser"] = current ? PublicUser(*current) : TJson(nullptr);
  // The log is for those who manage staff; the lock screen needs only the
  // names above.
  const bool sees_log = !DocBool(doc, "enabled") || (current && HasPermission(&doc, current, "canManageUsers"));
  // A suspended current user sees no log while Staff Access is on, because HasPermission refuses
  // them.
  out["auditLog"] = sees_log ? DocArray(doc, "auditLog") : TJson::array();
  const std::string clean_token = Trim(token);
  // A blank token is left out rather than sent as "".
  if (!clean_token.empty()) out["token"] = clean_token;
  return out;
}

}  // namespace tovani
