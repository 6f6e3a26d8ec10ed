// The engine's HTTP/1.1 server: binds one IPv4 port (on all interfaces
// unless told an address), runs
// every connection on a thread of its own and hands each complete request to
// the handler on that thread. Built on libmicrohttpd, which parses requests,
// refuses malformed ones and does not share a port with another listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovani {

// One request as every router sees it.
struct THttpRequest {
  std::string method;  // upper case as sent
  std::string path;    // without the query, percent-decoded
  std::string query;   // the raw query text after '?', empty when none
  std::multimap<std::string, std::string> params;   // decoded query parameters
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string client_address;  // the peer's IP address in text form
  std::string body;

  // The first query parameter of that name, or empty.
  std::string Param(const std::string& name) const;
  // The first header of that name (any case), or empty.
  std::string Header(const std::string& name) const;
};

// The answer a router fills: status, headers and a body, or a file that
// the server streams from its descriptor.
struct THttpResponse {
  int status = 200;
  std::string content_type;  // empty: the server's default "text/html"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string file_path;  // when set, the body is streamed from this file

  void SetHeader(const std::string& name, const std::string& value);
};

using THttpHandler = std::function<void(const THttpRequest&, THttpResponse&)>;

class THttpServer {
 public:
  explicit THttpServer(THttpHandler handler);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Port 0 binds a free port chosen by the system; Port() tells which once
  // Active() is true.
  void SetPort(uint16_t port) { port_ = port; }
  uint16_t Port() const { return port_; }
  // The IPv4 address to bind in dotted form ("0.0.0.0", all interfaces,
  // unless set); for example "127.0.0.1" for loopback only.
  void SetBindAddress(const std::string& ipv4) { bind_address_ = ipv4; }
  // Largest request body accepted; larger ones are answered 413.
  void SetMaxBodyBytes(size_t n) { max_body_ = n; }
  // Binds address:port and serves until Deactivate. Raises std::runtime_error
  // when the port cannot be bound or the address is not IPv4.
  void Activate();
  // Stops serving (the listening socket closes) and makes Activate return.
  void Deactivate();
  bool Active() const;

  size_t MaxBodyBytes() const { return max_body_; }
  // Runs the handler for one request (called on the connection's thread).
  void Dispatch(const THttpRequest& req, THttpResponse& res);

  struct TImpl;

 private:
  THttpHandler handler_;
  std::atomic<uint16_t> port_{0};
  std::string bind_address_ = "0.0.0.0";
  size_t max_body_ = 64u << 20;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace tovani
