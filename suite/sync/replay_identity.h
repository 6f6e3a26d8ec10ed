// Which queued actions team sync may replay, and the identity replayed
// actions carry through the access gate. Actions come from other devices
// and from the vendor service, so only the depot's business writes and the
// customers directory are ever replayed, and the identity is good for
// those alone.
#pragma once

#include <string>

#include "http/http_server.h"

namespace tovani {

// True for an action another device may replay here: the method (upper
// case) and the target (a path with an optional query) exactly as listed,
// with no blank, control character, "#" or "\" anywhere in the target.
bool ReplayAllowed(const std::string& method, const std::string& target);

// The header a replayed request carries its token in.
inline constexpr const char* kReplayHeader = "X-Tovani-Replay";

// The replay service identity: a token drawn from the operating system's
// generator when the engine starts, known only to this process and never
// part of an answer, a file or a log. Replays send it in kReplayHeader to
// the engine's own loopback address; the gate lets such a request pass
// when it asks for one of the replayable method and path pairs or reads
// the state document (the background cloud sync has no session), and only
// then (anything else is judged as if the header were not there).
class TReplayIdentity {
 public:
  TReplayIdentity();

  const std::string& Token() const { return token_; }
  // True when `req` came over loopback with this identity's token and asks
  // for a replayable method and path, or GET /api/state.
  bool Admits(const THttpRequest& req) const;

 private:
  std::string token_;
};

}  // namespace tovani
