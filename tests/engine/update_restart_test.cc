// An update end to end: the built engine, in an application folder of its
// own, downloads a signed and verified new program from a fake vendor service (a copy
// of itself), and a restart request swaps it in and starts it again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/json.h"
#include "engine_fixture.h"
#include "support/fake_http_server.h"
#include "support/release_key.h"

// The child gets a filtered copy of this process's environment, so the global variable list is
// read directly.
extern char** environ;

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListening = "[Kestrova] Local engine listening at http://127.0.0.1:";

// The next port announced on `fd`, or 0 after the limit.
int NextListeningPort(int fd, int limit_ms) {
  // Reads one byte at a time so that nothing after the announcing line is taken from the pipe,
  // because the same descriptor is read again later for the restarted engine's announcement.
  std::string line;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // The 100 ms poll timeout lets the deadline be checked even while the engine prints nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    // End of file (every writer closed) or a read error ends the search at once with 0.
    if (read(fd, &c, 1) != 1) return 0;
    if (c != '\n') {
      line += c;
      continue;
    }
    // rfind at position 0 is a starts-with test; lines without the prefix are dropped.
    if (line.rfind(kListening, 0) == 0) return std::atoi(line.c_str() + std::string(kListening).size());
    line.clear();
  }
  return 0;
}

// The pid of a running process whose executable is `exe`, or 0.
pid_t ProcessOf(const fs::path& exe) {
  std::error_code ec;
  // The error_code overloads keep /proc entries that vanish or cannot be read from throwing, and a
  // failed read_symlink gives an empty path that never equals exe.
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(e.path() / "exe", link_ec) == exe) return static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
  }
  return 0;
}

TEST(UpdateRestartTest, VerifiedUpdateIsSwappedInAndStarted) {
  TTempDir dir;
  const fs::path app = dir.Path() / "app";
  fs::create_directories(app);
  const fs::path exe = app / "tovani-gas";
  // A private folder keeps the updates directory and the backup out of the build tree, and the
  // served "new" program is the same bytes, so the later file comparison with program holds.
  fs::copy_file(TOVANI_APP_BINARY, exe);
  const std::string program = ReadFile(TOVANI_APP_BINARY);

  TFakeHttpServer vendor;
  TTestReleaseKey key;
  // The manifest offers 1.3.0 with the hash of the served bytes and a signature from the test key
  // over the version and the bytes.
  vendor.Route("GET", "/api/suite/tovani-gas-water/update-manifest",
               TFakeReply(200, TJson({{"latest_version", "1.3.0"},
                                      {"binary_update_url", vendor.Url("/engine.bin")},
                                      {"binary_sha256", Sha256Hex(program)},
                                      {"binary_signature", key.Sign("1.3.0", program)}})
                                   .dump()));
  vendor.Route("GET", "/engine.bin", TFakeReply(200, program, "application/octet-stream"));

  int out[2];
  // Close-on-exec on both ends means only the dup2'd stdout copy reaches the child.
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> vars = {"TOVANI_API_BASE=" + vendor.Url(""), "TOVANI_HEADLESS=1",
                                   "TOVANI_UPDATE_KEY=" + key.PublicHex()};
  // Any TOVANI_ variable already in the test environment is dropped so it cannot override the
  // three set above.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TOVANI_", 0) != 0) vars.push_back(*e);
  std::vector<char*> envp;
  // envp points into the strings of vars, which must stay alive and unchanged until posix_spawn
  // has returned.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string exe_text = exe.string();
  char* argv[] = {exe_text.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe_text.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Without closing the parent's write end the pipe would never reach end of file, and a vanished
  // engine would only show up as a timeout.
  close(out[1]);
  // Runs on every early ASSERT return; it kills whatever process runs exe, which after the swap is
  // no longer pid.
  struct TCleanup {
    int fd;
    const fs::path& exe;
    ~TCleanup() {
      close(fd);
      if (pid_t left = ProcessOf(exe)) kill(left, SIGKILL);
    }
  } cleanup{out[0], exe};

  const int port = NextListeningPort(out[0], 20000);
  ASSERT_GT(port, 0);
  bool ready = false;
  // Up to 200 polls 100 ms apart, about 20 s, for the download and verification to finish.
  for (int i = 0; i < 200 && !ready; ++i) {
    THttpResult info = HttpCall(port, "GET", "/api/tovani/info");
    ready = info.status == 200 && TJson::parse(info.body)["update"]["readyToRestart"] == true;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(ready) << "the update was not downloaded and verified";
  ASSERT_TRUE(fs::exists(app / "updates" / "tovani-gas-water_1.3.0_linux64.bin"));

  // The restarted engine (the same version) must not be offered it again.
  vendor.Route("GET", "/api/suite/tovani-gas-water/update-manifest", TFakeReply(200, R"({"latest_version":"1.2.0"})"));
  // The reply is ignored; what counts is that the original process exits with status 0.
  HttpCall(port, "POST", "/api/tovani/restart-update", "");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The script waits, swaps and starts the new program, which writes to
  // the same output.
  const int again = NextListeningPort(out[0], 30000);
  ASSERT_GT(again, 0) << "the new engine did not start";
  EXPECT_EQ(HttpCall(again, "GET", "/api/state").status, 200);
  EXPECT_TRUE(fs::exists(app / "tovani-gas.bak"));
  EXPECT_EQ(ReadFile(exe), program);
  EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_FALSE(fs::exists(app / "updates" / "tovani-gas-water_1.3.0_linux64.bin"));
  EXPECT_FALSE(fs::exists(app / "updates" / "apply_update.sh"));
  // The restarted engine is not a child of the test, so it cannot be waited on; it is found
  // through /proc and polled for up to 100 × 50 ms.
  const pid_t restarted = ProcessOf(exe);
  ASSERT_GT(restarted, 0);
  kill(restarted, SIGTERM);
  for (int i = 0; i < 100 && ProcessOf(exe); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace tovani::testing
