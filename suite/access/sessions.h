// Sign-in sessions: the token form and where a request carries its token.
// The session table itself (token -> account id) is the manager's, under
// the manager lock; its operations are in sessions.cc.
#pragma once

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

// The token the gate reads: the query parameter `_tvn_tok`, or when that
// is blank, the string member `_tvnToken` of the body parsed as a JSON
// object (a blank, invalid or non-object body gives none). Trimmed.
std::string GateToken(const THttpRequest& req);

}  // namespace tovani
