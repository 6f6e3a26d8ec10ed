/*
 * Linux environment that mostly delegates. HTTP goes to the libcurl helpers with limits held in
 * the object, and processes go to the process runner. Machine queries use libc and /proc. The
 * constructor starts libcurl before other threads can make requests, and SetHttpLimits affects
 * only calls made after it.
 */
#include "platform/linux_env.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/curl_http.h"
#include "platform/platform.h"
#include "platform/process_runner.h"

namespace tovani {

namespace {
// A desktop notice that has not gone out by then is not worth waiting for.
constexpr int kNoticeLimitMs = 4500;

// The program is argv[0], followed by the args: "notify-send" with four args gives five entries.
std::vector<std::string> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}
}  // namespace

TLinuxEnv::TLinuxEnv(std::string app_folder) : paths_(TAppPaths::At(std::move(app_folder))) {
  platform::InitOutboundHttp();
}

void TLinuxEnv::SetHttpLimits(int request_ms, int download_ms) {
  request_limit_ms_ = request_ms;
  download_limit_ms_ = download_ms;
}

std::time_t TLinuxEnv::Now() { return std::time(nullptr); }

int64_t TLinuxEnv::MonotonicMs() {
  using namespace std::chrono;
  // steady_clock never goes back, unlike time(); its epoch is arbitrary.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

THttpReply TLinuxEnv::HttpRequest(const THttpCall& call) { return platform::CurlRequest(call, request_limit_ms_); }

bool TLinuxEnv::DownloadFile(const std::string& url, const std::string& target, const std::atomic<bool>* cancel,
                             uint64_t max_bytes) {
  return platform::CurlDownload(url, target, cancel, download_limit_ms_, max_bytes);
}

TProcessResult TLinuxEnv::RunProcess(const std::string& program, const std::vector<std::string>& args,
                                     int limit_ms) {
  return platform::RunCaptured(Argv(program, args), limit_ms);
}

bool TLinuxEnv::RunDetached(const std::string& program, const std::vector<std::string>& args) {
  return platform::SpawnDetached(Argv(program, args));
}

bool TLinuxEnv::OpenBrowser(const std::string& url) { return platform::OpenUrlInBrowser(url); }

bool TLinuxEnv::ShowDesktopNotice(const std::string& app_name, const std::string& title, const std::string& text) {
  // With neither display variable set there is no desktop session, so false comes back without
  // running anything.
  if (Var("DISPLAY").empty() && Var("WAYLAND_DISPLAY").empty()) return false;
  // "--" ends the options: a title beginning with "-" is still a title.
  return RunProcess("notify-send", {"--app-name=" + app_name, "--", title, text}, kNoticeLimitMs).ok;
}

std::string TLinuxEnv::Var(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::string TLinuxEnv::HostName() {
  char name[256] = {};
  // The zeroed buffer and the size minus one keep the name terminated even if gethostname
  // truncates it without a null.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::vector<TIpv4Address> TLinuxEnv::Ipv4Addresses() {
  std::vector<TIpv4Address> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries with no address or another family, such as IPv6, are skipped; an interface with
    // several IPv4 addresses gives one entry each.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
      out.push_back({a->ifa_name ? a->ifa_name : "", text});
  }
  freeifaddrs(list);
  return out;
}

std::string TLinuxEnv::RouteTable() {
  std::ifstream in("/proc/net/route", std::ios::binary);
  // An unreadable file gives an empty string.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tovani
