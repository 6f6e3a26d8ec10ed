// Shows the interface on the desktop: the web view host library when it is
// present and runs, else the browser beside the engine controller.
#pragma once

#include <string>

namespace tovani {

// Loads libtovani_webview.so from the application folder and calls
// tovani_run_webview2 with (title, url, width, height, folder, icon).
// True only when it returned 1 (its window ran and was closed).
bool RunWebViewHost(const std::string& title, const std::string& url, int width, int height,
                    const std::string& app_folder);

// Opens the browser and runs the controller until "q" (stop the engine), end of
// input or a stop signal. On a terminal Enter opens the window again;
// without one the engine just serves until SIGINT or SIGTERM.
void RunControllerWindow(const std::string& title, const std::string& url, const std::string& app_folder);

// ui/app-icon.ico, else the first *.ico of the folder, else of ui/; or empty.
std::string FindAppIcon(const std::string& app_folder);

}  // namespace tovani
