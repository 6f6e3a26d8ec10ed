// What every route table shares: how a row matches a request, and the
// column that says what a route needs from the access gate. Each router
// (depot, suite, each suite subsystem) keeps one declarative table of
// rows and answers through the same Handle(request, response) shape.
#pragma once

#include <cstdint>
#include <string_view>

#include "http/http_server.h"

namespace tovani {

// What the access gate asks of the caller before a route runs. With
// Staff Access off every request passes; with it on, everything but kOpen
// needs a live session:
enum class TAccess : uint8_t {
  kOpen,      // always passes: sign-in, the ping, the info document
  kRead,      // reading the depot's records: any signed-in member of staff
  kSignedIn,  // any signed-in member of staff, no particular permission
  kCreate,    // recording or changing records: canCreate or canEdit
  kExport,    // taking data out of the depot: canExport or canManageSettings
  kSettings,  // the depot's and the suite's settings: canManageSettings
  kDelete,    // removing records: canDelete
  kManageUsers,  // the staff accounts and their audit log: canManageUsers
  // Reading a settings or export path that no route answers: a signed-in
  // caller needs the permission.
  kReadSettings,  // canManageSettings when signed in
  kReadExport,    // canExport or canManageSettings when signed in
};

// Method and path of one route row. A prefix row matches every path that
// begins with `path`; the others match it exactly.
struct TRouteKey {
  std::string_view method;
  std::string_view path;
  bool prefix = false;

  bool Matches(std::string_view req_method, std::string_view req_path) const {
    if (req_method != method) return false;
    return prefix ? req_path.substr(0, path.size()) == path : req_path == path;
  }
};

// Every router: true when it claimed the request and `res` holds the answer.
class TRouter {
 public:
  virtual ~TRouter() = default;
  virtual bool Handle(const THttpRequest& req, THttpResponse& res) = 0;
};

}  // namespace tovani
