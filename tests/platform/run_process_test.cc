// Child processes of the real environment: merged output, exit codes, the
// time limit, large outputs, and a clean start whatever the engine did to
// its own signals and descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/linux_env.h"
#include "support/test_support.h"

namespace tovani {
namespace {

using namespace std::chrono_literals;

class LinuxEnvProcessTest : public ::testing::Test {
 protected:
  LinuxEnvProcessTest() : env_(dir_.Path().string()) {}

  TProcessResult Shell(const std::string& script, int limit_ms = 10000) {
    return env_.RunProcess("/bin/sh", {"-c", script}, limit_ms);
  }

  testing::TTempDir dir_;
  TLinuxEnv env_;
};

// True once the process is gone or only a zombie waiting for its parent.
bool ProcessEnded(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t paren = line.rfind(')');
  return paren == std::string::npos || line.substr(paren + 2, 1) == "Z";
}

unsigned long long SignalBit(int sig) { return 1ull << (sig - 1); }

// A signal set line ("SigBlk:\t<hex>") of /proc/<pid>/status text.
unsigned long long SignalSet(const std::string& status, const std::string& name) {
  size_t at = status.find(name + ":\t");
  return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
}

TEST_F(LinuxEnvProcessTest, MergesOutputAndReportsTheExitCode) {
  struct TCase {
    std::string script;
    bool ok;
    std::string output;
  } cases[] = {
      {"echo out; echo err >&2", true, "out\nerr"},
      {"echo '  padded  '; echo", true, "padded"},
      {"echo partial; echo why >&2; exit 3", false, "partial\nwhy"},
      {"kill -9 $$", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TProcessResult r = Shell(c.script);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.output, c.output);
  }
}

TEST_F(LinuxEnvProcessTest, FindsProgramsOnThePathAndFailsOnMissingOnes) {
  EXPECT_TRUE(env_.RunProcess("true", {}, 5000).ok);
  TProcessResult missing = env_.RunProcess("tovani-no-such-program", {"x"}, 5000);
  EXPECT_FALSE(missing.ok);
  // Arguments are never read by a shell.
  TProcessResult literal = env_.RunProcess("echo", {"$HOME", "a;b", "`id`"}, 5000);
  EXPECT_TRUE(literal.ok);
  EXPECT_EQ(literal.output, "$HOME a;b `id`");
}

TEST_F(LinuxEnvProcessTest, KillsTheChildAndWhatItStartedAtTheLimit) {
  const auto start = std::chrono::steady_clock::now();
  TProcessResult r = Shell("sleep 30 & echo $!; wait", 300);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_FALSE(r.ok);
  EXPECT_LT(elapsed, 5s);
  ASSERT_FALSE(r.output.empty()) << "the output before the kill is kept";
  // The grandchild holding the pipe went with its parent.
  bool ended = false;
  for (int i = 0; i < 100 && !(ended = ProcessEnded(r.output)); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(ended) << "pid " << r.output;
}

TEST_F(LinuxEnvProcessTest, ReadsALargeOutputWhileTheChildRuns) {
  TProcessResult r = Shell("head -c 6000000 /dev/zero | tr '\\000' x; echo", 30000);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.output.size(), 6000000u);
  EXPECT_EQ(r.output.find_first_not_of('x'), std::string::npos);
}

TEST_F(LinuxEnvProcessTest, ChildStartsWithDefaultSignalsAndNoInheritedDescriptors) {
  // As the engine runs: stop signals blocked in every thread, SIGPIPE
  // ignored, and some descriptor opened without close-on-exec.
  sigset_t stop, old_mask;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, &old_mask);
  struct sigaction ignore {}, old_pipe {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  const std::string probe = dir_.File("inherited_probe");
  int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);

  TProcessResult status = env_.RunProcess("cat", {"/proc/self/status"}, 5000);
  TProcessResult fds = env_.RunProcess("ls", {"-l", "/proc/self/fd/"}, 5000);

  close(fd);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  ASSERT_TRUE(status.ok) << status.output;
  const unsigned long long ours = SignalBit(SIGINT) | SignalBit(SIGTERM) | SignalBit(SIGPIPE);
  EXPECT_EQ(SignalSet(status.output, "SigBlk") & ours, 0u) << status.output;
  EXPECT_EQ(SignalSet(status.output, "SigIgn") & ours, 0u) << status.output;
  ASSERT_TRUE(fds.ok) << fds.output;
  EXPECT_EQ(fds.output.find("inherited_probe"), std::string::npos) << fds.output;
}

}  // namespace
}  // namespace tovani
