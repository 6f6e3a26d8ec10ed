/*
 * Chooses the LAN addresses a phone can use. DefaultRouteInterfaces reads a /proc/net/route text
 * for the interfaces with a default route. LanCandidates lists first the usable addresses on those
 * interfaces, then any other private ones, each address once. PickLanAddress keeps the owner's
 * choice only while it is still listed.
 */
#include "suite/lan_address.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>

namespace tovani {
namespace {

// The four numbers of a dotted IPv4 address, or nothing.
std::optional<std::array<int, 4>> Octets(const std::string& address) {
  // Each part takes at most three digits, so "1234.0.0.1" stops after "123" and fails on the "4";
  // leading zeros pass, as "010" reads 10.
  std::array<int, 4> out{};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= address.size() || address[at] != '.') return std::nullopt;
      ++at;
    }
    size_t digits = 0;
    int value = 0;
    while (at < address.size() && address[at] >= '0' && address[at] <= '9' && digits < 3) {
      value = value * 10 + (address[at++] - '0');
      ++digits;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    out[i] = value;
  }
  if (at != address.size()) return std::nullopt;
  return out;
}

// Addresses a phone can never reach this machine on.
bool Unreachable(const std::array<int, 4>& o) {
  // Rejects 0/8, loopback 127/8, link-local 169.254/16 and everything from 224 up.
  return o[0] == 0 || o[0] == 127 || (o[0] == 169 && o[1] == 254) || o[0] >= 224;
}

bool Private(const std::array<int, 4>& o) {
  return o[0] == 10 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168);
}

}  // namespace

std::vector<std::string> DefaultRouteInterfaces(const std::string& route_table) {
  std::vector<std::string> out;
  std::istringstream lines(route_table);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refs, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
    if (destination != "00000000" || mask != "00000000") continue;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

std::vector<TLanCandidate> LanCandidates(const std::vector<TIpv4Address>& addresses,
                                         const std::string& route_table) {
  const std::vector<std::string> routed = DefaultRouteInterfaces(route_table);
  std::vector<TLanCandidate> out;
  // The first listing of an address wins, so a private address on a default-route interface keeps
  // default_route true from the first pass.
  auto add = [&out](const TIpv4Address& a, bool default_route) {
    for (const TLanCandidate& c : out)
      if (c.address == a.address) return;
    out.push_back({a.address, a.interface, default_route});
  };
  for (const std::string& name : routed)
    for (const TIpv4Address& a : addresses) {
      std::optional<std::array<int, 4>> o = Octets(a.address);
      if (a.interface == name && o && !Unreachable(*o)) add(a, true);
    }
  for (const TIpv4Address& a : addresses) {
    std::optional<std::array<int, 4>> o = Octets(a.address);
    if (o && Private(*o)) add(a, false);
  }
  return out;
}

std::string PickLanAddress(const std::vector<TLanCandidate>& candidates, const std::string& chosen) {
  for (const TLanCandidate& c : candidates)
    if (!chosen.empty() && c.address == chosen) return c.address;
  return candidates.empty() ? "127.0.0.1" : candidates.front().address;
}

}  // namespace tovani
