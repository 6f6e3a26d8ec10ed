// The engine's own answer writers: every answer they fill carries
// Connection "close"; JSON and files carry Cache-Control "no-cache", fonts
// are cacheable for a day.
#pragma once

#include <string>

#include "http/http_server.h"

namespace tovani {

// Fills a JSON answer: status, "application/json; charset=utf-8",
// Connection close, Cache-Control no-cache.
void SendJson(THttpResponse& res, const std::string& body, int status);
// The same, taking the body over: documents run to megabytes.
void SendJson(THttpResponse& res, std::string&& body, int status);
// Streams a file (200, cacheable a day for font/ types) or answers 404 "Not found".
void SendStaticFile(THttpResponse& res, const std::string& path, const std::string& content_type);

}  // namespace tovani
