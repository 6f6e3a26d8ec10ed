/*
 * Implements the platform seam on Linux. The executable's folder and name come from the
 * /proc/self/exe link, detached children start through SpawnProcess and are reaped on a background
 * thread, and the browser opener runs only after IsSafeBrowserUrl passes. The library calls wrap
 * dlopen and dlsym. Stop signals work as a pair: BlockStopSignals must run before other threads
 * start so that they inherit the mask, and WaitForStopSignal then collects SIGINT or SIGTERM
 * synchronously.
 */
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/spawn.h"

namespace tovani::platform {

std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the working directory stands in; the trailing slash lets callers
  // append a file name directly.
  std::string folder = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ExecutableName() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  TSpawnSetup setup;
  setup.new_session = true;
  std::string error;
  pid_t pid = SpawnProcess(argv, setup, error);
  if (pid < 0) return false;
  // Reap it in the background so it never lingers as a zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

bool IsSafeBrowserUrl(const std::string& url) {
  const std::string scheme = AsciiLower(url.substr(0, 8));
  if (!StartsWith(scheme, "http://") && !StartsWith(scheme, "https://")) return false;
  for (unsigned char c : url)
    if (c <= 32 || c == 127 || c == '"' || c == '$' || c == '\'' || c == '`') return false;
  return true;
}

bool OpenUrlInBrowser(const std::string& url) { return IsSafeBrowserUrl(url) && SpawnDetached({"xdg-open", url}); }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

// RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at its first
// call.
void* LoadLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* LibrarySymbol(void* lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

void FreeLibrary(void* lib) {
  if (lib) dlclose(lib);
}

namespace {
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void BlockStopSignals() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Ignoring SIGPIPE makes a write to a closed pipe or socket return an error instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
}

bool WaitForStopSignal(int timeout_ms) {
  sigset_t set = StopSignals();
  // 1500 ms becomes {1 s, 500000000 ns}.
  timespec ts{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  return sigtimedwait(&set, nullptr, &ts) > 0;
}

int ReadStdinLine(int timeout_ms, std::string& line) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int rc = poll(&p, 1, timeout_ms);
  // A poll error also returns 0, just like a time-out.
  if (rc <= 0) return 0;
  line.clear();
  char c;
  while (true) {
    // The input is read one byte at a time, so nothing past the newline is taken from the
    // descriptor.
    ssize_t n = read(STDIN_FILENO, &c, 1);
    // A final line without a newline still returns 1; -1 comes only when nothing was read.
    if (n <= 0) return line.empty() ? -1 : 1;
    if (c == '\n') return 1;
    line += c;
  }
}

}  // namespace tovani::platform
