// What a suite route handler is given, and one row of the suite's route
// table. Private to the suite runtime's sources.
#pragma once

#include "base/json.h"
#include "http/route.h"
#include "suite/tovani_manager.h"

namespace tovani {

struct TTovaniManager::TSuiteCall {
  const THttpRequest& req;
  THttpResponse& res;
  // The body parsed as a JSON object: an empty object when it is blank,
  // not JSON or not an object, so a route answers with its own message.
  const TJson& body;
};

struct TTovaniManager::TSuiteRoute {
  TRouteKey key;          // the path is the full path, "/api/tovani/..."
  TAccess access;         // what the gate asks of the caller
  bool reads_body;        // the handler gets the parsed body
  TSuiteHandler handler;  // nullptr: not available on this engine yet (404)
  // A GET that acts (takes a payment, opens serial ports): refused from
  // another site like any write, so an image on a web page cannot run it.
  bool acts = false;
};

// A string member of the body, or empty when missing or not a string.
std::string BodyText(const TJson& body, const char* name);

}  // namespace tovani
