#include "platform/linux_env.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/platform.h"

namespace tovani {

TLinuxEnv::TLinuxEnv(std::string app_folder) : paths_(TAppPaths::At(std::move(app_folder))) {}

std::time_t TLinuxEnv::Now() { return std::time(nullptr); }

int64_t TLinuxEnv::MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

THttpReply TLinuxEnv::HttpRequest(const THttpCall&) { return {}; }

bool TLinuxEnv::DownloadFile(const std::string&, const std::string&, const std::atomic<bool>*) { return false; }

TProcessResult TLinuxEnv::RunProcess(const std::string&, const std::vector<std::string>&, int) { return {}; }

bool TLinuxEnv::RunDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return platform::SpawnDetached(argv);
}

bool TLinuxEnv::OpenBrowser(const std::string& url) { return platform::OpenUrlInBrowser(url); }

bool TLinuxEnv::ShowDesktopNotice(const std::string&, const std::string&, const std::string&) { return false; }

std::string TLinuxEnv::Var(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::string TLinuxEnv::HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::vector<std::string> TLinuxEnv::Ipv4Addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
      out.emplace_back(text);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace tovani
