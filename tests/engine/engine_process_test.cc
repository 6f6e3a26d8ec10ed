// The built engine as a process: copied with its ui folder into a fresh
// application folder, started headless, used over HTTP and stopped with
// SIGTERM, after which its records must be on disk and the log folded in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include "depot/depot_fixture.h"
#include "engine_fixture.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using testing::HttpCall;
using testing::THttpResult;

constexpr const char* kListening = "[Kestrova] Local engine listening at http://127.0.0.1:";

// One engine process in an application folder of its own. Killed and reaped
// when the test is over, whatever happened.
class TEngineProcess {
 public:
  explicit TEngineProcess(const fs::path& app) : app_(app) {
    fs::create_directories(app_);
    fs::copy_file(TOVANI_APP_BINARY, app_ / "tovani-gas");
    fs::permissions(app_ / "tovani-gas", fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(fs::path(TOVANI_APP_DIR) / "ui"))
      fs::copy(fs::path(TOVANI_APP_DIR) / "ui", app_ / "ui", fs::copy_options::recursive);
  }
  ~TEngineProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  TEngineProcess(const TEngineProcess&) = delete;
  TEngineProcess& operator=(const TEngineProcess&) = delete;

  // `address_space`: a limit on the process's address space in bytes (as on
  // a small till PC), none when 0.
  void Start(rlim_t address_space = 0) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::string exe = (app_ / "tovani-gas").string();
    std::string err_path = (app_.parent_path() / (app_.filename().string() + "_stderr.txt")).string();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      dup2(fds[1], STDOUT_FILENO);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, STDERR_FILENO);
      int null_in = open("/dev/null", O_RDONLY);
      if (null_in >= 0) dup2(null_in, STDIN_FILENO);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (address_space) {
        rlimit limit{address_space, address_space};
        setrlimit(RLIMIT_AS, &limit);
      }
      execl(exe.c_str(), exe.c_str(), "--headless", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }

  // The first line the engine writes, or empty after the limit.
  std::string ReadLine(int limit_ms) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // The port announced on the listening line, or 0.
  int ListeningPort() {
    std::string line = ReadLine(20000);
    EXPECT_EQ(line.rfind(kListening, 0), 0u) << "engine wrote: " << line;
    if (line.rfind(kListening, 0) != 0) return 0;
    std::string rest = line.substr(std::string(kListening).size());
    EXPECT_EQ(rest.size() > 1 ? rest.back() : '\0', '/') << line;
    return std::atoi(rest.c_str());
  }

  // Sends SIGTERM and waits for the exit; the exit status, or -1 on time-out.
  int Terminate(int limit_ms) {
    kill(pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  const fs::path& App() const { return app_; }

  // Limits the running engine's address space to what it maps now plus
  // `headroom` bytes.
  void LimitAddressSpaceTo(rlim_t headroom) {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    rlim_t mapped = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) mapped = std::stoull(line.substr(7)) * 1024;
    ASSERT_GT(mapped, 0u);
    rlimit limit{mapped + headroom, mapped + headroom};
    ASSERT_EQ(prlimit(pid_, RLIMIT_AS, &limit, nullptr), 0);
  }

 private:
  fs::path app_;
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(EngineProcessTest, HeadlessEngineServesAndStopsCleanlyOnSigterm) {
  testing::TTempDir dir;
  TEngineProcess engine(dir.Path() / "first");
  engine.Start();
  int port = engine.ListeningPort();
  ASSERT_GE(port, 19028);
  ASSERT_LE(port, 19043);

  THttpResult state = HttpCall(port, "GET", "/api/state");
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(state.body.rfind("{ \"ok\" : true", 0), 0u);
  THttpResult saved = HttpCall(port, "POST", "/api/cylinder",
                               R"({"sku":"LPG-13","brand_name":"Total 13kg","category":"LPG 13kg",)"
                               R"("refill_price":3000,"full_stock":5})");
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body, R"({"ok":true,"id":1})");

  {
    // A second engine while the first runs moves up one port.
    TEngineProcess second(dir.Path() / "second");
    second.Start();
    EXPECT_EQ(second.ListeningPort(), port + 1);
    EXPECT_EQ(second.Terminate(10000), 0);
  }

  EXPECT_EQ(engine.Terminate(10000), 0);
  EXPECT_FALSE(IsLocalPortOpen(static_cast<uint16_t>(port)));

  const fs::path app = engine.App();
  for (const char* sub : {"data", "updates", "backups"}) EXPECT_TRUE(fs::is_directory(app / sub)) << sub;
  fs::path db = app / "data" / "gas_water.sqlite3";
  ASSERT_TRUE(fs::exists(db));
  fs::path wal = app / "data" / "gas_water.sqlite3-wal";
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0) << "the write-ahead log was not folded in";
  testing::TRawConnection check(db.string());
  EXPECT_EQ(testing::QueryRows(check.Get(), "SELECT sku, brand_name, full_stock FROM cylinders;"),
            (std::vector<std::string>{"LPG-13|Total 13kg|5"}));
}

// Many large bodies at once under a small address space: the depot routes
// refuse them without keeping them, and the engine serves on.
TEST(EngineProcessTest, ConcurrentLargeBodiesUnderAnAddressSpaceLimitLeaveTheEngineServing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  testing::TTempDir dir;
  TEngineProcess engine(dir.Path() / "small");
  engine.Start(rlim_t{1} << 30);
  int port = engine.ListeningPort();
  ASSERT_GT(port, 0);

  const std::string depot_body = "{\"customer_name\":\"" + std::string(16u << 20, 'a') + "\"}";
  std::vector<std::future<THttpResult>> calls;
  for (int i = 0; i < 20; ++i)
    calls.push_back(std::async(std::launch::async, [&] { return HttpCall(port, "POST", "/api/delivery", depot_body); }));
  for (auto& call : calls) {
    THttpResult r = call.get();
    EXPECT_EQ(r.status, 413) << r.body.substr(0, 200);
  }
  EXPECT_EQ(HttpCall(port, "GET", "/api/state").status, 200);
  EXPECT_EQ(HttpCall(port, "POST", "/api/cylinder", R"({"sku":"LPG-6","brand_name":"Pro 6kg","full_stock":2})").status,
            200);
  EXPECT_EQ(engine.Terminate(10000), 0);
}

// A backup file larger than the memory left: the upload goes to a file as
// it comes, so it is read to its end and answered on its merits, never cut
// off with the client still sending.
TEST(EngineProcessTest, AnUploadLargerThanTheMemoryLeftIsTakenThroughAFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  testing::TTempDir dir;
  TEngineProcess engine(dir.Path() / "tight");
  engine.Start();
  int port = engine.ListeningPort();
  ASSERT_GT(port, 0);
  engine.LimitAddressSpaceTo(rlim_t{40} << 20);

  THttpResult r = HttpCall(port, "POST", "/api/tovani/backup/restore", std::string(60u << 20, 'b'));
  EXPECT_EQ(r.status, 422) << r.body.substr(0, 200);
  EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"Select a saved backup from the list or choose a backup file to "
                    "restore.\"}");
  EXPECT_EQ(HttpCall(port, "GET", "/api/state").status, 200);
  EXPECT_EQ(engine.Terminate(10000), 0);
}

}  // namespace
}  // namespace tovani
