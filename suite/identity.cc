#include "suite/identity.h"

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"
#include "base/version.h"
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

std::string PickLanAddress(const std::vector<std::string>& addresses) {
  for (const std::string& a : addresses)
    if (StartsWith(a, "192.168.") || StartsWith(a, "10.") || StartsWith(a, "172.")) return a;
  return "127.0.0.1";
}

std::string FindLanAddress(TEnv& env) { return PickLanAddress(env.Ipv4Addresses()); }

void TTovaniManager::RoutePing(TSuiteCall& call) {
  const std::string port = std::to_string(ServingPort());
  SendJson(call.res,
           "{\"ok\":true,\"appSlug\":\"" + JsonEscape(app_slug_) + "\",\"appName\":\"" + JsonEscape(display_name_) +
               "\",\"version\":\"" + kAppVersion + "\",\"machineId\":\"" + machine_id_ + "\",\"port\":" + port +
               ",\"lanPhoneURL\":\"http://" + lan_address_ + ":" + port + "/\"}",
           200);
}

}  // namespace tovani
