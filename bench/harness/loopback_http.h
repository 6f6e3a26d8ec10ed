// The load driver's HTTP client: one request per connection to 127.0.0.1,
// as the engine answers every request with Connection: close.
#pragma once

#include <string>

namespace tovani::bench {

struct TLoopbackAnswer {
  int status = 0;          // 0 when the connection or the exchange failed
  size_t body_bytes = 0;   // bytes after the header block
  std::string body;        // kept only when asked for
};

// A complete request text (request line, headers, blank line, body).
std::string RequestText(const std::string& method, const std::string& target, const std::string& json_body = "");

// Sends `request` on a new connection and reads the answer until the server
// closes it.
TLoopbackAnswer Exchange(int port, const std::string& request, bool keep_body = false);

}  // namespace tovani::bench
