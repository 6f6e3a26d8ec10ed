#include "suite/tovani_manager.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/text.h"

namespace tovani {
namespace {

constexpr const char* kBuiltInIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
    "<rect width=\"64\" height=\"64\" rx=\"16\" fill=\"#047857\"/>"
    "<text x=\"32\" y=\"42\" text-anchor=\"middle\" font-family=\"sans-serif\" font-weight=\"900\" "
    "font-size=\"28\" fill=\"#fff\">T</text></svg>";

constexpr const char* kNotAvailable = "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

bool ReadWholeFile(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Text assets are re-joined with CR LF after every line.
std::string JoinLinesCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace

TTovaniManager::TTovaniManager(const std::string& app_slug, const std::string& display_name,
                               const std::string& app_folder, uint16_t port)
    : app_slug_(AsciiLower(Trim(app_slug))), display_name_(Trim(display_name)), app_folder_(app_folder),
      port_(port) {
  if (app_folder_.empty() || app_folder_.back() != '/') app_folder_ += '/';
  for (const char* sub : {"data", "updates", "backups"})
    std::filesystem::create_directories(std::filesystem::path(app_folder_) / sub);
}

TTovaniManager::~TTovaniManager() = default;

void TTovaniManager::StartBackgroundWork() {}

void TTovaniManager::RunPendingUpdate() {}

bool TTovaniManager::ServeStaticAsset(const std::string& path, TSuiteAnswer& out) {
  namespace fs = std::filesystem;
  fs::path ui = fs::path(app_folder_) / "ui";
  if (path == "/favicon.ico" || path == "/app-icon.png") {
    if (ReadWholeFile(ui / "app-icon.png", out.body)) {
      out.content_type = "image/png";
    } else if (path == "/favicon.ico") {
      out.content_type = "image/svg+xml";
      out.body = kBuiltInIcon;
    } else {
      out.status = 404;
      out.content_type = "text/plain";
      out.body.clear();
    }
    return true;
  }
  const bool css = path == "/tovani-mobile-first.css";
  if (css || path == "/tovani-shell.js") {
    const char* name = css ? "tovani-mobile-first.css" : "tovani-shell.js";
    out.content_type = css ? "text/css; charset=utf-8" : "application/javascript; charset=utf-8";
    std::string text;
    if (ReadWholeFile(ui / name, text) || ReadWholeFile(fs::path(app_folder_) / ".." / "common" / name, text))
      out.body = JoinLinesCrLf(text);
    else
      out.body = css ? "/* tovani-mobile-first.css not found */" : "/* tovani-shell not found */";
    return true;
  }
  return false;
}

bool TTovaniManager::HandleSuiteRequest(const std::string& method, const std::string& path, const std::string&,
                                        const std::string&, TSuiteAnswer& out) {
  out = TSuiteAnswer();
  if (method == "GET" && ServeStaticAsset(path, out)) return true;
  // The access gate runs here, before any /api/ route, depot or suite.
  if (!StartsWith(path, "/api/tovani/")) return false;
  out.status = 404;
  out.body = kNotAvailable;
  return true;
}

}  // namespace tovani
