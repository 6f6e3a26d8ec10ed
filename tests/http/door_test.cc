// The door's decisions on the requests a hostile page in the clerk's
// browser can make, and on the ones the depot's own clients make.
#include <gtest/gtest.h>

#include "http/door.h"

namespace tovani {
namespace {

THttpRequest Request(const char* method, const char* host, const char* origin = nullptr,
                     const char* fetch_site = nullptr) {
  THttpRequest r;
  r.method = method;
  r.path = "/api/delivery";
  if (host) r.headers.emplace("host", host);
  if (origin) r.headers.emplace("origin", origin);
  if (fetch_site) r.headers.emplace("sec-fetch-site", fetch_site);
  return r;
}

TEST(DoorTest, HostsAndOrigins) {
  TDoor door("Depot-PC", TDoor::ParseNameList(" pos.depot.lan , ,Till2 "));
  struct {
    THttpRequest req;
    bool refused;
  } cases[] = {
      // Names of this machine, in any case, with or without a port.
      {Request("GET", "127.0.0.1:19028"), false},
      {Request("GET", "192.168.1.20:19028"), false},
      {Request("GET", "[::1]:19028"), false},
      {Request("GET", "localhost:19028"), false},
      {Request("GET", "LOCALHOST"), false},
      {Request("GET", "depot-pc:19028"), false},
      {Request("GET", "Depot-PC.local:19028"), false},
      {Request("GET", "pos.depot.lan:19028"), false},
      {Request("GET", "till2"), false},
      {Request("GET", nullptr), false},
      // DNS rebinding: another name that resolves to us.
      {Request("GET", "evil.example:19028"), true},
      {Request("GET", "depot-pc.evil.example"), true},
      {Request("POST", "evil.example:19028"), true},
      // Writes from other origins, forms and no-cors fetches alike.
      {Request("POST", "127.0.0.1:19028", "http://127.0.0.1:8080"), true},
      {Request("POST", "127.0.0.1:19028", "null"), true},
      {Request("POST", "127.0.0.1:19028", "https://127.0.0.1:19028"), true},
      {Request("DELETE", "127.0.0.1:19028", "http://evil.example"), true},
      {Request("POST", "127.0.0.1:19028", nullptr, "cross-site"), true},
      // The interface itself, and clients that send no Origin.
      {Request("POST", "127.0.0.1:19028", "http://127.0.0.1:19028"), false},
      {Request("POST", "192.168.1.20:19028", "http://192.168.1.20:19028", "same-origin"), false},
      {Request("POST", "127.0.0.1:19028"), false},
      // Reading from another origin is not a change; the browser keeps the
      // answer from the other page.
      {Request("GET", "127.0.0.1:19028", "http://127.0.0.1:8080", "cross-site"), false},
      {Request("OPTIONS", "127.0.0.1:19028", "http://127.0.0.1:8080"), false},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(door.Refuses(c.req, reason), c.refused)
        << c.req.method << " host=" << c.req.Header("host") << " origin=" << c.req.Header("origin");
    EXPECT_EQ(reason.empty(), !c.refused);
  }
}

}  // namespace
}  // namespace tovani
