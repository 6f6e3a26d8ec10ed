// A copy of the built engine running headless in an application folder of
// its own, as a separate process: for load figures, cold start and kill -9
// rounds. The child dies with its parent, so nothing outlives a failed run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tovani::bench {

// Copies the executable and its ui/ folder from the built application folder
// into `folder` (created when missing). An existing data/ folder is kept.
void PrepareAppFolder(const std::string& built_app_dir, const std::string& folder);

// The TCP ports the process listens on (from /proc), lowest first.
std::vector<int> ListeningPorts(pid_t pid);

// Resident memory of the process in KiB (VmRSS), 0 when unknown.
long ResidentKiB(pid_t pid);
// The highest resident memory of the process so far in KiB (VmHWM).
long PeakResidentKiB(pid_t pid);
// Starts the peak over from the resident memory of now; false when the
// kernel refused.
bool ResetPeakResident(pid_t pid);

// CPU time the process has used so far (user + system), in milliseconds.
double CpuMs(pid_t pid);

class TEngineProcess {
 public:
  explicit TEngineProcess(std::string folder);
  // Kills a child that is still running and reaps it.
  ~TEngineProcess();
  TEngineProcess(const TEngineProcess&) = delete;
  TEngineProcess& operator=(const TEngineProcess&) = delete;

  // Starts `folder/tovani-gas --headless` with standard output on a pipe.
  void Spawn();
  // Waits for the line "[Kestrova] Local engine listening at URL" and finds
  // the port the child itself listens on. Raises std::runtime_error when the
  // line does not come within the limit or the child ended.
  void WaitUntilListening(int timeout_ms);
  void Start(int timeout_ms = 30000) {
    Spawn();
    WaitUntilListening(timeout_ms);
  }

  pid_t Pid() const { return pid_; }
  int Port() const { return port_; }
  const std::string& ListeningLine() const { return line_; }
  std::chrono::steady_clock::time_point SpawnedAt() const { return spawned_at_; }

  // Sends a signal to the child.
  void Signal(int sig);
  // Waits for the child to end; its wait status, or -1 after the limit.
  int Wait(int timeout_ms);
  bool Running() const { return pid_ > 0; }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
  std::string line_;
  std::string pending_;
  std::chrono::steady_clock::time_point spawned_at_;
};

}  // namespace tovani::bench
