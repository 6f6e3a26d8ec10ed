/*
 * Shared test helpers: a scratch folder removed on destruction, clocks built from local time or a
 * variable, a decimal-comma locale switch, raw HTTP calls to a loopback port, and a free-port
 * probe. HttpCall and HttpCallWithHeaders only build request text and hand it to HttpExchange,
 * which sends it through the bench loopback harness and parses whatever answer arrived into
 * status, lower-cased headers and body.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>

#include "bench/harness/loopback_http.h"

namespace tovani::testing {

// The name joins the process id, a process-wide counter and a random suffix: the counter keeps
// folders of one process apart, the process id those of processes running together.
TTempDir::TTempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("tovani_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(rd() % 100000));
  std::filesystem::create_directories(path_);
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

// Fields are calendar numbers: year 2025 becomes tm_year 125 and month 3 becomes tm_mon 2;
// tm_isdst of -1 lets mktime decide whether daylight saving applies.
std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The clock reads *t on each call, so moving the variable moves the clock; t must outlive it.
TClock FixedClock(const std::time_t* t) {
  return [t] { return *t; };
}

// Tries the names in order and keeps the first one the system accepts; this changes the
// process-wide locale and does not restore it; nullptr when none is installed.
const char* SetDecimalCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE"})
    if (std::setlocale(LC_ALL, name) != nullptr) return name;
  return nullptr;
}

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

THttpResult HttpCall(int port, const std::string& method, const std::string& target, const std::string& body,
                     const std::string& content_type) {
  return HttpExchange(port, bench::RequestText(method, target, body, content_type));
}

THttpResult HttpCallWithHeaders(int port, const std::string& method, const std::string& target,
                                const std::vector<std::string>& headers, const std::string& body) {
  // Connection: close makes the server end the exchange after one answer.
  std::string req = method + " " + target + " HTTP/1.1\r\nConnection: close\r\n";
  bool has_host = false;
  for (const std::string& h : headers) {
    // A caller's Host header is found by comparing its first five characters case-insensitively;
    // only without one is the loopback host added.
    has_host = has_host || Lower(h.substr(0, 5)) == "host:";
    req += h + "\r\n";
  }
  if (!has_host) req += "Host: 127.0.0.1\r\n";
  // A POST always carries Content-Length, 0 for an empty body.
  if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return HttpExchange(port, req + "\r\n" + body);
}

THttpResult HttpExchange(int port, const std::string& request) {
  THttpResult result;
  // Whatever came before a broken connection still counts: a test judges
  // the answer the server managed to send.
  bench::TLoopbackAnswer answer = bench::Exchange(port, request, true, 30);
  // With no head at all, the result keeps its default status and empty body.
  if (answer.head.empty()) return result;
  const std::string& head = answer.head;
  const std::string& rest = answer.body;
  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  size_t sp = status_line.find(' ');
  // The status is the number after the first space, so "HTTP/1.1 404 Not Found" gives 404; with no
  // space it is 0.
  result.status = sp == std::string::npos ? 0 : std::atoi(status_line.c_str() + sp + 1);
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      // Names are lower-cased and leading spaces stripped from values; a repeated header keeps
      // only its last value.
      result.headers[Lower(line.substr(0, colon))] = value;
    }
    pos = e + 2;
  }
  auto te = result.headers.find("transfer-encoding");
  if (te != result.headers.end() && Lower(te->second).find("chunked") != std::string::npos) {
    // A body cut short keeps what came: the test judges it.
    bench::DecodeChunked(rest, result.body);
  } else {
    result.body = std::move(answer.body);
  }
  return result;
}

// Binds port 0 on loopback, reads the port the system assigned, then closes the socket, so the
// port is known to be free only at the moment it was probed.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

}  // namespace tovani::testing
