// A whole depot engine on loopback: a database in a temporary folder with a
// fixed clock, and the API server thread serving it on a free port. Tests
// create their data through the API itself and read it back the same way.
// Header-only: the test build compiles only *_test.cc files.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/engine_app.h"
#include "base/json.h"
#include "depot/gas_water_db.h"
#include "support/test_env.h"
#include "support/test_support.h"

namespace tovani::testing {

// Member names of a JSON object in document order.
inline std::vector<std::string> Keys(const TJson& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The raw token written after `"name" : ` in a spaced JSON text (first occurrence).
inline std::string RawValueOf(const std::string& raw, const std::string& name) {
  std::string marker = "\"" + name + "\" : ";
  size_t p = raw.find(marker);
  if (p == std::string::npos) return "<missing>";
  p += marker.size();
  size_t e = raw.find_first_of(",}]", p);
  std::string token = raw.substr(p, e - p);
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

// Money is written in the engine's exponent form (d.16 digits E sign 3 digits),
// counts as plain digits.
inline bool IsExponentForm(const std::string& token) {
  std::string t = !token.empty() && token[0] == '-' ? token.substr(1) : token;
  if (t.size() != 23 || t[1] != '.' || t[18] != 'E' || (t[19] != '+' && t[19] != '-')) return false;
  for (size_t i : {0u, 20u, 21u, 22u})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  for (size_t i = 2; i < 18; ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}
inline bool IsPlainInteger(const std::string& token) {
  std::string t = !token.empty() && token[0] == '-' ? token.substr(1) : token;
  if (t.empty()) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

constexpr const char* kCheckDetails = "Please check the entered details and try again.";
constexpr const char* kNotAvailable = "Requested action is not available.";

class TApiTest : public ::testing::Test {
 protected:
  // 7 March 2025 (a Friday), 14:05:09 local time.
  TApiTest()
      : today_(LocalTime(2025, 3, 7, 14, 5, 9)),
        now_(today_),
        env_(dir_.Path().string(), &now_),
        api_(env_, static_cast<uint16_t>(FreePort())),
        db_(api_.Database()) {}

  void SetUp() override {
    api_.Start();
    // The server moves up a port when its first choice was taken meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int port = api_.Port();
      if (api_.Serving() && HttpCall(port, "GET", "/api/state").status == 200) {
        port_ = port;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the API server did not answer";
  }

  THttpResult Get(const std::string& target) { return HttpCall(port_, "GET", target); }
  THttpResult Post(const std::string& target, const std::string& body) {
    return HttpCall(port_, "POST", target, body);
  }
  THttpResult Post(const std::string& target, const char* body) { return Post(target, std::string(body)); }
  THttpResult Post(const std::string& target, const TJson& body) { return Post(target, body.dump()); }

  static TJson Parse(const THttpResult& r) {
    try {
      return TJson::parse(r.body);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not JSON (" << e.what() << "): " << r.body;
      return TJson();
    }
  }

  // POSTs and expects a 200 JSON answer; returns it parsed.
  TJson PostOk(const std::string& target, const std::string& body) {
    THttpResult r = Post(target, body);
    EXPECT_EQ(r.status, 200) << target << " " << body << " -> " << r.body;
    return Parse(r);
  }
  TJson PostOk(const std::string& target, const char* body) { return PostOk(target, std::string(body)); }
  TJson PostOk(const std::string& target, const TJson& body) { return PostOk(target, body.dump()); }

  static std::string Header(const THttpResult& r, const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? "<none>" : it->second;
  }

  TJson State() {
    THttpResult r = Get("/api/state");
    EXPECT_EQ(r.status, 200) << r.body;
    return Parse(r);
  }

  // A catalogue row with plenty of stock unless the fields say otherwise.
  int AddCylinder(TJson fields) {
    TJson body = {{"sku", "KGAS-13"}, {"brand_name", "K-Gas 13kg"}, {"category", "LPG 13kg"},
                  {"refill_price", 1900},  {"outright_price", 6500},       {"deposit_value", 2500},
                  {"full_stock", 1000},    {"empty_stock", 0}};
    for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
    return PostOk("/api/cylinder", body).value("id", 0);
  }

  int AddRider(const std::string& name) {
    return PostOk("/api/rider", TJson{{"full_name", name}, {"phone", "0722000000"}}).value("id", 0);
  }

  // Turns Staff Access on with the owner "usr-admin" (PIN 1111), the
  // manager "usr-mgr" (2222) and the cashier "usr-cash" (3333) in their
  // preset roles; returns the owner's session token.
  std::string TurnOnStaffAccess() {
    TJson users = TJson::array();
    const char* const people[][4] = {{"usr-admin", "Admin / Owner", "admin", "1111"},
                                     {"usr-mgr", "Mary Manager", "manager", "2222"},
                                     {"usr-cash", "Carl Cashier", "cashier", "3333"}};
    for (const auto& p : people)
      users.push_back(
          TJson{{"id", p[0]}, {"name", p[1]}, {"username", p[0]}, {"roleId", p[2]}, {"active", true}, {"pin", p[3]}});
    return PostOk("/api/tovani/rbac/save", TJson{{"enabled", true}, {"users", users}}).value("token", "");
  }
  // A session token of the staff member `username`.
  std::string SignIn(const std::string& username, const std::string& pin) {
    return PostOk("/api/tovani/rbac/login", TJson{{"username", username}, {"pin", pin}}).value("token", "");
  }
  // The newest order as the dashboard lists it.
  TJson LatestOrder() { return State()["deliveries"][0]; }

  // Finds the element of `list` whose "id" is `id`.
  static TJson ById(const TJson& list, int id) {
    for (const TJson& e : list)
      if (e.value("id", 0) == id) return e;
    return TJson();
  }

  std::time_t today_;
  std::time_t now_;  // the server's clock: tests move it between requests
  TTempDir dir_;
  TTestEnv env_;
  TEngineApp api_;
  TGasWaterDB& db_;
  int port_ = 0;
};

}  // namespace tovani::testing
