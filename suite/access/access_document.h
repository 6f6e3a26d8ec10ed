// The access document (data file "tovani_rbac.json"): the Staff Access
// switches, the roles, the staff accounts and the audit log, and the pure
// operations on it. Every reader here follows one rule: a member that is
// missing or holds another JSON type reads as its default (false, "", 0;
// `active` true), and elements of `roles`, `users` and `auditLog` that are
// not objects are skipped.
//
// The functions take the document as a JSON object and keep no state; the
// manager's operations (load, save, sessions, the clock, the app slug) are
// in access_store.cc and sessions.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tovani {

constexpr const char* kAccessFileName = "tovani_rbac.json";
constexpr const char* kOwnerAccountId = "usr-admin";
constexpr const char* kOwnerRoleId = "admin";
constexpr size_t kAuditLogCap = 100;

// The eight action flags of a role or an account, in their stored order.
extern const char* const kActionNames[9];

// Reading rules. `obj` may be any JSON value; only an object has members.
bool DocBool(const TJson& obj, const char* name, bool def = false);
std::string DocText(const TJson& obj, const char* name);
int64_t DocInteger(const TJson& obj, const char* name);
// The member, or nullptr when it is missing or `obj` is not an object.
const TJson* DocMember(const TJson& obj, const char* name);
// The member when it is an array, else an empty array.
const TJson& DocArray(const TJson& obj, const char* name);
// The account's `active` (true unless it holds false).
bool IsActive(const TJson& user);

// A fresh document: Staff Access off, the five preset roles, the owner
// account "usr-admin" without a PIN created at `stamp`, no audit entries.
TJson FreshAccessDocument(const std::string& stamp);

// SHA-256 (lower-case hex) of the fixed PIN label, the app slug, "|", the
// trimmed user id, "|" and the trimmed PIN; "" when the PIN is blank (an
// account without a PIN). Bound to the account and the application, so a
// hash copied to another account or application does not verify.
std::string ComputePinHash(std::string_view app_slug, std::string_view user_id, std::string_view pin);

// The first account whose `id`, else whose `username`, equals the trimmed
// key without regard to ASCII case; nullptr for a blank key or none. The
// result points into `doc`.
const TJson* FindStaffUser(const TJson& doc, std::string_view key);
// The first role whose `id` equals `role_id` the same way, or nullptr.
const TJson* FindRole(const TJson& doc, std::string_view role_id);

// Whether `user` may take `action` (one of kActionNames): never for a
// missing or suspended account; always for a role with `fullAccess` or a
// `roleId` of "admin"; else the account's own flags when it uses custom
// permissions, else its role's flags; false when neither exists.
bool HasPermission(const TJson* doc, const TJson* user, std::string_view action);

// Puts {ts, actor, event} at the head of `auditLog` (created when it is
// not an array) and keeps the 100 newest. A blank actor becomes "System".
void AppendAuditEntry(TJson& doc, const std::string& stamp, std::string_view actor, const std::string& event);

// The rider whose phone an account is: its `riderId` when that is a whole
// number from 1 to 2147483647, else 0 (linked to none).
int32_t LinkedRider(const TJson& user);

// A copy of an account fit to leave the engine: `pinHash` and `pin`
// removed, `hasPin` telling whether a PIN is set.
TJson PublicUser(const TJson& user);

// The configuration document the interface reads: ok, enabled,
// requireLoginOnStart, autoLockMinutes, roles, users (public copies),
// currentUser (public copy of `current`, or null), auditLog, and `token`
// when not blank. No PIN hash is in it.
TJson AccessConfigDocument(const TJson& doc, const TJson* current, const std::string& token);

}  // namespace tovani
