/*
 * Fills a THttpResponse in place. The JSON writers set status, type and headers, and drop any file
 * or stream left from before. SendStaticFile checks the path with stat and hands the file to the
 * server by path.
 */
#include "http/responses.h"

#include <sys/stat.h>

namespace tovani {

// Copies the body and forwards to the moving overload, so both share one set of headers.
void SendJson(THttpResponse& res, const std::string& body, int status) { SendJson(res, std::string(body), status); }

void SendJson(THttpResponse& res, std::string&& body, int status) {
  res.status = status;
  res.content_type = "application/json; charset=utf-8";
  res.SetHeader("Connection", "close");
  res.SetHeader("Cache-Control", "no-cache");
  res.body = std::move(body);
  // A set file_path or stream would be sent instead of `body`, so any left from earlier are
  // cleared.
  res.file_path.clear();
  res.stream.reset();
}

void SendStaticFile(THttpResponse& res, const std::string& path, const std::string& content_type) {
  struct stat sb {};
  // A failed stat or anything not a regular file, such as a folder, answers 404.
  if (stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    res.status = 404;
    res.content_type.clear();
    res.body = "Not found";
    return;
  }
  res.status = 200;
  res.content_type = content_type;
  res.SetHeader("Connection", "close");
  // rfind at 0 tests for a prefix: "font/woff2" gets a day's max-age, "text/css" gets no-cache.
  res.SetHeader("Cache-Control", content_type.rfind("font/", 0) == 0 ? "public, max-age=86400" : "no-cache");
  res.file_path = path;
}

}  // namespace tovani
