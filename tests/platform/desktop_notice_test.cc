// Desktop notices go to notify-send only when a graphical session is there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/linux_env.h"
#include "support/test_support.h"

namespace tovani {
namespace {

// The real environment with its variables and child processes faked.
class TNoticeEnv : public TLinuxEnv {
 public:
  // All real behaviour except the two overrides comes from TLinuxEnv, working in the given folder.
  explicit TNoticeEnv(const std::string& folder) : TLinuxEnv(folder) {}
  // Only the vars map is consulted, so a missing name reads as empty, like an unset variable.
  std::string Var(const std::string& name) override {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  }
  // Records each call and reports process_ok without starting anything.
  TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                            int limit_ms) override {
    runs.push_back({program, args, limit_ms});
    return {process_ok, ""};
  }

  struct TRun {
    std::string program;
    std::vector<std::string> args;
    int limit_ms;
  };
  std::map<std::string, std::string> vars;
  bool process_ok = true;
  std::vector<TRun> runs;
};

class DesktopNoticeTest : public ::testing::Test {
 protected:
  DesktopNoticeTest() : env_(dir_.Path().string()) {}
  testing::TTempDir dir_;
  TNoticeEnv env_;
};

// With vars empty, neither DISPLAY nor WAYLAND_DISPLAY is set, so the call returns false and runs
// nothing.
TEST_F(DesktopNoticeTest, NothingRunsWithoutAGraphicalSession) {
  EXPECT_FALSE(env_.ShowDesktopNotice("Tovani Gas", "Backup finished", "All records saved."));
  EXPECT_TRUE(env_.runs.empty());
}

TEST_F(DesktopNoticeTest, RunsNotifySendWithTheTextsAsArguments) {
  struct TCase {
    const char* var;
    bool process_ok;
  } cases[] = {{"DISPLAY", true}, {"WAYLAND_DISPLAY", true}, {"DISPLAY", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    // The map is replaced whole each case, so exactly one display variable is set.
    env_.vars = {{c.var, ":0"}};
    env_.process_ok = c.process_ok;
    env_.runs.clear();
    // The quotes, apostrophe and $HOME must arrive unchanged as separate arguments, and the result
    // must follow process_ok.
    EXPECT_EQ(env_.ShowDesktopNotice("Tovani Gas", "-u critical", "O'Brien's \"order\" $HOME"), c.process_ok);
    ASSERT_EQ(env_.runs.size(), 1u);
    EXPECT_EQ(env_.runs[0].program, "notify-send");
    // A title that looks like an option stays a title.
    EXPECT_EQ(env_.runs[0].args, (std::vector<std::string>{"--app-name=Tovani Gas", "--", "-u critical",
                                                            "O'Brien's \"order\" $HOME"}));
    EXPECT_EQ(env_.runs[0].limit_ms, 4500);
  }
}

}  // namespace
}  // namespace tovani
