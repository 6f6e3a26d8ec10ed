// The customers directory (regular customers for instant recall at the
// counter) and the business profile: two data files, each changed whole
// under the manager lock from loading to the answer.
#include <chrono>

#include "base/clock.h"
#include "base/text.h"
#include "http/responses.h"
#include "suite/access/sessions.h"
#include "suite/data_files.h"
#include "suite/suite_call.h"
#include "suite/suite_text.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr const char* kCustomersFile = "tovani_customers.json";
constexpr const char* kBusinessFile = "tovani_business.json";

// An entry's id; a missing or non-text one counts as the empty id.
std::string IdOf(const TJson& entry) {
  auto it = entry.find("id");
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool HasId(const TJson& list, const std::string& id) {
  for (const TJson& c : list)
    if (c.is_object() && IdOf(c) == id) return true;
  return false;
}

// "CUST-" + yyyymmddhhnnsszzz. Two customers saved in the same millisecond
// would share an id, and the second save would then replace the first; so
// an id already in the list is moved on by a millisecond until it is free.
std::string NewCustomerId(std::time_t now, const TJson& list) {
  using namespace std::chrono;
  const long long wall_ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::string seconds = DigitsOnly(LocalStamp(now));
  for (long long ms = wall_ms % 1000;; ++ms) {
    std::string millis = std::to_string(ms % 1000);
    std::string id = "CUST-" + seconds + std::string(3 - millis.size(), '0') + millis;
    // A whole second of saves: still unique. Appended piece by piece: GCC 12
    // at -O3 reports a false -Wrestrict for "-" + std::string.
    if (ms >= 1000) id.append("-").append(std::to_string(ms / 1000));
    if (!HasId(list, id)) return id;
  }
}

bool SameText(const TJson& entry, const char* member, const std::string& value) {
  auto it = entry.find(member);
  return it != entry.end() && it->is_string() && it->get<std::string>() == value;
}

TJson CustomersAnswer(TJson list) {
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["customers"] = std::move(list);
  return doc;
}

}  // namespace

std::string TTovaniManager::CustomersFilePath() const { return DataFilePath(env_.Paths(), kCustomersFile); }

void TTovaniManager::RouteCustomersList(TSuiteCall& call) {
  std::lock_guard<std::mutex> lock(lock_);
  std::optional<TJson> list = ReadJsonFile(CustomersFilePath(), TJsonKind::kArray);
  SendJson(call.res, WriteJsonSpaced(CustomersAnswer(list ? std::move(*list) : TJson::array())), 200);
}

void TTovaniManager::RouteCustomersDelete(TSuiteCall& call) {
  std::string id = RawQueryParam(call.req.query, "id");
  if (id.empty()) id = Trim(BodyText(call.body, "id"));
  TJson kept = TJson::array();
  UpdateJsonFile(lock_, CustomersFilePath(), TJsonKind::kArray, [&](TJson& list) {
    for (TJson& c : list)
      if (c.is_object() && IdOf(c) != id) kept.push_back(std::move(c));
    list = kept;
  });
  SendJson(call.res, WriteJsonSpaced(CustomersAnswer(std::move(kept))), 200);
}

void TTovaniManager::RouteCustomersSave(TSuiteCall& call) {
  if (AsciiLower(Trim(BodyText(call.body, "action"))) == "delete") {
    // The gate judged the POST as a save; a delete asks what DELETE asks.
    if (CheckAccess(call.req, TAccess::kDelete, call.res)) return;
    return RouteCustomersDelete(call);
  }
  const TJson& body = call.body;
  const std::string name = Trim(BodyText(body, "name"));
  if (name.empty()) return SendJson(call.res, "{\"ok\":false,\"error\":\"Enter customer name.\"}", 422);
  TJson saved;
  TJson fresh = TJson::array();
  UpdateJsonFile(lock_, CustomersFilePath(), TJsonKind::kArray, [&](TJson& list) {
    std::string id = Trim(BodyText(body, "id"));
    if (id.empty()) id = NewCustomerId(env_.Now(), list);
    TJson entry = TJson::object();
    entry["id"] = id;
    entry["name"] = name;
    entry["phone"] = Trim(BodyText(body, "phone"));
    entry["email"] = Trim(BodyText(body, "email"));
    entry["kraPin"] = AsciiUpper(Trim(BodyText(body, "kraPin")));
    entry["address"] = Trim(BodyText(body, "address"));
    entry["nfcTag"] = AsciiUpper(Trim(BodyText(body, "nfcTag")));
    entry["notes"] = Trim(BodyText(body, "notes"));
    entry["updatedAt"] = LocalStamp(env_.Now());
    const std::string lower_name = AsciiLower(name);
    const std::string phone = entry["phone"];
    fresh.push_back(entry);
    for (TJson& old : list) {
      if (!old.is_object()) continue;
      const bool same_id = IdOf(old) == id;
      const bool same_person = old.contains("name") && old["name"].is_string() &&
                               AsciiLower(old["name"].get<std::string>()) == lower_name && SameText(old, "phone", phone);
      if (!same_id && !same_person) fresh.push_back(std::move(old));
    }
    list = fresh;
    saved = std::move(entry);
  });
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["customer"] = std::move(saved);
  doc["customers"] = std::move(fresh);
  doc["message"] = "Customer saved for instant recall!";
  SendJson(call.res, WriteJsonSpaced(doc), 200);
}

void TTovaniManager::RouteBusinessProfile(TSuiteCall& call) {
  const std::string path = DataFilePath(env_.Paths(), kBusinessFile);
  TJson doc = TJson::object();
  doc["ok"] = true;
  if (call.req.method == "GET") {
    std::lock_guard<std::mutex> lock(lock_);
    std::optional<TJson> profile = ReadJsonFile(path, TJsonKind::kObject);
    doc["profile"] = profile ? std::move(*profile) : TJson::object();
  } else {
    UpdateJsonFile(lock_, path, TJsonKind::kObject, [&](TJson& profile) {
      for (auto it = call.body.begin(); it != call.body.end(); ++it)
        profile[it.key()] = it->is_string() ? Trim(it->get<std::string>()) : std::string();
      doc["profile"] = profile;
    });
    doc["message"] = "Business details & Tax PIN saved.";
  }
  SendJson(call.res, WriteJsonSpaced(doc), 200);
}

}  // namespace tovani
