// The request gate's rules. Each route table says in its TAccess column
// what a route asks of the caller; a path that no route answers is judged
// by the texts in its method and path (AccessByPathRules). GateRefusal
// then decides for one caller.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"
#include "http/route.h"

namespace tovani {

// Paths that pass the gate with any method and without a session: the info
// document, the ping, error reports and the sign-in routes.
bool IsAlwaysOpenPath(const std::string& path);

// What the gate asks of a request that no route table knows, judged by
// the method (trimmed, any case) and the texts in the path:
//  - an always-open path, or OPTIONS: kOpen;
//  - DELETE: kDelete;
//  - the depot's and the suite's settings paths (and writing the business
//    profile): kSettings; the export paths: kExport; read with GET outside
//    backups and the sync export, kReadSettings and kReadExport;
//  - POST or PUT: kSignedIn when the path holds one of the texts that mark
//    a look, a check or a notice ("-view", "preview", "status", "scan",
//    "check-update", "verify", open-url, notify), else kCreate;
//  - anything else: kRead for GET outside backups and the sync export,
//    else kSignedIn.
TAccess AccessByPathRules(const std::string& method, const std::string& path);

struct TGateRefusal {
  int status;
  const char* body;
};

// The refusal of a request that needs a session and carries none.
inline constexpr TGateRefusal kSignInRequired{
    401,
    "{\"ok\":false,\"rbacRequired\":true,\"error\":\"Please sign in with your staff account to perform this "
    "action.\"}"};

// With Staff Access on: whether a caller signed in as `user` (nullptr for
// none) may make a request that asks `need`; nothing when it passes.
std::optional<TGateRefusal> GateRefusal(TAccess need, const TJson& doc, const TJson* user);

}  // namespace tovani
