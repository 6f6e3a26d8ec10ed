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
  // A large body (see AllowLargeBody with a spool folder) is in this file
  // instead, and `body` is empty; the server removes the file once the
  // handler has returned.
  std::string body_file;

  // The first query parameter of that name, or empty.
  std::string Param(const std::string& name) const;
  // The first header of that name (any case), or empty.
  std::string Header(const std::string& name) const;
};

// A body written while it is sent, for documents too large to hold whole:
// the server asks for the next piece whenever the client can take more, so
// a slow client holds one piece, not the document. The server releases the
// source when the response is done, whether or not the client read it all.
class THttpBodySource {
 public:
  virtual ~THttpBodySource() = default;
  // Replaces `piece` with the next bytes of the body (it may be left empty);
  // false once the body is complete, `piece` then holding its last bytes.
  // Raising ends the connection: the status and headers have already gone.
  virtual bool Next(std::string& piece) = 0;
};

// The answer a router fills: status, headers and a body, a file that the
// server streams from its descriptor, or a body source.
struct THttpResponse {
  int status = 200;
  std::string content_type;  // empty: the server's default "text/html"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string file_path;  // when set, the body is streamed from this file
  // When set (and no file), the body comes from here in chunked transfer
  // encoding, so a client can tell a cut-off body from a complete one.
  std::shared_ptr<THttpBodySource> stream;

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
  // Requests to exactly `path` may carry up to `n` bytes instead (a backup
  // file). They are taken one at a time: while one is being read or
  // handled, another is answered 503. Set before Activate.
  void AllowLargeBody(const std::string& path, size_t n) { large_bodies_[path] = n; }
  // Large bodies are written as they come to a new owner-only file in
  // `folder` (which must exist), so memory stays flat whatever their size.
  // Set before Activate.
  void SetSpoolFolder(const std::string& folder) { spool_folder_ = folder; }
  const std::string& SpoolFolder() const { return spool_folder_; }
  // The largest body a request to `path` may carry.
  size_t BodyLimitFor(const std::string& path) const;
  // Whether `path` is one of the large-body paths.
  bool IsLargeBodyPath(const std::string& path) const { return large_bodies_.count(path) > 0; }
  // Connections one client address may hold at once; more are refused, so
  // one device cannot take every connection. Set before Activate.
  void SetConnectionsPerAddress(unsigned n) { per_address_ = n; }
  // Seconds a client has to finish sending its request line and headers
  // before the connection is closed. Set before Activate.
  void SetHeaderDeadlineSeconds(unsigned s) { header_deadline_s_ = s; }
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
  // For the server's own connection callbacks.
  TImpl& Impl() { return *impl_; }

 private:
  THttpHandler handler_;
  std::atomic<uint16_t> port_{0};
  std::string bind_address_ = "0.0.0.0";
  size_t max_body_ = 512u << 10;  // the JSON routes need kilobytes
  std::map<std::string, size_t> large_bodies_;
  std::string spool_folder_;
  unsigned per_address_ = 64;
  unsigned header_deadline_s_ = 10;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace tovani
