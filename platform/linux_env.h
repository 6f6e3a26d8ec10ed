// TLinuxEnv: the real environment on Linux. Outbound HTTP runs in the
// process with libcurl; child processes start with posix_spawn and an
// argument vector, never through a shell; the browser is xdg-open and
// desktop notices are notify-send, when a graphical session is present.
#pragma once

#include <atomic>
#include <string>

#include "platform/env.h"

namespace tovani {

class TLinuxEnv : public TEnv {
 public:
  // `app_folder`: the application folder (the executable's, or a test's).
  explicit TLinuxEnv(std::string app_folder);

  // Time limits of outbound requests and downloads, in milliseconds
  // (16000 and 120000 unless changed; tests shorten them).
  void SetHttpLimits(int request_ms, int download_ms);

  const TAppPaths& Paths() const override { return paths_; }
  std::time_t Now() override;
  int64_t MonotonicMs() override;
  THttpReply HttpRequest(const THttpCall& call) override;
  bool DownloadFile(const std::string& url, const std::string& target, const std::atomic<bool>* cancel = nullptr,
                    uint64_t max_bytes = 0) override;
  TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                            int limit_ms) override;
  bool RunDetached(const std::string& program, const std::vector<std::string>& args) override;
  bool OpenBrowser(const std::string& url) override;
  bool ShowDesktopNotice(const std::string& app_name, const std::string& title, const std::string& text) override;
  std::string Var(const std::string& name) override;
  std::string HostName() override;
  std::vector<TIpv4Address> Ipv4Addresses() override;
  std::string RouteTable() override;

 private:
  TAppPaths paths_;
  std::atomic<int> request_limit_ms_{16000};
  std::atomic<int> download_limit_ms_{120000};
};

}  // namespace tovani
