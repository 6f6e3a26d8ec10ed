// Sign-in sessions: the token form, where a request carries its token, and
// the table of live sessions. The table has a lock of its own, so the gate
// never waits for a sign-in or a save that holds the manager lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "http/http_server.h"

namespace tovani {

// "TVNSESS-" and 24 upper-case hexadecimal digits: 96 bits from the
// operating system's cryptographic generator, so a token cannot be
// guessed from the time of sign-in.
std::string NewSessionTokenText();

// The value of the first parameter `name` in a raw query text: the text
// is split at every "&", each piece read as name=value, the value taken as
// it stands (no percent-decoding) and trimmed. "" when missing.
std::string RawQueryParam(std::string_view query, std::string_view name);

// The header the interface sends its session token in; a header stays out
// of addresses, so it is never written to a history or a proxy's log.
inline constexpr const char* kSessionHeader = "x-tovani-session";

// The token the gate reads: the header kSessionHeader, else the query
// parameter `_tvn_tok` (older clients and links), else the string member
// `_tvnToken` of the body parsed as a JSON object (a blank, invalid or
// non-object body gives none). Trimmed.
std::string GateToken(const THttpRequest& req);

// How long a session lives without a request: the auto-lock time when one
// is set, else twelve hours, so a phone left signed in does not keep the
// depot open for ever.
int64_t SessionIdleSeconds(int64_t auto_lock_minutes);

// Live sessions: token -> account id and the time of the last request.
// Thread-safe.
class TSessionTable {
 public:
  // Opens a session for `user_id` and gives its new token.
  std::string Open(const std::string& user_id, int64_t now);
  // The account id of the live session `token`, which counts as used now;
  // "" when there is none or it sat idle `idle_seconds` or more (it ends).
  std::string Use(const std::string& token, int64_t now, int64_t idle_seconds);
  void Close(const std::string& token);

 private:
  struct TSession {
    std::string user_id;
    int64_t last_used = 0;
  };
  std::mutex mutex_;
  std::map<std::string, TSession, std::less<>> sessions_;
};

}  // namespace tovani
