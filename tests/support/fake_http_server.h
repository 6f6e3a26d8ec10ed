// A scripted HTTP peer on 127.0.0.1 for tests of outbound calls: each
// route (method and path) answers as the test says, and every request that
// arrives is recorded for the test to inspect.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/http_server.h"

namespace tovani::testing {

// What a route answers.
struct TFakeReply {
  TFakeReply() = default;
  TFakeReply(int status_code, std::string body_bytes, std::string type = "application/json")
      : status(status_code), body(std::move(body_bytes)), content_type(std::move(type)) {}

  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;  // waits this long before answering (cut short when the server stops)

  // A redirect to `location` (absolute, or a path on this server).
  static TFakeReply Redirect(const std::string& location, int status = 302);
};

// A request as the fake received it.
struct TRecordedRequest {
  std::string method;
  std::string path;
  std::string query;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The first header of that name (lower case), or empty.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

class TFakeHttpServer {
 public:
  // Starts serving on a free port of 127.0.0.1; raises when it cannot.
  TFakeHttpServer();
  // Wakes delayed answers and stops serving.
  ~TFakeHttpServer();
  TFakeHttpServer(const TFakeHttpServer&) = delete;
  TFakeHttpServer& operator=(const TFakeHttpServer&) = delete;

  // Scripts the answer to `method` `path`. Unscripted requests get 404.
  void Route(const std::string& method, const std::string& path, TFakeReply reply);

  int Port() const { return server_.Port(); }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  // Every request received so far, in order of arrival.
  std::vector<TRecordedRequest> Requests() const;
  // The last request received; fails the test when there was none.
  TRecordedRequest Last() const;

 private:
  void Handle(const THttpRequest& req, THttpResponse& res);

  THttpServer server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;                                              // guarded by mutex_
  std::map<std::pair<std::string, std::string>, TFakeReply> routes_;  // guarded by mutex_
  std::vector<TRecordedRequest> requests_;                         // guarded by mutex_
};

}  // namespace tovani::testing
