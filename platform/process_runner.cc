#include "platform/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/text.h"
#include "platform/spawn.h"

namespace tovani::platform {

namespace {

constexpr int kTickMs = 25;

// Reads everything the pipe holds right now. True once every writer has
// closed it.
bool Drain(int fd, std::string& out) {
  char buf[4096];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

// Waits for the child to end, whatever interrupts the wait. True when it
// has ended; status -1 when it cannot be waited for (an ignored SIGCHLD
// reaps it behind our back). Without `block`, false while it runs.
bool WaitFor(pid_t pid, int& status, bool block) {
  while (true) {
    pid_t w = waitpid(pid, &status, block ? 0 : WNOHANG);
    if (w == pid) return true;
    if (w == 0) return false;
    if (errno != EINTR) {
      status = -1;
      return true;
    }
  }
}

}  // namespace

TProcessResult RunCaptured(const std::vector<std::string>& argv, int limit_ms) {
  TProcessResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.output = std::string("cannot create a pipe: ") + std::strerror(errno);
    return result;
  }
  TSpawnSetup setup;
  setup.output_fd = fds[1];
  pid_t pid = SpawnProcess(argv, setup, result.output);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  const auto start = std::chrono::steady_clock::now();
  std::string out;
  bool pipe_closed = false;
  bool killed = false;
  int status = 0;
  // The child's end is the signal to stop, not the pipe's: something it
  // started may keep the pipe open long after it has gone.
  while (!WaitFor(pid, status, false)) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (limit_ms > 0 && elapsed >= limit_ms) {
      kill(-pid, SIGKILL);
      WaitFor(pid, status, true);
      killed = true;
      break;
    }
    if (pipe_closed) {
      poll(nullptr, 0, kTickMs);
    } else {
      pollfd p{fds[0], POLLIN, 0};
      poll(&p, 1, kTickMs);
      pipe_closed = Drain(fds[0], out);
    }
  }
  if (!pipe_closed) Drain(fds[0], out);
  close(fds[0]);

  result.output = Trim(out);
  result.ok = !killed && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace tovani::platform
