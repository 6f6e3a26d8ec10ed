#include "suite/tovani_manager.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "http/responses.h"
#include "suite/data_files.h"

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

TTovaniManager::TTovaniManager(TEnv& env, const std::string& app_slug, const std::string& display_name,
                               uint16_t port, TRouteAccessLookup other_routes)
    : env_(env), app_slug_(AsciiLower(Trim(app_slug))), display_name_(Trim(display_name)), port_(port),
      other_routes_(std::move(other_routes)) {
  const TAppPaths& paths = env_.Paths();
  PrepareDataFolder(paths.data);
  for (const std::string& folder : {paths.updates, paths.backups}) std::filesystem::create_directories(folder);
}

TTovaniManager::~TTovaniManager() = default;

void TTovaniManager::StartBackgroundWork() {}

void TTovaniManager::RunPendingUpdate() {}

bool TTovaniManager::ServeStaticAsset(const std::string& path, THttpResponse& res) {
  namespace fs = std::filesystem;
  const fs::path ui = env_.Paths().ui;
  if (path == "/favicon.ico" || path == "/app-icon.png") {
    if (ReadWholeFile(ui / "app-icon.png", res.body)) {
      res.content_type = "image/png";
    } else if (path == "/favicon.ico") {
      res.content_type = "image/svg+xml";
      res.body = kBuiltInIcon;
    } else {
      res.status = 404;
      res.content_type = "text/plain";
      res.body.clear();
    }
    return true;
  }
  const bool css = path == "/tovani-mobile-first.css";
  if (css || path == "/tovani-shell.js") {
    const char* name = css ? "tovani-mobile-first.css" : "tovani-shell.js";
    res.content_type = css ? "text/css; charset=utf-8" : "application/javascript; charset=utf-8";
    std::string text;
    if (ReadWholeFile(ui / name, text) || ReadWholeFile(fs::path(env_.Paths().root) / ".." / "common" / name, text))
      res.body = JoinLinesCrLf(text);
    else
      res.body = css ? "/* tovani-mobile-first.css not found */" : "/* tovani-shell not found */";
    return true;
  }
  return false;
}

bool TTovaniManager::CheckAccess(const THttpRequest&, TAccess, THttpResponse&) {
  // Staff access control is not built yet: every request passes.
  return false;
}

bool TTovaniManager::HandleSuiteRequest(const THttpRequest& req, THttpResponse& res) {
  if (req.method == "GET" && ServeStaticAsset(req.path, res)) {
    res.SetHeader("Connection", "close");
    res.SetHeader("Cache-Control", "no-cache");
    return true;
  }
  if (StartsWith(req.path, "/api/")) {
    std::optional<TAccess> need = other_routes_ ? other_routes_(req.method, req.path) : std::nullopt;
    if (CheckAccess(req, need.value_or(TAccess::kRead), res)) return true;
  }
  if (!StartsWith(req.path, "/api/tovani/")) return false;
  SendJson(res, kNotAvailable, 404);
  return true;
}

}  // namespace tovani
