// Helpers of the desktop and packaging tests: child processes with an
// environment of their own, and waiting for a condition.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tovani::testing {

// Polls `done` every 100 ms until it holds or the limit passes.
inline bool WaitFor(int limit_ms, const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// A child process killed and reaped when the test is over, whatever happened.
class TChild {
 public:
  TChild() = default;
  ~TChild() { Kill(); }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // argv with `env` added to the environment; stdin on /dev/null, stdout
  // and stderr into `log` (or /dev/null).
  void Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& log, int keep_fd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
    }
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Ends with the test process, even when that one crashes.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int in = open("/dev/null", O_RDONLY);
      int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }

  // The exit status once it has ended within the limit, else -1.
  int WaitExit(int limit_ms) {
    int code = -1;
    WaitFor(limit_ms, [&] {
      int status = 0;
      if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return false;
      pid_ = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    });
    return code;
  }

  // Asks it to stop, as a service manager does.
  void Stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Runs argv to its end (at most limit_ms) with stdout and stderr into
// `log`; its exit status, or -1 when it had to be killed.
inline int RunTool(const std::vector<std::string>& argv, const std::string& log, int limit_ms = 120000,
                   const std::map<std::string, std::string>& env = {}) {
  TChild child;
  child.Start(argv, env, log);
  return child.WaitExit(limit_ms);
}

}  // namespace tovani::testing
