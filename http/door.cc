#include "http/door.h"

#include <arpa/inet.h>

#include "base/text.h"

namespace tovani {
namespace {

// The host part of a Host header: "[::1]:19028" → "::1", "a.b:80" → "a.b".
std::string HostPart(const std::string& header) {
  std::string h = AsciiLower(Trim(header));
  if (!h.empty() && h[0] == '[') {
    size_t close = h.find(']');
    // An unclosed bracket keeps the whole lowered text as the host, checked as it stands.
    return close == std::string::npos ? h : h.substr(1, close - 1);
  }
  // The last colon splits off the port, so "a.b:80" gives "a.b"; a host with no colon stays whole.
  size_t colon = h.rfind(':');
  return colon == std::string::npos ? h : h.substr(0, colon);
}

bool IsIpLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool ChangesState(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

}  // namespace

TDoor::TDoor(std::string host_name, std::vector<std::string> extra_names) {
  names_.push_back("localhost");
  std::string own = AsciiLower(Trim(host_name));
  if (!own.empty()) {
    names_.push_back(own);
    names_.push_back(own + ".local");
  }
  for (const std::string& n : extra_names)
    if (!Trim(n).empty()) names_.push_back(AsciiLower(Trim(n)));
}

std::vector<std::string> TDoor::ParseNameList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty pieces are dropped: "a, ,b," gives {"a","b"}, and an empty text gives none.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string piece = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) out.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool TDoor::AllowedHost(const std::string& host) const {
  if (IsIpLiteral(host)) return true;
  std::string h = host;
  if (!h.empty() && h.back() == '.') h.pop_back();  // "localhost." names the same host
  for (const std::string& n : names_)
    if (h == n) return true;
  return false;
}

bool FromAnotherSite(const THttpRequest& req) {
  if (AsciiLower(Trim(req.Header("sec-fetch-site"))) == "cross-site") return true;
  const std::string origin = Trim(req.Header("origin"));
  return !origin.empty() && AsciiLower(origin) != "http://" + AsciiLower(Trim(req.Header("host")));
}

bool TDoor::Refuses(const THttpRequest& req, std::string& reason) const {
  const std::string host_header = req.Header("host");
  // HTTP/1.0 clients may send no Host; a browser always sends one.
  if (!host_header.empty() && !AllowedHost(HostPart(host_header))) {
    reason = "This address is not served here. Open the engine by its IP address or host name.";
    return true;
  }
  // The host check comes first, so a foreign host is refused even for reads.
  if (!ChangesState(req.method) || !FromAnotherSite(req)) return false;
  reason = kOtherSiteRefusal;
  return true;
}

}  // namespace tovani
