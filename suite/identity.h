// The workstation's identity: the machine id and the LAN address phones
// and other workstations reach the engine on.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace tovani {

// "TVM-" and 12 upper-case hexadecimal digits of the SHA-256 of a fixed
// product label followed by COMPUTERNAME|HOSTNAME|USER|USERNAME|folder
// (a missing variable gives an empty piece): stable for one user, computer
// and installation folder.
std::string ComputeMachineId(TEnv& env);

// The first of `addresses` beginning with 192.168., 10. or 172.; else
// "127.0.0.1".
std::string PickLanAddress(const std::vector<std::string>& addresses);
// PickLanAddress of the machine's IPv4 addresses.
std::string FindLanAddress(TEnv& env);

}  // namespace tovani
