// The suite's ways out: HTTP requests and downloads, child processes and
// the desktop's browser. Thin shapes over TEnv, which holds the mechanism,
// so that every caller can be run against fakes.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/env.h"

namespace tovani {

// Sends one request (16 s limit, redirects followed). `response` gets the
// trimmed reply, or the reason on a network failure; `status` the HTTP
// status, 0 on a failure. True when the exchange completed and something
// came back: an HTTP error status is still true. Blank header lines are
// skipped; the body goes only with a method other than GET.
bool HttpRequest(TEnv& env, const std::string& method, const std::string& url, const std::string& body,
                 const std::string& content_type, const std::string& accept,
                 const std::vector<std::string>& headers, std::string& response, int& status,
                 const std::atomic<bool>* cancel = nullptr);

// A JSON exchange: content type and accept "application/json", no extra
// headers. True only when the request succeeded and the reply is not empty.
bool HttpJson(TEnv& env, const std::string& method, const std::string& url, const std::string& body,
              std::string& response, const std::atomic<bool>* cancel = nullptr);

// Downloads to a file (120 s limit); an HTTP error status is a failure, and
// so is a body over `max_bytes` (0: no limit). True when the file is there.
bool DownloadFile(TEnv& env, const std::string& url, const std::string& target,
                  const std::atomic<bool>* cancel = nullptr, uint64_t max_bytes = 0);

// Runs a program with an argument vector, never a shell; `output` gets its
// standard output and error, merged and trimmed. Killed after limit_ms
// (0 or less: no limit). True when it exited with code 0 in time.
bool RunProcess(TEnv& env, const std::string& program, const std::vector<std::string>& args,
                std::string& output, int limit_ms);

// Starts a program in its own session and does not wait; true when it started.
bool RunDetached(TEnv& env, const std::string& program, const std::vector<std::string>& args);

// Asks the desktop to open `text` (trimmed) in the browser. Refuses
// anything but an http or https address, and any address holding a control
// character, a blank, a double quote, "$", "'" or "`". True when the
// browser was asked.
bool OpenUrl(TEnv& env, const std::string& text);

}  // namespace tovani
