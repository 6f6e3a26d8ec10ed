// The real Linux environment rooted in a test's own application folder,
// with the clock read from a variable the test moves, environment
// variables the test sets, and desktop notices recorded instead of shown.
// Header-only.
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <string>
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

 private:
  const std::time_t* now_;
  std::mutex mutex_;
  std::map<std::string, std::string> vars_;
  std::vector<std::string> notices_;
  bool desktop_ = false;
};

}  // namespace tovani::testing
