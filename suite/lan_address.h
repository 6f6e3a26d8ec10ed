// The addresses a rider's phone may open the engine on, best first, and
// the one offered: the owner's choice while it is still one of them.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace tovani {

// One address a phone may open.
struct TLanCandidate {
  std::string address;
  std::string interface;
  bool default_route = false;  // its interface carries the default route
};

// The interfaces of the routes to 0.0.0.0/0 in a table in the text form of
// /proc/net/route, in table order, each once.
std::vector<std::string> DefaultRouteInterfaces(const std::string& route_table);

// The addresses of the interfaces that carry the default route (any IPv4
// but loopback, link-local and 0.0.0.0), then those in 10/8, 172.16/12 and
// 192.168/16, each address once.
std::vector<TLanCandidate> LanCandidates(const std::vector<TIpv4Address>& addresses,
                                         const std::string& route_table);

// `chosen` when it is one of `candidates`, else the first candidate, else
// "127.0.0.1".
std::string PickLanAddress(const std::vector<TLanCandidate>& candidates, const std::string& chosen);

}  // namespace tovani
