// The real Linux environment rooted in a test's own application folder,
// with the clock read from a variable the test moves. Header-only.
#pragma once

#include <ctime>
#include <string>

#include "platform/linux_env.h"

namespace tovani::testing {

class TTestEnv : public TLinuxEnv {
 public:
  TTestEnv(const std::string& app_folder, const std::time_t* now) : TLinuxEnv(app_folder), now_(now) {}
  std::time_t Now() override { return *now_; }

 private:
  const std::time_t* now_;
};

}  // namespace tovani::testing
