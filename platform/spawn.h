// Starting child processes: an argument vector, never a shell, and a clean
// start whatever the engine did to its own signals and descriptors.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tovani::platform {

struct TSpawnSetup {
  int output_fd = -1;        // when >= 0: becomes the child's standard output and error
  bool new_session = false;  // own session (detached); otherwise own process group
};

// Starts argv[0] (looked up on PATH when it holds no slash) with argv.
// The child gets standard input on /dev/null, no descriptor above 2, an
// empty signal mask and every signal at its default action, and leads a
// process group of its own (pid == group id), so the caller can kill it
// with whatever it started. Returns the pid, or -1 with `error` set.
pid_t SpawnProcess(const std::vector<std::string>& argv, const TSpawnSetup& setup, std::string& error);

}  // namespace tovani::platform
