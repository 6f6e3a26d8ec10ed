// Shared test fixtures: temporary folders, fixed clocks and HTTP on loopback.
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/clock.h"

namespace tovani::testing {

// A fresh folder under the system temp folder, removed with its contents.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Unix time of the local time yyyy-mm-dd hh:nn:ss.
std::time_t LocalTime(int y, int mo, int d, int h = 12, int mi = 0, int s = 0);

// A clock that returns whatever *t holds, so a test can move time.
TClock FixedClock(const std::time_t* t);

// Switches the whole process to an installed locale with a decimal comma
// and "." grouping and returns its name, or nullptr when none is installed.
// The caller puts back std::setlocale(LC_ALL, "C") when done.
const char* SetDecimalCommaLocale();

// A minimal HTTP/1.1 client over loopback (one request per connection).
struct THttpResult {
  int status = 0;                              // 0 when the connection failed
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};
THttpResult HttpCall(int port, const std::string& method, const std::string& target,
                     const std::string& body = "",
                     const std::string& content_type = "application/json");
// The same with header lines of the test's own ("Name: value"); a Host
// line among them replaces the default one.
THttpResult HttpCallWithHeaders(int port, const std::string& method, const std::string& target,
                                const std::vector<std::string>& headers, const std::string& body = "");
// Sends a whole request text as it stands.
THttpResult HttpExchange(int port, const std::string& request);

// A loopback port that was free a moment ago.
int FreePort();

}  // namespace tovani::testing
