// What every benchmark program shares: timing, percentiles, figures kept
// for the closing summary, and a program run as a baseline.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tovani::bench {

using TBenchClock = std::chrono::steady_clock;

double MsSince(TBenchClock::time_point t0);

struct TStats {
  double p50 = 0, p99 = 0;
  size_t n = 0;
};
TStats Percentiles(std::vector<double> v);

// The calling thread's processor time so far, in milliseconds: unlike
// wall time, hardly disturbed by a busy machine.
double ThreadCpuMs();

// Prints a figure line now and keeps it for Summary().
void Figure(const std::string& line);
const std::vector<std::string>& Summary();

// How a figure line ends: "PASS (target met)" or "MISS (target not met)".
const char* Verdict(bool met);

// printf into a string (up to 1 KiB).
template <class... TArgs>
std::string Fmt(const char* pattern, TArgs... args) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, pattern, args...);
  return buf;
}

// Runs a program with standard output sent to `out_file` (or /dev/null)
// and returns its wall time in milliseconds. Raises std::runtime_error
// when it fails.
double TimeProgram(const std::vector<std::string>& argv, const std::string& out_file = "/dev/null");

// Where a benchmark program runs the engine: a fresh work folder holding
// a copy of the application folder and of the benchmark database.
struct TBenchFolders {
  std::string work;     // the work folder, for scratch files
  std::string app;      // work + "/app"
  std::string db_file;  // the copy of the database in app/data
};

// Sets the folders up under the system's temporary folder (named after
// `program`), runs `measure`, removes them again and prints the summary of
// every figure. The exit code: 0, or 1 when `measure` raised (its message
// goes to standard error).
int RunInWorkFolder(const char* program, const std::string& built_app_dir, const std::string& source_db,
                    const std::function<void(const TBenchFolders&)>& measure);

}  // namespace tovani::bench
