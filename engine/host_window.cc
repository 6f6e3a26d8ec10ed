/*
 * Shows the interface on the desktop. It first loads the web view library from the application
 * folder and calls its exported entry point; if that is missing or does not return 1, it opens the
 * browser and runs a console controller loop. The controller loop ends on "q", on a stop signal,
 * or on a stop signal after end of input.
 */
#include "engine/host_window.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/platform.h"

namespace tovani {
namespace {

using TRunWebView = int (*)(const char*, const char*, int, int, const char*, const char*);

constexpr const char* kWebViewLibrary = "libtovani_webview.so";

std::string FirstIcon(const std::filesystem::path& folder) {
  std::error_code ec;
  // With an error code, a folder that cannot be opened yields no icon instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".ico") return e.path().string();
  return "";
}

}  // namespace

std::string FindAppIcon(const std::string& app_folder) {
  std::filesystem::path folder(app_folder);
  std::error_code ec;
  if (std::filesystem::exists(folder / "ui" / "app-icon.ico", ec)) return (folder / "ui" / "app-icon.ico").string();
  std::string icon = FirstIcon(folder);
  if (icon.empty()) icon = FirstIcon(folder / "ui");
  return icon;
}

bool RunWebViewHost(const std::string& title, const std::string& url, int width, int height,
                    const std::string& app_folder) {
  // The folder is joined by plain concatenation, so app_folder must already end with a separator.
  std::string path = app_folder + kWebViewLibrary;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  std::string icon = FindAppIcon(app_folder);
  void* lib = platform::LoadLibrary(path);
  if (!lib) return false;
  auto run = reinterpret_cast<TRunWebView>(platform::LibrarySymbol(lib, "tovani_run_webview2"));
  // A missing symbol leaves run null, and ran is then false without a call.
  bool ran = run && run(title.c_str(), url.c_str(), width, height, app_folder.c_str(), icon.c_str()) == 1;
  // The library is freed only after run returns, whether or not the window ran.
  platform::FreeLibrary(lib);
  return ran;
}

void RunControllerWindow(const std::string& title, const std::string& url, const std::string&) {
  platform::OpenUrlInBrowser(url);  // a browser that cannot start is not fatal: the URL is shown
  const bool terminal = platform::StdinIsTerminal();
  std::cout << title << " \xE2\x80\x94 Engine Running\n"
            << title << " local database engine is active at " << url << "\r\n"
            << "Keep this window open while working. For the single-window view, install the desktop "
               "package (it brings WebKitGTK).\n";
  // Every sale is already on disk: quitting only stops the engine.
  if (terminal) std::cout << "[Enter] Open in the browser    [q] Stop the engine\n";
  std::cout.flush();
  // A zero timeout only polls the stop flag; the waits below bound each turn, at 500 ms without a
  // terminal and 200 ms for a line read on one.
  while (!platform::WaitForStopSignal(0)) {
    if (!terminal) {
      if (platform::WaitForStopSignal(500)) return;
      continue;
    }
    std::string line;
    int got = platform::ReadStdinLine(200, line);
    if (got < 0) {
      // End of input: the controller cannot be asked any more; keep serving
      // until a stop signal, as without a terminal.
      while (!platform::WaitForStopSignal(500)) {
      }
      return;
    }
    // Zero means no complete line within the 200 ms, so the loop returns to poll the stop signal.
    if (got == 0) continue;
    if (line == "q" || line == "Q") return;
    // Any other line, including an empty one from Enter, opens the browser again.
    platform::OpenUrlInBrowser(url);
  }
}

}  // namespace tovani
