// The engine process's host side: the headless switches, finding the port
// the server ended up on, and showing the interface (headless, web view
// host, or browser beside the controller).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovani {

inline constexpr uint16_t kConfiguredPort = 19028;
inline constexpr const char* kAppTitle = "Tovani Gas \xE2\x80\x94 LPG Gas Depot & Water Refill Delivery POS";
inline constexpr int kWindowWidth = 1380;
inline constexpr int kWindowHeight = 860;
// What a headless engine prints before its address: launchers wait for it.
inline constexpr const char* kListeningLine = "[Kestrova] Local engine listening at ";

// True when an argument is one of the headless switches (trimmed, any case)
// or TOVANI_HEADLESS upper-cased is exactly "1".
bool IsHeadlessRequested(const std::vector<std::string>& args);

// The port written in the URL, or `def`.
int PortFromUrl(const std::string& url, int def);

// True when a TCP connection to 127.0.0.1:port succeeds.
bool IsLocalPortOpen(uint16_t port);

// Polls the URL's own port every 40 ms until it answers or the limit runs
// out: the URL rebuilt on that port, else the URL unchanged. Other ports
// are never tried: one that answers may be another engine's.
std::string WaitForLocalServer(const std::string& url, int limit_ms);

// Prints the listening line and serves until SIGINT or SIGTERM.
void RunHeadless(const std::string& url);

// Headless, web view host or browser plus controller; returns when the
// user has closed the interface (or a stop signal arrived).
void ShowUserInterface(const std::string& title, const std::string& url, int width, int height,
                       const std::vector<std::string>& args, const std::string& app_folder);

}  // namespace tovani
