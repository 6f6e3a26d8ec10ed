/*
 * Shared helpers for the benchmark programs: wall time on a steady clock, p50 and p99 from a
 * sorted copy of the samples, figure lines printed at once and also kept in a file-wide list, and
 * a forked program timed until it exits. RunInWorkFolder builds a temporary work folder holding
 * copies of the application and the database, runs the caller's measurement, then removes the
 * folder and prints every kept figure again. A figure only reaches that closing summary if Figure
 * is called before RunInWorkFolder returns.
 */
#include "bench/harness/bench_report.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "bench/harness/engine_process.h"

namespace tovani::bench {
namespace {

// Lines passed to Figure, in call order, read back by Summary.
std::vector<std::string> g_summary;

}  // namespace

double MsSince(TBenchClock::time_point t0) {
  return std::chrono::duration<double, std::milli>(TBenchClock::now() - t0).count();
}

TStats Percentiles(std::vector<double> v) {
  TStats s;
  s.n = v.size();
  // With no samples, n, p50 and p99 all stay 0.
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  // Nearest rank by index floor(q*n), clamped to the last element: with 10 samples, p50 is v[5]
  // and p99 is v[min(9, 9)] = v[9].
  auto at = [&v](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]; };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  return s;
}

void Figure(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Flushed at once, so a figure already shown survives a later failure of the run.
  std::fflush(stdout);
  g_summary.push_back(line);
}

const std::vector<std::string>& Summary() { return g_summary; }

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

const char* Verdict(bool met) { return met ? "PASS (target met)" : "MISS (target not met)"; }

double TimeProgram(const std::vector<std::string>& argv, const std::string& out_file) {
  auto t0 = TBenchClock::now();
  pid_t pid = fork();
  // In the child, standard output goes to out_file when it opens, execvp searches PATH, and a
  // failed exec exits with 127, which the parent then reports as a failure.
  if (pid == 0) {
    int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal or any non-zero exit raises, and the elapsed time includes the fork and the
  // exec.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("program failed: " + argv[0]);
  return MsSince(t0);
}

int RunInWorkFolder(const char* program, const std::string& built_app_dir, const std::string& source_db,
                    const std::function<void(const TBenchFolders&)>& measure) {
  namespace fs = std::filesystem;
  // A write to a closed socket then fails with an error instead of ending the benchmark.
  signal(SIGPIPE, SIG_IGN);
  // The process id in the name keeps concurrent runs of the same program in separate folders.
  const fs::path work = fs::temp_directory_path() / (std::string("tovani_") + program + "_" + std::to_string(getpid()));
  TBenchFolders folders{work.string(), (work / "app").string(), (work / "app" / "data" / "gas_water.sqlite3").string()};
  int code = 0;
  try {
    PrepareAppFolder(built_app_dir, folders.app);
    fs::create_directories(work / "app" / "data");
    fs::copy_file(source_db, folders.db_file, fs::copy_options::overwrite_existing);
    measure(folders);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    code = 1;
  }
  // Removal errors go into ec, so the summary still prints and the exit code stays the
  // measurement's.
  std::error_code ec;
  fs::remove_all(work, ec);
  std::printf("\n");
  for (const std::string& line : Summary()) std::printf("%s\n", line.c_str());
  return code;
}

}  // namespace tovani::bench
