// A whole engine on loopback with a staff roster: the owner and one account
// for each other preset role, each with its own PIN, set up through the
// save route as the interface does it. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/engine_fixture.h"

namespace tovani::testing {

struct TStaffMember {
  const char* id;
  const char* name;
  const char* username;
  const char* role;
  const char* pin;
};

// The roster every access test uses.
inline const std::vector<TStaffMember>& Roster() {
  static const std::vector<TStaffMember> kRoster = {
      {"usr-admin", "Admin / Owner", "admin", "admin", "1111"},
      {"usr-mgr", "Mary Manager", "mary", "manager", "2222"},
      {"usr-cash", "Carl Cashier", "carl", "cashier", "3333"},
      {"usr-acct", "Ann Accountant", "ann", "accountant", "4444"},
      {"usr-view", "Vic Viewer", "vic", "viewer", "5555"},
      {"usr-susp", "Sam Suspended", "sam", "cashier", "6666"},
  };
  return kRoster;
}

// The roster's accounts as the interface sends them; with PINs when asked.
inline TJson RosterAccounts(bool with_pins) {
  TJson users = TJson::array();
  for (const TStaffMember& m : Roster()) {
    TJson u = {{"id", m.id}, {"name", m.name}, {"username", m.username}, {"roleId", m.role}, {"active", true}};
    if (with_pins) u["pin"] = m.pin;
    users.push_back(std::move(u));
  }
  return users;
}

// Staff Access on with the roster on the engine at `port`, saved while it
// was off (so no authorisation is needed); answers the owner's new session
// token.
inline std::string TurnOnStaffAccess(int port) {
  THttpResult r = HttpCall(port, "POST", "/api/tovani/rbac/save",
                           TJson{{"enabled", true}, {"users", RosterAccounts(true)}}.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  return r.status == 200 ? TJson::parse(r.body).value("token", "") : "";
}

inline THttpResult SignInAt(int port, const std::string& key, const std::string& pin) {
  return HttpCall(port, "POST", "/api/tovani/rbac/login", TJson{{"username", key}, {"pin", pin}}.dump());
}
// A session token for the account, signed in with its PIN.
inline std::string SessionAt(int port, const std::string& key, const std::string& pin) {
  THttpResult r = SignInAt(port, key, pin);
  EXPECT_EQ(r.status, 200) << key << ": " << r.body;
  return r.status == 200 ? TJson::parse(r.body)["token"].get<std::string>() : "";
}

class TAccessTest : public TEngineServerTest {
 protected:
  void SetUp() override { StartServer(); }

  static TJson Json(const THttpResult& r) { return TJson::parse(r.body); }
  std::filesystem::path AccessFile() const { return AppPath() / "data" / "tovani_rbac.json"; }
  TJson StoredDocument() const { return TJson::parse(ReadFile(AccessFile())); }

  THttpResult Save(const TJson& body) { return Post("/api/tovani/rbac/save", body.dump()); }

  static TJson RosterUsers(bool with_pins) { return RosterAccounts(with_pins); }
  std::string TurnOnWithRoster() { return TurnOnStaffAccess(port_); }

  THttpResult SignIn(const std::string& key, const std::string& pin) { return SignInAt(port_, key, pin); }
  std::string TokenFor(const std::string& key, const std::string& pin) { return SessionAt(port_, key, pin); }

  // The newest audit entry's "actor|event".
  std::string NewestAudit(size_t index = 0) {
    const TJson log = StoredDocument()["auditLog"];
    if (log.size() <= index) return "";
    return log[index]["actor"].get<std::string>() + "|" + log[index]["event"].get<std::string>();
  }
};

// The gate's four refusals, as sent.
inline constexpr const char* kSignInRequired =
    R"({"ok":false,"rbacRequired":true,"error":"Please sign in with your staff account to perform this action."})";
inline constexpr const char* kExportDenied =
    R"({"ok":false,"rbacDenied":true,"error":"Your account does not have permission to export or download data."})";
inline constexpr const char* kReadOnly =
    R"({"ok":false,"rbacDenied":true,"error":"Your account has read-only access and cannot create or modify records."})";
inline constexpr const char* kRestricted =
    R"({"ok":false,"rbacDenied":true,"error":"This action is restricted by your administrator."})";

}  // namespace tovani::testing
