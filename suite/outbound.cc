/*
 * Wraps TEnv's requests, downloads, processes and browser calls in plain functions that copy
 * arguments in and results out. TEnv does the work, so these functions hold no state and add only
 * argument packing.
 */
#include "suite/outbound.h"

#include "base/text.h"
#include "platform/platform.h"

namespace tovani {

bool HttpRequest(TEnv& env, const std::string& method, const std::string& url, const std::string& body,
                 const std::string& content_type, const std::string& accept,
                 const std::vector<std::string>& headers, std::string& response, int& status,
                 const std::atomic<bool>* cancel) {
  // Packs the arguments into one THttpCall; the reply body is moved out into `response`.
  THttpCall call;
  call.method = method;
  call.url = url;
  call.body = body;
  call.content_type = content_type;
  call.accept = accept;
  call.headers = headers;
  call.cancel = cancel;
  THttpReply reply = env.HttpRequest(call);
  response = std::move(reply.body);
  status = reply.status;
  return reply.ok;
}

bool HttpJson(TEnv& env, const std::string& method, const std::string& url, const std::string& body,
              std::string& response, const std::atomic<bool>* cancel) {
  int status = 0;
  // The status is read and then dropped: an HTTP error status with a body still counts as success.
  const bool ok = HttpRequest(env, method, url, body, "application/json", "application/json", {}, response,
                              status, cancel);
  // An exchange that completed with an empty reply counts as a failure.
  return ok && !response.empty();
}

bool DownloadFile(TEnv& env, const std::string& url, const std::string& target, const std::atomic<bool>* cancel,
                  uint64_t max_bytes) {
  return env.DownloadFile(url, target, cancel, max_bytes);
}

bool RunProcess(TEnv& env, const std::string& program, const std::vector<std::string>& args,
                std::string& output, int limit_ms) {
  TProcessResult result = env.RunProcess(program, args, limit_ms);
  output = std::move(result.output);
  return result.ok;
}

bool RunDetached(TEnv& env, const std::string& program, const std::vector<std::string>& args) {
  return env.RunDetached(program, args);
}

bool OpenUrl(TEnv& env, const std::string& text) {
  const std::string url = Trim(text);
  // The browser is asked only after platform::IsSafeBrowserUrl accepts the trimmed text.
  return platform::IsSafeBrowserUrl(url) && env.OpenBrowser(url);
}

}  // namespace tovani
