// The platform seam: everything the engine needs from the operating system
// that is not plain standard C++. One header; platform_linux.cc implements it.
#pragma once

#include <string>
#include <vector>

namespace tovani::platform {

// The label of the platform this program was built for, so that an update
// never fetches another platform's program.
constexpr const char* OsLabel() {
#if defined(__linux__) && defined(__LP64__)
  return "linux64";
#elif defined(__linux__)
  return "linux32";
#else
  return "unknown";
#endif
}

// The folder of the running executable, with a trailing separator.
std::string ExecutableFolder();
// The file name of the running executable (no folder), or empty.
std::string ExecutableName();

// True for an http or https address (scheme in any case) that holds no
// control character, blank, double quote, "$", "'" or "`": the opener takes
// it as one argument and hands it on to programs that may split or expand
// it.
bool IsSafeBrowserUrl(const std::string& url);

// Opens an http(s) URL in the desktop's browser without a shell. Refuses
// anything IsSafeBrowserUrl refuses. True when the opener could be started.
bool OpenUrlInBrowser(const std::string& url);

// Starts a program with an argument vector (no shell), detached in its own
// session with standard input on /dev/null; true when it started.
bool SpawnDetached(const std::vector<std::string>& argv);

bool StdinIsTerminal();

// Dynamic libraries: nullptr on failure.
void* LoadLibrary(const std::string& path);
void* LibrarySymbol(void* lib, const char* name);
void FreeLibrary(void* lib);

// SIGINT and SIGTERM are held back in every thread started after this call,
// so that the main thread alone receives them through WaitForStopSignal.
void BlockStopSignals();
// Waits up to timeout_ms for SIGINT or SIGTERM; true when one arrived.
bool WaitForStopSignal(int timeout_ms);

// Waits up to timeout_ms for a line on standard input. Returns 1 with the
// line, 0 on time-out, -1 at end of input.
int ReadStdinLine(int timeout_ms, std::string& line);

}  // namespace tovani::platform
