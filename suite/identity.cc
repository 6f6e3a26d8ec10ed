#include "suite/identity.h"

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"
#include "base/version.h"
#include "suite/data_files.h"
#include "http/responses.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

// Mixed into the machine-id digest; every build that must produce the same
// ids keeps the same label.
constexpr const char* kMachineIdLabel = "TovaniPOS1";

}  // namespace

std::string ComputeMachineId(TEnv& env) {
  std::string raw;
  for (const char* name : {"COMPUTERNAME", "HOSTNAME", "USER", "USERNAME"}) raw += env.Var(name) + "|";
  raw += env.Paths().root;
  return "TVM-" + AsciiUpper(Sha256Hex(std::string(kMachineIdLabel) + raw).substr(0, 12));
}

std::string ChosenLanAddress(const TAppPaths& paths) {
  std::optional<TJson> doc = ReadJsonFile(DataFilePath(paths, kLanAddressFile), TJsonKind::kObject);
  return doc ? BodyText(*doc, "address") : std::string();
}

// Read again on every ask: a workstation that joins another network or
// gets a new lease offers the new address without a restart.
std::vector<TLanCandidate> TTovaniManager::LanCandidatesNow() {
  return LanCandidates(env_.Ipv4Addresses(), env_.RouteTable());
}

std::string TTovaniManager::LanAddress() { return PickLanAddress(LanCandidatesNow(), ChosenLanAddress(Paths())); }

std::string TTovaniManager::LanPhoneUrl() {
  return "http://" + LanAddress() + ":" + std::to_string(ServingPort()) + "/";
}

void TTovaniManager::RoutePing(TSuiteCall& call) {
  const std::string port = std::to_string(ServingPort());
  SendJson(call.res,
           "{\"ok\":true,\"appSlug\":\"" + JsonEscape(app_slug_) + "\",\"appName\":\"" + JsonEscape(display_name_) +
               "\",\"version\":\"" + kAppVersion + "\",\"machineId\":\"" + machine_id_ + "\",\"port\":" + port +
               ",\"lanPhoneURL\":\"" + JsonEscape(LanPhoneUrl()) + "\"}",
           200);
}

// The machine's addresses, best first, and the owner's choice: the info
// document keeps its members, so the list has a route of its own.
void TTovaniManager::RouteLanAddresses(TSuiteCall& call) {
  TJson lan = TJson::array();
  for (const TLanCandidate& c : LanCandidatesNow())
    lan.push_back({{"address", c.address}, {"interface", c.interface}, {"defaultRoute", c.default_route}});
  TJson answer = TJson::object();
  answer["ok"] = true;
  answer["lanAddresses"] = std::move(lan);
  answer["lanAddressChosen"] = ChosenLanAddress(Paths());
  answer["lanPhoneURL"] = LanPhoneUrl();
  SendJson(call.res, WriteJsonSpaced(answer), 200);
}

// Keeps the owner's choice among the machine's addresses; "" goes back to
// the best one.
void TTovaniManager::RouteLanAddress(TSuiteCall& call) {
  const std::string address = Trim(BodyText(call.body, "address"));
  if (!address.empty()) {
    bool known = false;
    for (const TLanCandidate& c : LanCandidatesNow()) known = known || c.address == address;
    if (!known) {
      SendJson(call.res, JsonError("That address is not one of this workstation's network addresses."), 422);
      return;
    }
  }
  UpdateJsonFile(lock_, DataFilePath(Paths(), kLanAddressFile), TJsonKind::kObject, [&](TJson& doc) {
    doc["address"] = address;
  });
  TJson answer = TJson::object();
  answer["ok"] = true;
  answer["lanAddressChosen"] = address;
  answer["lanPhoneURL"] = LanPhoneUrl();
  SendJson(call.res, WriteJsonSpaced(answer), 200);
}

}  // namespace tovani
