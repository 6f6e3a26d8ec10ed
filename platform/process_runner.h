// Runs a child process to its end or to its time limit, capturing what it
// writes.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace tovani::platform {

// Starts argv (no shell; argv[0] looked up on PATH) with standard output
// and error merged into one pipe, read while the child runs so a large
// output never stalls it. When limit_ms > 0 and the limit passes, the
// child's whole process group is killed and the result is a failure with
// whatever output had arrived. ok: the child exited with code 0. Output is
// trimmed; when the program cannot be started, it holds the reason.
TProcessResult RunCaptured(const std::vector<std::string>& argv, int limit_ms);

}  // namespace tovani::platform
