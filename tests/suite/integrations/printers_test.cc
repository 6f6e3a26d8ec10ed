// Printing against a real CUPS scheduler: each test starts its own cupsd
// (as root, in a temporary folder with its own configuration and socket)
// with two raw queues whose device is a small TCP "printer" in the test,
// the way network receipt printers take jobs (AppSocket, port 9100
// style). What arrives there is compared byte for byte.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "engine/engine_fixture.h"
#include "platform/process_runner.h"
#include "platform/spawn.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using testing::THttpResult;

// A printer on 127.0.0.1 that keeps every job it receives: one connection,
// one job, read to its end.
class TSocketPrinter {
 public:
  // The address is zeroed, so sin_port is 0 and the kernel picks a free loopback port; getsockname
  // reads the chosen port back. Any failed step throws. The thread starts only after the port is
  // known.
  TSocketPrinter() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // stop_ is seen by Serve within one 50 ms poll, so join returns promptly. The listening socket
  // is closed only after join, so Serve never polls a closed descriptor.
  ~TSocketPrinter() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  // Waits for job number `n` (from 1) to arrive completely.
  std::string Job(size_t n, int limit_ms = 20000) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return jobs_.size() >= n; }))
      return "<no job " + std::to_string(n) + ">";
    return jobs_[n - 1];
  }

 private:
  // One accepted connection is one job. It is read until the peer closes or a read fails, stored
  // under the lock, and every waiter is woken.
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Polling with a 50 ms timeout instead of blocking in accept lets the loop notice stop_.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string job;
      char buf[4096];
      while (!stop_) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 50) <= 0) continue;
        ssize_t n = read(c, buf, sizeof buf);
        // A read of 0 means the sender closed the connection, which ends the job; what was read so
        // far is kept.
        if (n <= 0) break;
        job.append(buf, static_cast<size_t>(n));
      }
      close(c);
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(job);
      arrived_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  // Written by the destructor's thread and read by the serving thread, so it is atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> jobs_;  // guarded by mutex_
};

// A CUPS scheduler of the test's own: configuration, spool, logs and the
// socket it listens on all live in one temporary folder.
class TCupsScheduler {
 public:
  TCupsScheduler() {
    // mkdtemp replaces the six X characters and creates the folder with mode 0700, hence the chmod
    // below.
    char name[] = "/tmp/tovani-cups-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder");
    root_ = name;
    // Backends run as the lp user and must reach the spool below.
    chmod(root_.c_str(), 0755);
    for (const char* sub : {"etc", "spool/tmp", "cache", "state", "log"}) fs::create_directories(root_ / sub);
    // Every file location cupsd uses is pointed into the temporary root, so the scheduler touches
    // none of the system's own folders.
    Write("etc/cups-files.conf", "ServerRoot " + Path("etc") + "\nRequestRoot " + Path("spool") +
                                     "\nTempDir " + Path("spool/tmp") + "\nCacheDir " + Path("cache") +
                                     "\nStateDir " + Path("state") + "\nErrorLog " + Path("log/error_log") +
                                     "\nAccessLog " + Path("log/access_log") + "\nPageLog " +
                                     Path("log/page_log") + "\n");
    // Listens only on the socket inside the root and allows every request. This lets lpadmin and
    // the server under test use it without authentication.
    Write("etc/cupsd.conf", "Listen " + Socket() +
                                "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n");
    std::string error;
    // -f keeps cupsd in the foreground, so pid_ stays the scheduler itself; -c and -s name the two
    // files written above.
    pid_ = platform::SpawnProcess({"/usr/sbin/cupsd", "-f", "-c", Path("etc/cupsd.conf"), "-s",
                                   Path("etc/cups-files.conf")},
                                  platform::TSpawnSetup{}, error);
    if (pid_ < 0) throw std::runtime_error("cannot start cupsd: " + error);
  }
  // A negative pid signals the whole process group of pid_. The destructor waits up to 10 s in 20
  // ms steps, then sends SIGKILL and waits without a limit. remove_all takes an error_code, so a
  // failed removal cannot throw from the destructor.
  ~TCupsScheduler() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int status = 0;
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
          kill(-pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Socket() const { return Path("cups.sock"); }
  // True once the scheduler accepts connections on its socket.
  bool WaitUntilReady() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", Socket().c_str());
      bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Runs a CUPS administration command against this scheduler.
  TProcessResult Admin(std::vector<std::string> argv) {
    argv.insert(argv.begin() + 1, {"-h", Socket()});
    return platform::RunCaptured(argv, 15000);
  }
  // Used in failure messages, so a failed setup shows the scheduler's own error log.
  std::string Log() const { return testing::ReadFile(root_ / "log" / "error_log"); }

 private:
  std::string Path(const std::string& sub) const { return (root_ / sub).string(); }
  void Write(const std::string& sub, const std::string& text) { std::ofstream(root_ / sub) << text; }

  fs::path root_;
  pid_t pid_ = -1;
};

class PrintersTest : public testing::TEngineServerTest {
 protected:
  // Receipt sends to the test's printer and is made the default. Kitchen points elsewhere and is
  // disabled, so the scan has one Offline queue. CUPS_SERVER directs the server's CUPS clients to
  // this scheduler's socket.
  void SetUp() override {
    if (geteuid() != 0 || !fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/lib/cups/backend/socket"))
      GTEST_SKIP() << "needs root and the cups package (scripts/setup.sh)";
    cups_ = std::make_unique<TCupsScheduler>();
    ASSERT_TRUE(cups_->WaitUntilReady()) << cups_->Log();
    const std::string device = "socket://127.0.0.1:" + std::to_string(printer_.Port());
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"lpadmin", "-p", "Receipt", "-E", "-v", device},
             {"lpadmin", "-p", "Kitchen", "-E", "-v", "socket://127.0.0.1:9"},
             {"lpadmin", "-d", "Receipt"},
             {"cupsdisable", "Kitchen"}}) {
      TProcessResult r = cups_->Admin(argv);
      ASSERT_TRUE(r.ok) << argv[0] << ": " << r.output << "\n" << cups_->Log();
    }
    env_.SetVar("CUPS_SERVER", cups_->Socket());
    StartServer();
  }

  std::unique_ptr<TCupsScheduler> cups_;
  // Constructed with the fixture, before SetUp, so its port is ready for the Receipt device
  // address.
  TSocketPrinter printer_;
};

TEST_F(PrintersTest, ScanListsTheQueues) {
  THttpResult r = Get("/api/tovani/hardware/scan");
  ASSERT_EQ(r.status, 200);
  TJson scan = TJson::parse(r.body);
  EXPECT_EQ(scan["ok"], true);
  EXPECT_EQ(scan["scannedAt"], "2025-03-07 14:05:09");
  EXPECT_TRUE(scan["modems"].is_array());
  // Kitchen reads Offline because it was disabled in SetUp. Receipt is Ready and is the default.
  TJson expect = TJson::parse(R"([{"name":"Kitchen","port":"socket://127.0.0.1:9","isDefault":false,"status":"Offline"},
      {"name":"Receipt","port":"socket://127.0.0.1:)" + std::to_string(printer_.Port()) +
                              R"(","isDefault":true,"status":"Ready"}])");
  EXPECT_EQ(scan["printers"], expect);
  // The scan is what the app information document shows until the next one.
  EXPECT_EQ(TJson::parse(Get("/api/tovani/info").body)["hardware"], scan);
}

TEST_F(PrintersTest, TextJobAndDrawerPulseArriveUnchanged) {
  const std::string slip =
      "        TOVANI GAS: LPG & WATER\r\n"
      "GW-2025-001          2025-03-07 14:05\r\n"
      "13kg refill x1            KES 2,950.00\r\n"
      "Asante sana \xE2\x80\x94 karibu tena!";
  THttpResult r = Post("/api/tovani/hardware/print", TJson{{"printerName", "Receipt"}, {"content", slip}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"ok":true,"message":"Sent print job cleanly to Receipt."})");
  // The text arrives byte for byte, UTF-8 dash included, with one "\r\n" added at the end.
  EXPECT_EQ(printer_.Job(1), slip + "\r\n");

  // No printer named: the system default queue gets the pulse, all six bytes.
  r = Post("/api/tovani/hardware/cash-drawer", "{}");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"ok":true,"message":"Sent print job cleanly to System Default Printer."})");
  // The length is given because the pulse contains zero bytes, which would cut a string built from
  // a plain C string.
  EXPECT_EQ(printer_.Job(2), std::string("\x1B\x70\x00\x19\xFA\x00", 6));
}

TEST_F(PrintersTest, EmptyContentPrintsTheTestPageOnTheStoredPrinter) {
  ASSERT_EQ(Post("/api/tovani/integrations", R"({"defaultPrinter":"Receipt"})").status, 200);
  // Content of only spaces counts as empty and prints the test page. With no printerName, the
  // saved defaultPrinter is used.
  THttpResult r = Post("/api/tovani/hardware/print", R"({"content":"   "})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"ok":true,"message":"Sent print job cleanly to Receipt."})");
  const std::string rule(40, '=');
  EXPECT_EQ(printer_.Job(1), rule + "\r\n  TOVANI GAS: LPG & WATER\r\n  Tovani Gas: LPG & Water \xE2\x80\x94 Hardware "
                                    "Printer Test\r\n" +
                                 rule + "\r\nWorkstation : " + api_->Suite().MachineId() +
                                 "\r\nTimestamp   : 2025-03-07 14:05:09\r\nPrinter     : Receipt\r\n" +
                                 std::string(40, '-') +
                                 "\r\nHardware printer communication verified!\r\nPowered by Kestrova Solutions\r\n"
                                 "https://suite.tovani.co.ke\r\n" +
                                 rule + "\r\n\r\n");
  // A printer name is still absent, so ordinary content also goes to the saved printer.
  r = Post("/api/tovani/hardware/print", R"({"content":"Hello"})");
  EXPECT_EQ(printer_.Job(2), "Hello\r\n");
}

TEST_F(PrintersTest, SpoolerRefusalsAreReported) {
  // Each name is refused by the spooler. Only the fixed start and end of the error are checked;
  // the spooler's own text sits between them. rfind at position 0 tests that the string starts
  // with the prefix.
  for (const char* name : {"NoSuchQueue", "../admin", "Receipt/x"}) {
    THttpResult r = Post("/api/tovani/hardware/print", TJson{{"printerName", name}, {"content", "x"}}.dump());
    EXPECT_EQ(r.status, 422) << name;
    const std::string error = TJson::parse(r.body)["error"];
    EXPECT_EQ(error.rfind("Printer spooler could not dispatch job (", 0), 0u) << error;
    EXPECT_NE(error.find("). Check that a printer is connected and online."), std::string::npos) << error;
  }
  // Without a default queue there is nothing to print to.
  ASSERT_TRUE(cups_->Admin({"lpadmin", "-x", "Receipt"}).ok);
  // Kitchen remains but is not the default, so an unnamed drawer pulse finds no queue.
  THttpResult r = Post("/api/tovani/hardware/cash-drawer", "{}");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"Printer spooler could not dispatch job (No active printer queue). )"
                    R"(Check that a printer is connected and online."})");
}

}  // namespace
}  // namespace tovani
