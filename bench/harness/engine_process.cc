/*
 * Runs the engine executable as a headless child process and inspects it through /proc. Listening
 * TCP ports come from matching the socket inodes in its fd table against the LISTEN rows of its
 * net/tcp; resident and peak memory come from its status file, and CPU time from its stat file.
 * TEngineProcess owns the child's pid and the read end of its stdout pipe. Spawn must come before
 * WaitUntilListening, which buffers stdout until the listening line and then settles the port.
 * Wait reaps the child and clears the pid, after which Signal and the destructor leave it alone.
 */
#include "bench/harness/engine_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tovani::bench {
namespace {

// Only a line beginning with exactly this text counts as the listening line.
constexpr const char* kListeningPrefix = "[Kestrova] Local engine listening at ";
constexpr const char* kExecutable = "tovani-gas";

// Inodes of every socket the process holds, read from the link targets in /proc/<pid>/fd; an
// unreadable folder gives an empty set, so no port will match.
std::set<unsigned long> SocketInodes(pid_t pid) {
  std::set<unsigned long> inodes;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  if (!d) return inodes;
  while (dirent* e = readdir(d)) {
    char target[128];
    // readlink writes no terminating zero, so one byte is held back for it.
    ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
  }
  closedir(d);
  return inodes;
}

}  // namespace

void PrepareAppFolder(const std::string& built_app_dir, const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  fs::copy_file(fs::path(built_app_dir) / kExecutable, fs::path(folder) / kExecutable,
                fs::copy_options::overwrite_existing);
  fs::copy(fs::path(built_app_dir) / "ui", fs::path(folder) / "ui",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// LISTEN rows of the IPv4 table are kept only when the process itself holds their inode; the set
// drops duplicates and sorts the ports.
std::vector<int> ListeningPorts(pid_t pid) {
  std::set<unsigned long> inodes = SocketInodes(pid);
  std::set<int> ports;
  std::ifstream tcp("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(tcp, line);  // header
  while (std::getline(tcp, line)) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    std::istringstream in(line);
    std::string sl, local, remote, state, queues, timer, retr, uid, timeout;
    unsigned long inode = 0;
    if (!(in >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode)) continue;
    if (state != "0A" || !inodes.count(inode)) continue;  // 0A: LISTEN
    size_t colon = local.find(':');
    // The local address is hex IP:port, so "0100007F:1F90" gives port 8080.
    if (colon != std::string::npos) ports.insert(static_cast<int>(std::stoul(local.substr(colon + 1), nullptr, 16)));
  }
  return {ports.begin(), ports.end()};
}

namespace {

// A "Name:  value kB" line of /proc/<pid>/status, in KiB.
long StatusKiB(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + name.size());
  // 0 when the file is unreadable or has no such line.
  return 0;
}

}  // namespace

long ResidentKiB(pid_t pid) { return StatusKiB(pid, "VmRSS:"); }

long PeakResidentKiB(pid_t pid) { return StatusKiB(pid, "VmHWM:"); }

bool ResetPeakResident(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current resident size.
  clear << "5";
  clear.flush();
  // The stream state after the flush tells whether the kernel accepted the write.
  return static_cast<bool>(clear);
}

double CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // close + 2 skips ") " and lands on field 3; fields 14 and 15 are utime and stime, counted in
  // clock ticks.
  std::istringstream in(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Ticks to milliseconds: at 100 ticks per second, 250 ticks give 2500 ms.
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEngineProcess::TEngineProcess(std::string folder) : folder_(std::move(folder)) {}

// SIGKILL, then up to 10 s to reap the child, so no zombie is left behind.
TEngineProcess::~TEngineProcess() {
  if (pid_ > 0) {
    Signal(SIGKILL);
    Wait(10000);
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

void TEngineProcess::Spawn() {
  if (pid_ > 0) throw std::runtime_error("engine already running");
  // The previous run's pipe, buffered output and port are dropped, so a restart reads only the new
  // child's lines.
  if (stdout_fd_ >= 0) close(stdout_fd_);
  line_.clear();
  pending_.clear();
  port_ = 0;
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd engine; only the copy that dup2 places on
  // stdout stays inheritable.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string exe = (std::filesystem::path(folder_) / kExecutable).string();
  // Taken before fork so the child can tell whether the parent died before prctl took effect.
  pid_t parent = getpid();
  spawned_at_ = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The engine must not outlive the run that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent is already gone, the death signal would never come, so the child quits
    // instead.
    if (getppid() != parent) _exit(127);
    dup2(fds[1], STDOUT_FILENO);
    // With stdin on /dev/null, the engine cannot read from the benchmark's terminal.
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    execl(exe.c_str(), exe.c_str(), "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's write end must be closed, or read would never see end of file after the child
  // exits.
  close(fds[1]);
  stdout_fd_ = fds[0];
  pid_ = pid;
}

void TEngineProcess::WaitUntilListening(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Lines before the listening line are dropped; bytes after it stay in pending_.
  while (line_.empty()) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string got = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (got.rfind(kListeningPrefix, 0) == 0) line_ = got;
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("the engine printed no listening line in time");
    pollfd p{stdout_fd_, POLLIN, 0};
    // A timeout or an interrupted poll returns to the deadline check, which then raises.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    ssize_t n = read(stdout_fd_, buf, sizeof buf);
    // End of file or an error means the child closed its stdout.
    if (n <= 0) throw std::runtime_error("the engine ended before it listened");
    pending_.append(buf, static_cast<size_t>(n));
  }
  // The printed URL names the first port that answered from the one the
  // engine tried first, which may belong to another engine on this machine;
  // the port the child itself listens on is the one to talk to.
  int printed = 0;
  size_t colon = line_.rfind(':');
  // atoi stops at the first non-digit, so ":8081/" gives 8081.
  if (colon != std::string::npos) printed = std::atoi(line_.c_str() + colon + 1);
  std::vector<int> own = ListeningPorts(pid_);
  for (int p : own)
    if (p == printed) port_ = p;
  // If the printed port is not one of the child's own, the lowest port it listens on is used.
  if (!port_ && !own.empty()) port_ = own.front();
  if (!port_) throw std::runtime_error("the engine listens on no port: " + line_);
}

void TEngineProcess::Signal(int sig) {
  // Only an unreaped child is signalled, and its pid cannot have been reused yet.
  if (pid_ > 0) kill(pid_, sig);
}

int TEngineProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    int status = 0;
    // Polled every 5 ms until the deadline; the raw wait status is returned, so 0 means a normal
    // exit with code 0.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Cleared so that Signal, Running and the destructor treat the child as gone.
      pid_ = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tovani::bench
