// TEnv: everything the engine asks of the world outside its own code and
// data, injected so that tests can run whole engines in temporary folders
// against fakes: the application folder and its paths, the clock, outbound
// HTTP, child processes, the browser, desktop notices, environment
// variables and the machine's names and addresses.
//
// TLinuxEnv is the real one (platform/linux_env.h). Tests derive from
// TEnv, or from the Linux one, and override what they fake.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "base/clock.h"

namespace tovani {

// The application folder and the fixed places inside it. Every folder ends
// with a separator.
struct TAppPaths {
  std::string root;     // the application folder
  std::string data;     // root + "data/": the database and the suite's data files
  std::string ui;       // root + "ui/": the browser interface
  std::string updates;  // root + "updates/": scratch files and downloaded programs
  std::string backups;  // root + "backups/": the default local backup folder

  // Builds every path from the application folder (a separator is added
  // when missing).
  static TAppPaths At(std::string root);
  std::string DatabaseFile() const { return data + "gas_water.sqlite3"; }
  std::string DataFile(const std::string& name) const { return data + name; }
};

// One outbound HTTP request.
struct THttpCall {
  std::string method = "GET";
  std::string url;
  std::string body;          // sent only when the method is not GET and it is not empty
  std::string content_type;  // "Content-Type" for the body, when not empty
  std::string accept;        // "Accept", when not empty
  std::vector<std::string> headers;  // extra "Name: value" lines; blank ones are skipped
  // When set and it turns true, a transfer in flight gives up at once: the
  // engine is closing and must not wait on a slow peer.
  const std::atomic<bool>* cancel = nullptr;
};

// What came back. `ok` follows the request rules: the exchange completed
// and something came back (an HTTP error status is still a success; the
// caller reads `status`). On a network failure `body` holds the reason
// and `status` is 0.
struct THttpReply {
  bool ok = false;
  int status = 0;
  std::string body;  // trimmed
};

// One IPv4 address of the machine and the interface that holds it.
struct TIpv4Address {
  std::string interface;  // e.g. "eth0"
  std::string address;    // dotted form
};

// A child process that ran to its end or to its time limit.
struct TProcessResult {
  bool ok = false;     // exit code 0 and not killed
  std::string output;  // standard output and error, merged, trimmed
};

class TEnv {
 public:
  virtual ~TEnv() = default;

  virtual const TAppPaths& Paths() const = 0;
  // The current Unix time; every stamp the engine writes comes from here.
  virtual std::time_t Now() = 0;
  // The same clock as a function, for objects that keep one.
  TClock Clock() {
    return [this] { return Now(); };
  }
  // Milliseconds from an arbitrary start that never goes back.
  virtual int64_t MonotonicMs() = 0;

  // Outbound HTTP: 16 s limit, redirects followed, the suite's user agent.
  virtual THttpReply HttpRequest(const THttpCall& call) = 0;
  // Downloads to a file: 120 s limit, redirects followed, an HTTP error
  // status is a failure, and so is a body over `max_bytes` (0: no limit).
  // True when the file is there.
  virtual bool DownloadFile(const std::string& url, const std::string& target,
                            const std::atomic<bool>* cancel = nullptr, uint64_t max_bytes = 0) = 0;
  // Runs a program with an argument vector (no shell), output captured,
  // killed after `limit_ms` (0 or less: no limit).
  virtual TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                    int limit_ms) = 0;
  // Starts a program in its own session and does not wait for it.
  virtual bool RunDetached(const std::string& program, const std::vector<std::string>& args) = 0;
  // Asks the desktop to open an http(s) address (already checked by the caller).
  virtual bool OpenBrowser(const std::string& url) = 0;
  // Shows a desktop notice; false when there is no desktop or it failed.
  virtual bool ShowDesktopNotice(const std::string& app_name, const std::string& title,
                                 const std::string& text) = 0;

  // An environment variable, or empty.
  virtual std::string Var(const std::string& name) = 0;
  // The machine's host name, or empty.
  virtual std::string HostName() = 0;
  // The machine's IPv4 addresses, in interface order.
  virtual std::vector<TIpv4Address> Ipv4Addresses() = 0;
  // The kernel's IPv4 route table in the text form of /proc/net/route (a
  // heading line, then one route a line), or empty when it cannot be read.
  virtual std::string RouteTable() = 0;
};

}  // namespace tovani
