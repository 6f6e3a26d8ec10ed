// The engine's door: before any /api/ route runs, requests that a web page
// in the clerk's browser could have sent on its own are refused.
//  - The Host must name this machine: an IP literal, localhost, the host
//    name (with or without ".local"), or a name the owner allowed. A page
//    on another name that resolves to us (DNS rebinding) is refused, so it
//    can neither read nor write.
//  - A request that may change something (anything but GET, HEAD and
//    OPTIONS) must not come from another origin: an Origin header other
//    than the origin of its own Host, or Sec-Fetch-Site: cross-site, is
//    refused. Clients that send no Origin (phones opening the page, curl,
//    the engine's own replays) pass.
#pragma once

#include <string>
#include <vector>

#include "http/http_server.h"

namespace tovani {

// The refusal of a request another web site's page made the browser send.
inline constexpr const char* kOtherSiteRefusal = "Requests from other web sites are not accepted.";

// True when a browser says the request comes from a page of another site:
// Sec-Fetch-Site "cross-site", or an Origin other than its own Host's.
bool FromAnotherSite(const THttpRequest& req);

class TDoor {
 public:
  // `host_name`: this machine's name (empty when unknown); `extra_names`:
  // further names the owner allows, compared without regard to case.
  TDoor(std::string host_name, std::vector<std::string> extra_names);

  // Splits a comma-separated list of names (blanks around them ignored).
  static std::vector<std::string> ParseNameList(const std::string& text);

  // True when the request is refused; `reason` then says why.
  bool Refuses(const THttpRequest& req, std::string& reason) const;

 private:
  bool AllowedHost(const std::string& host) const;

  std::vector<std::string> names_;  // lower case
};

}  // namespace tovani
