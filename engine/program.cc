/*
 * Host-side helpers for the engine process. They detect the headless switches, read a port out of
 * a URL, and probe that port on loopback until the server answers. They then pick the interface:
 * headless serving, the web view host, or the browser with the controller.
 */
#include "engine/program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "engine/host_window.h"
#include "base/text.h"
#include "platform/platform.h"

namespace tovani {
namespace {

std::string LocalUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

}  // namespace

bool IsHeadlessRequested(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // " --Headless " counts: arguments are trimmed and lower-cased before the comparison.
    std::string s = AsciiLower(Trim(a));
    if (s == "--headless" || s == "--headless-server" || s == "--server-only") return true;
  }
  const char* env = std::getenv("TOVANI_HEADLESS");
  return env && AsciiUpper(env) == "1";
}

int PortFromUrl(const std::string& url, int def) {
  size_t scheme = url.find("://");
  std::string s = scheme == std::string::npos ? url : url.substr(scheme + 3);
  size_t colon = s.find(':');
  if (colon == std::string::npos) return def;
  s = s.substr(colon + 1);
  size_t slash = s.find('/');
  if (slash != std::string::npos) s = s.substr(0, slash);
  long long n;
  if (!ParseInt(s, n)) return def;
  return n >= 1 && n <= 65535 ? static_cast<int>(n) : def;
}

bool IsLocalPortOpen(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A successful connect means something is listening; the socket is closed straight away either
  // way.
  bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return open;
}

std::string WaitForLocalServer(const std::string& url, int limit_ms) {
  // Only the given port: a neighbouring port that answers is another
  // engine's, not ours.
  int port = PortFromUrl(url, 19000);
  // Only the sleeps are counted, so the real wait can exceed the limit; with 6500 ms there are up
  // to 163 probes.
  for (int elapsed = 0; elapsed < limit_ms; elapsed += 40) {
    if (IsLocalPortOpen(static_cast<uint16_t>(port))) return LocalUrl(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return url;
}

void RunHeadless(const std::string& url) {
  std::cout << kListeningLine << url << std::endl;
  while (!platform::WaitForStopSignal(1000)) {
  }
}

void ShowUserInterface(const std::string& title, const std::string& url, int width, int height,
                       const std::vector<std::string>& args, const std::string& app_folder) {
  // The wait also runs when headless, so the printed address is the loopback URL on the port that
  // answered.
  std::string shown = WaitForLocalServer(url, 6500);
  if (IsHeadlessRequested(args)) return RunHeadless(shown);
  if (!RunWebViewHost(title, shown, width, height, app_folder)) RunControllerWindow(title, shown, app_folder);
}

}  // namespace tovani
