// Fuzzes the engine's whole request chain (the door, the suite manager with
// its access gate and routes, the interface files, the depot routes) in
// process, without sockets. Each input is one request written as text:
//
//   POST /api/delivery?x=1      the method, then the target
//   Host: 127.0.0.1:19028       header lines, up to a blank line
//
//   {"customer_name":"A"}       the body: everything after the blank line
//
// Every input meets a fresh engine on a copy of one depot with demonstration
// data, so a failure replays from its input alone. Nothing leaves the
// process: outbound HTTP, downloads, child processes, the browser and
// desktop notices all fail at once. Besides crashes and undefined behaviour
// it checks that every JSON answer is JSON and every status is an HTTP one.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/engine_app.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/linux_env.h"
#include "suite/tovani_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace tovani;

// The real Linux environment for the folders, with every way out of the
// process closed and a fixed clock and machine.
class TFuzzEnv : public TLinuxEnv {
 public:
  explicit TFuzzEnv(const std::string& folder) : TLinuxEnv(folder) {}
  std::time_t Now() override { return 1741345509; }  // 2025-03-07 11:05:09 UTC
  THttpReply HttpRequest(const THttpCall&) override { return {false, 0, "offline"}; }
  bool DownloadFile(const std::string&, const std::string&, const std::atomic<bool>*, uint64_t) override { return false; }
  TProcessResult RunProcess(const std::string&, const std::vector<std::string>&, int) override { return {}; }
  bool RunDetached(const std::string&, const std::vector<std::string>&) override { return false; }
  bool OpenBrowser(const std::string&) override { return false; }
  bool ShowDesktopNotice(const std::string&, const std::string&, const std::string&) override { return false; }
  std::string Var(const std::string&) override { return {}; }
  std::string HostName() override { return "till-1"; }
  std::vector<TIpv4Address> Ipv4Addresses() override { return {{"wlan0", "192.168.1.20"}}; }
  std::string RouteTable() override { return {}; }
};

[[noreturn]] void Fail(const char* what, const THttpRequest& req, const THttpResponse& res) {
  std::fprintf(stderr, "router_fuzz: %s\n%s %s -> %d\n%.2000s\n", what, req.method.c_str(), req.path.c_str(),
               res.status, res.body.c_str());
  std::abort();
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Percent-decoding as the HTTP server does it; `plus` also turns '+' into
// a blank (query parameters).
std::string Decode(std::string_view s, bool plus) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += plus && s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Takes the next line (without its line end) off the front of `rest`.
std::string_view NextLine(std::string_view& rest) {
  size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

THttpRequest ReadRequest(std::string_view rest) {
  THttpRequest req;
  req.client_address = "127.0.0.1";
  std::string_view first = NextLine(rest);
  size_t space = first.find(' ');
  req.method = std::string(first.substr(0, space));
  std::string_view target = space == std::string_view::npos ? std::string_view() : first.substr(space + 1);
  size_t q = target.find('?');
  req.path = Decode(target.substr(0, q), false);
  if (q != std::string_view::npos) {
    req.query = std::string(target.substr(q + 1));
    std::string_view params = target.substr(q + 1);
    while (!params.empty()) {
      size_t amp = params.find('&');
      std::string_view pair = params.substr(0, amp);
      size_t eq = pair.find('=');
      req.params.emplace(Decode(pair.substr(0, eq), true),
                         eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1), true));
      params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    }
  }
  while (!rest.empty()) {
    std::string_view line = NextLine(rest);
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    req.headers.emplace(AsciiLower(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  req.body = std::string(rest);
  return req;
}

// A scratch folder in memory when the machine has one: every input copies
// a depot and opens it.
std::string MakeFolder(const char* name) {
  std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
  std::string pattern = base + "/tovani_fuzz_" + name + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern + "/";
}

struct TFolders {
  std::string templ;  // the depot every input starts from
  std::string work;   // the copy one input runs on

  TFolders() : templ(MakeFolder("template")), work(MakeFolder("work")) {
    TFuzzEnv env(templ);
    TEngineApp seeded(env, 19028, true);
  }
  ~TFolders() {
    std::error_code ec;
    fs::remove_all(templ, ec);
    fs::remove_all(work, ec);
  }
};

TFolders& Folders() {
  static TFolders folders;
  return folders;
}

// libFuzzer's time-out alarm interrupts system calls; the kernel's file copy
// is not restarted and reports EINTR, which says nothing about the input.
void FreshWorkCopy(const TFolders& folders) {
  for (int attempt = 0;; ++attempt) {
    fs::remove_all(folders.work);
    try {
      fs::copy(folders.templ, folders.work, fs::copy_options::recursive);
      return;
    } catch (const fs::filesystem_error& e) {
      if (e.code() != std::errc::interrupted || attempt == 20) throw;
    }
  }
}

// Printing and the modem reach the machine's print scheduler and serial
// ports, outside the process; they are not fuzzed here.
bool ReachesDevices(const std::string& path) { return StartsWith(path, "/api/tovani/hardware/"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THttpRequest req = ReadRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (ReachesDevices(req.path)) return 0;

  TFolders& folders = Folders();
  FreshWorkCopy(folders);
  THttpResponse res;
  {
    TFuzzEnv env(folders.work);
    TEngineApp app(env, 19028);
    app.Suite().SetProcessEnd([] {});
    app.HandleRequest(req, res);
  }
  if (res.status < 100 || res.status > 599) Fail("not an HTTP status", req, res);
  if (StartsWith(res.content_type, "application/json") && !res.body.empty() &&
      !TJson::accept(res.body))
    Fail("a JSON answer that is not JSON", req, res);
  return 0;
}
