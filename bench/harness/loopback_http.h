// A raw HTTP/1.1 client for 127.0.0.1: one request per connection, as the
// engine answers every request with Connection: close. The load driver uses
// it as is; the tests' client reads the header block it keeps.
#pragma once

#include <string>
#include <string_view>

namespace tovani::bench {

struct TLoopbackAnswer {
  int status = 0;          // 0 when the connection or the exchange failed
  std::string head;        // status line and headers, once they came in whole
  size_t body_bytes = 0;   // bytes after the header block
  std::string body;        // kept only when asked for
};

// A complete request text (request line, headers, blank line, body).
std::string RequestText(const std::string& method, const std::string& target, const std::string& body = "",
                        const std::string& content_type = "application/json");

// Sends `request` on a new connection and reads the answer until the server
// closes it or nothing comes for `timeout_s` seconds.
TLoopbackAnswer Exchange(int port, const std::string& request, bool keep_body = false, int timeout_s = 60);

// Decodes a body sent in chunked transfer encoding into `body`; false when
// it ends before its last (empty) chunk, as a body cut short does.
bool DecodeChunked(std::string_view raw, std::string& body);

}  // namespace tovani::bench
