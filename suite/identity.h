// The workstation's identity: the machine id and the LAN address phones
// and other workstations reach the engine on.
#pragma once

#include <string>

#include "platform/env.h"

namespace tovani {

// "TVM-" and 12 upper-case hexadecimal digits of the SHA-256 of a fixed
// product label followed by COMPUTERNAME|HOSTNAME|USER|USERNAME|folder
// (a missing variable gives an empty piece): stable for one user, computer
// and installation folder.
std::string ComputeMachineId(TEnv& env);

// The data file that keeps the owner's choice of phone address:
// {"address": "..."}; none or "" means the best candidate.
constexpr const char* kLanAddressFile = "tovani_lan_address.json";

// The address the owner chose, or empty.
std::string ChosenLanAddress(const TAppPaths& paths);

}  // namespace tovani
