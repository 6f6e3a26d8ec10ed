#include "support/fake_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace tovani::testing {

TFakeReply TFakeReply::Redirect(const std::string& location, int status) {
  TFakeReply reply;
  reply.status = status;
  reply.content_type = "text/plain";
  reply.headers.emplace_back("Location", location);
  return reply;
}

std::string TRecordedRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

TFakeHttpServer::TFakeHttpServer() : server_([this](const THttpRequest& req, THttpResponse& res) { Handle(req, res); }) {
  server_.SetBindAddress("127.0.0.1");
  // Port 0 lets the system pick a free port; Port and Url report the one it chose.
  server_.SetPort(0);
  // The services it stands in for take whole backups, a depot's file and more.
  server_.SetMaxBodyBytes(64u << 20);
  // A start failure on the server thread is handed back through these, so the constructor can
  // rethrow it on the calling thread.
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  thread_ = std::thread([this, &failure, &failed] {
    try {
      server_.Activate();
    } catch (...) {
      failure = std::current_exception();
      failed = true;
    }
  });
  // Activate either binds and serves until the destructor, or fails at once.
  while (!server_.Active() && !failed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Join before rethrowing: a joinable std::thread member destroyed while the constructor unwinds
  // would call std::terminate.
  if (failed) {
    thread_.join();
    std::rethrow_exception(failure);
  }
}

TFakeHttpServer::~TFakeHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting stop_ under mutex_ before notify_all means a Handle about to wait either sees stop_
    // true or is already waiting when woken.
    stop_ = true;
  }
  stopping_.notify_all();
  server_.Deactivate();
  thread_.join();
}

void TFakeHttpServer::Route(const std::string& method, const std::string& path, TFakeReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later Route for the same method and path replaces the earlier answer.
  routes_[{method, path}] = std::move(reply);
}

std::string TFakeHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

std::vector<TRecordedRequest> TFakeHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

TRecordedRequest TFakeHttpServer::Last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // With nothing recorded, the test is failed without aborting and an empty request is returned.
  if (requests_.empty()) {
    ADD_FAILURE() << "the fake server received no request";
    return {};
  }
  return requests_.back();
}

void TFakeHttpServer::Handle(const THttpRequest& req, THttpResponse& res) {
  TFakeReply reply;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before the route lookup, so an unscripted request still appears in Requests.
    requests_.push_back({req.method, req.path, req.query, req.headers, req.body});
    auto it = routes_.find({req.method, req.path});
    if (it == routes_.end()) {
      reply.status = 404;
      reply.body = "{\"error\":\"no such route\"}";
    } else {
      reply = it->second;
    }
    // The wait releases mutex_ while blocked, so other requests and test reads go on; the
    // predicate ends it early once stop_ is set.
    if (reply.delay_ms > 0)
      stopping_.wait_for(lock, std::chrono::milliseconds(reply.delay_ms), [this] { return stop_; });
  }
  // The response is filled from the local copy after the lock is released.
  res.status = reply.status;
  res.content_type = reply.content_type;
  res.body = reply.body;
  for (const auto& [name, value] : reply.headers) res.SetHeader(name, value);
}

}  // namespace tovani::testing
