// The whole program: the main sequence of the engine process.
#pragma once

#include <string>
#include <vector>

namespace tovani {

// Opens the database beside the executable, serves, shows the interface,
// and stops everything in order; returns the process exit code.
int RunEngine(const std::vector<std::string>& args);

}  // namespace tovani
