// The real Linux environment rooted in a test's own application folder,
// with the clock read from a variable the test moves, environment
// variables the test sets, desktop notices recorded instead of shown, and
// the machine's addresses and route table as the test sets them.
// Header-only.
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux_env.h"

namespace tovani::testing {

class TTestEnv : public TLinuxEnv {
 public:
  TTestEnv(const std::string& app_folder, const std::time_t* now) : TLinuxEnv(app_folder), now_(now) {}

  std::time_t Now() override { return *now_; }

  // Variables set here win over the process's own.
  std::string Var(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = vars_.find(name);
    return it != vars_.end() ? it->second : TLinuxEnv::Var(name);
  }
  void SetVar(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    vars_[name] = value;
  }

  // Records "title|text"; shown only when the test says a desktop is there.
  bool ShowDesktopNotice(const std::string&, const std::string& title, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(title + "|" + text);
    return desktop_;
  }
  void SetDesktop(bool shown) {
    std::lock_guard<std::mutex> lock(mutex_);
    desktop_ = shown;
  }
  std::vector<std::string> Notices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
  }

  // The machine's own network until a test sets one.
  std::vector<TIpv4Address> Ipv4Addresses() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return network_set_ ? addresses_ : TLinuxEnv::Ipv4Addresses();
  }
  std::string RouteTable() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return network_set_ ? route_table_ : TLinuxEnv::RouteTable();
  }
  void SetNetwork(std::vector<TIpv4Address> addresses, std::string route_table) {
    std::lock_guard<std::mutex> lock(mutex_);
    network_set_ = true;
    addresses_ = std::move(addresses);
    route_table_ = std::move(route_table);
  }

 private:
  const std::time_t* now_;
  std::mutex mutex_;
  std::map<std::string, std::string> vars_;
  std::vector<std::string> notices_;
  bool desktop_ = false;
  bool network_set_ = false;
  std::vector<TIpv4Address> addresses_;
  std::string route_table_;
};

}  // namespace tovani::testing
