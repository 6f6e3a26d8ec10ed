/*
 * Checks queued actions against a fixed list of method and path pairs before they are sent, and
 * lets a returning loopback request pass only with the process's token.
 */
#include "suite/sync/replay_identity.h"

#include <set>
#include <utility>

#include "base/digest.h"
#include "base/text.h"

namespace tovani {
namespace {

constexpr size_t kTokenRandomBytes = 32;

bool IsReplayable(const std::string& method, const std::string& path) {
  static const std::set<std::pair<std::string, std::string>> kAllowed = {
      {"POST", "/api/delivery"},   {"POST", "/api/delivery-status"}, {"POST", "/api/empty-return"},
      {"POST", "/api/refill-batch"}, {"POST", "/api/cylinder"},      {"POST", "/api/rider"},
      {"POST", "/api/sale"},         {"POST", "/api/mpesa/settle"},
      {"POST", "/api/tovani/customers"}, {"DELETE", "/api/tovani/customers"},
  };
  // Only exact pairs match, with the method case and path spelling as listed.
  return kAllowed.count({method, path}) > 0;
}

}  // namespace

bool ReplayAllowed(const std::string& method, const std::string& target) {
  for (unsigned char c : target)
    if (c <= 32 || c == 127 || c == '#' || c == '\\') return false;
  // The query is cut at the first "?", so "/api/sale?x=1" is looked up as "/api/sale"; with no
  // "?", find gives npos and the whole target is kept.
  return IsReplayable(method, target.substr(0, target.find('?')));
}

TReplayIdentity::TReplayIdentity() : token_(RandomHex(kTokenRandomBytes)) {}

bool TReplayIdentity::Admits(const THttpRequest& req) const {
  const std::string sent = req.Header(kReplayHeader);
  // A request whose client address does not start with "127." is refused before the token is
  // compared.
  if (sent.empty() || !StartsWith(req.client_address, "127.")) return false;
  // Besides the replays, the background cloud sync reads the state it
  // pushes, which needs a session once Staff Access is on.
  const bool state_read = req.method == "GET" && req.path == "/api/state";
  return DigestEquals(sent, token_) && (state_read || IsReplayable(req.method, req.path));
}

}  // namespace tovani
