// The background check (tickets, automatic cloud sync, the update check)
// and the update steps: manifest, download, digest, script, restart.
#include "suite/vendor/updates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "base/digest.h"
#include "base/log.h"
#include "base/text.h"
#include "base/version.h"
#include "http/responses.h"
#include "platform/platform.h"
#include "suite/atomic_file.h"
#include "suite/background.h"
#include "suite/integrations/integration_settings.h"
#include "suite/outbound.h"
#include "suite/service_urls.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"
#include "suite/vendor/update_signature.h"
#include "suite/vendor/vendor_client.h"

namespace tovani {
namespace {

// Values of update_state_. kReady together with a non-empty pending script path is the only state
// in which RouteRestartUpdate will start a swap.
constexpr const char* kUpToDate = "up_to_date";
constexpr const char* kChecking = "checking";
constexpr const char* kReady = "ready_to_restart";
constexpr const char* kNoUpdateReady = "{\"ok\":false,\"error\":\"No verified update is ready to install.\"}";
constexpr const char* kUpdateNotStarted =
    "{\"ok\":false,\"error\":\"Could not start the update. Please try again.\"}";

// A missing part, a non-number, a negative value or one above 1000000000 counts as 0, so "1.x"
// compares equal to "1.0".
int VersionPart(const std::vector<std::string>& parts, size_t i) {
  if (i >= parts.size()) return 0;
  long long n = 0;
  return ParseInt(parts[i], n) && n >= 0 && n <= 1000000000 ? static_cast<int>(n) : 0;
}

// Drops one leading v or V and splits at every dot: "v1.2.3" gives {"1","2","3"}, and "" gives
// {""}.
std::vector<std::string> VersionParts(const std::string& text) {
  std::string v = Trim(text);
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.erase(0, 1);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = v.find('.', start)) != std::string::npos; start = dot + 1) parts.push_back(v.substr(start, dot - start));
  parts.push_back(v.substr(start));
  return parts;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (!StartsWith(host, "127.")) return false;
  for (char c : host)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  const std::vector<std::string> pa = VersionParts(a), pb = VersionParts(b);
  for (size_t i = 0; i < 3; ++i) {
    const int x = VersionPart(pa, i), y = VersionPart(pb, i);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

// Reads in 64 KiB chunks. The gcount test lets the loop hash the short final read, where read
// itself fails. The result is "" when the file cannot be opened or a read error occurs; it can
// never match, because an empty manifest digest is rejected earlier.
std::string FileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  TSha256 sha;
  std::string chunk(1 << 16, '\0');
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
    sha.Update(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
  if (in.bad()) return std::string();
  return HexEncode(sha.Final());
}

// Lower-cases the first eight characters of the URL. https is accepted for any host; plain http
// only for a loopback host.
bool IsTrustedUpdateUrl(const std::string& url) {
  const std::string scheme = AsciiLower(url.substr(0, 8));
  if (StartsWith(scheme, "https://")) return true;
  return StartsWith(scheme, "http://") && IsLoopbackHost(AsciiLower(UrlHost(url)));
}

// The version becomes part of the download's file name. Limiting it to letters, digits, '.', '-'
// and '_', with no "..", keeps separators out of that path.
bool IsSafeVersionText(const std::string& version) {
  if (version.empty() || Contains(version, "..")) return false;
  for (char c : version)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
          c == '_'))
      return false;
  return true;
}

// The script waits two seconds, keeps the old engine as "$1.bak", moves the new program into its
// place, starts it in the background, and deletes itself. If either file is missing, it only
// deletes itself.
std::string UpdateScriptText() {
  return "#!/bin/sh\n"
         "# Swaps in a downloaded engine: $1 is the engine's executable, $2 the new program.\n"
         "sleep 2\n"
         "if [ -f \"$1\" ] && [ -f \"$2\" ]; then\n"
         "  chmod 755 \"$2\"\n"
         "  mv -f \"$1\" \"$1.bak\"\n"
         "  mv -f \"$2\" \"$1\"\n"
         "  \"$1\" &\n"
         "fi\n"
         "rm -f \"$0\"\n";
}

// The flag is set before scheduling and cleared when the task begins. Requests made during the
// delay therefore share one check; a request made after the clear schedules another.
void TTovaniManager::StartBackgroundWork() {
  // A check already waiting to start covers this request too.
  if (check_scheduled_.exchange(true)) return;
  RunInBackground(1200, [this] {
    check_scheduled_ = false;
    RunBackgroundCheck();
  });
}

void TTovaniManager::RunBackgroundCheck() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    // check_running_, set under lock_, keeps two checks from overlapping. TClearFlag resets it on
    // every way out, exceptions included.
    if (check_running_) return;
    check_running_ = true;
  }
  struct TClearFlag {
    TTovaniManager* self;
    ~TClearFlag() {
      std::lock_guard<std::mutex> lock(self->lock_);
      self->check_running_ = false;
    }
  } clear{this};
  // One failing step must not keep the others from running.
  RunGuarded("support tickets", [this] { SyncPendingTickets(); });
  // Cloud sync runs only when it is enabled and the trimmed room code and passkey each have at
  // least four characters.
  RunGuarded("team sync", [this] {
    const TJson settings = LoadIntegrations();
    if (SettingFlag(settings, "cloudSyncEnabled", false) && Trim(SettingText(settings, "syncRoomCode")).size() >= 4 &&
        Trim(SettingText(settings, "syncPasskey")).size() >= 4)
      CloudSyncNow("", "");
  });
  if (!Stopping()) RunUpdateCheck();
}

// With only_from set, the state changes only when it currently equals that value. "offline", for
// instance, replaces only "checking".
void TTovaniManager::SetUpdateState(const std::string& state, const char* only_from) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!only_from || update_state_ == only_from) update_state_ = state;
}

void TTovaniManager::RunUpdateCheck() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    // An update already verified and waiting for restart is kept; no new check replaces it.
    if (update_state_ == kReady && !pending_update_script_.empty()) return;
    update_state_ = kChecking;
  }
  TVendorClient vendor(env_, app_slug_, &Stopping());
  const TVendorReply reply = vendor.UpdateManifest(platform::OsLabel(), kAppVersion);
  if (!reply.ok) {
    LogEvent("update check", "the vendor service did not answer (" + UrlHost(VendorBaseUrl(env_)) + ")");
    return SetUpdateState("offline", kChecking);
  }
  std::string file;
  try {
    const TJson manifest = TJson::parse(reply.text);
    // A reply that is not an object, or names no download, offers nothing.
    if (!manifest.is_object()) return SetUpdateState(kUpToDate);
    std::string latest = Trim(BodyText(manifest, "latest_version"));
    // With no latest_version, the current version stands in, so CompareVersions gives 0 and the
    // state becomes up to date.
    if (latest.empty()) latest = kAppVersion;
    {
      std::lock_guard<std::mutex> lock(lock_);
      latest_version_ = latest;
      release_notes_ = BodyText(manifest, "release_notes");
    }
    if (CompareVersions(latest, kAppVersion) != 1) return SetUpdateState(kUpToDate);
    const std::string url = Trim(BodyText(manifest, "binary_update_url"));
    const std::string digest = AsciiLower(Trim(BodyText(manifest, "binary_sha256")));
    const std::string signature = Trim(BodyText(manifest, "binary_signature"));
    const std::string os = platform::OsLabel();
    // Only a program the vendor's release key signed (its name, version and
    // digest), fetched over https, is ever run: whoever answers in the
    // vendor's place cannot offer one. The version names the file, so it
    // must be a plain word.
    if (url.empty() || digest.empty() || !IsTrustedUpdateUrl(url) || !IsSafeVersionText(latest) ||
        !VerifyUpdateSignature(UpdatePublicKeyHex(env_), UpdateSignedText(app_slug_, latest, os, digest), signature)) {
      LogEvent("update", "version " + latest + " offered without a valid signature: ignored");
      return SetUpdateState(kUpToDate);
    }
    // For example updates/<slug>_1.2.3_<os>.bin. The version was checked by IsSafeVersionText just
    // above.
    file = Paths().updates + app_slug_ + "_" + latest + "_" + os + ".bin";
    SetUpdateState("downloading");
    LogEvent("update", "downloading version " + latest);
    // The download is capped at kMaxUpdateBytes and stops when the engine is stopping. A partial
    // file is removed.
    if (!DownloadFile(env_, url, file, &Stopping(), kMaxUpdateBytes)) {
      LogEvent("update", "the download of version " + latest + " failed");
      std::filesystem::remove(file);
      return SetUpdateState(kUpToDate);
    }
    // The signature covered this digest, so a matching hash ties the downloaded bytes to the
    // signed release.
    if (FileSha256(file) != digest) {
      LogEvent("update", "the download of version " + latest + " did not match its digest: removed");
      std::filesystem::remove(file);
      return SetUpdateState(kUpToDate);
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      // If WriteUpdateScript throws, the catch below removes the downloaded file and sets the
      // state to up to date. The lock_guard releases lock_ first, so SetUpdateState can lock
      // again.
      pending_update_script_ = WriteUpdateScript();
      pending_update_binary_ = file;
      update_state_ = kReady;
    }
    LogEvent("update", "version " + latest + " verified and ready");
    Notify(display_name_ + " Update Ready (v" + latest + ")",
           "Verified update downloaded in background. Restart anytime to apply.", false, "update");
  } catch (const std::exception& e) {
    LogEvent("update check", std::string("failed: ") + e.what());
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing again inside the handler.
    if (!file.empty()) std::filesystem::remove(file, ec);
    SetUpdateState(kUpToDate);
  }
}

std::string TTovaniManager::WriteUpdateScript() {
  // /bin/sh reads it, so it needs no run bit of its own.
  const std::string path = Paths().updates + kUpdateScriptName;
  std::string error;
  // The error text travels in the exception and is logged by the catch in RunUpdateCheck.
  if (!WriteFileAtomic(path, UpdateScriptText(), error)) throw std::runtime_error(error);
  return path;
}

bool TTovaniManager::RunPendingUpdate() {
  std::string script, binary;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The swaps empty the pending fields, so a second call during this one finds nothing and
    // returns false. If the start fails, the paths are put back below.
    script.swap(pending_update_script_);
    binary.swap(pending_update_binary_);
  }
  std::error_code ec;
  if (script.empty() || !std::filesystem::exists(script, ec) || !std::filesystem::exists(binary, ec)) return false;
  // The engine swapped is the one in the application folder.
  if (RunDetached(env_, "/bin/sh", {script, Paths().root + platform::ExecutableName(), binary})) {
    LogEvent("update", "the swap to the downloaded program has started");
    return true;
  }
  LogEvent("update", "the swap to the downloaded program could not start");
  std::lock_guard<std::mutex> lock(lock_);
  pending_update_script_ = script;
  pending_update_binary_ = binary;
  return false;
}

// The hook RouteRestartUpdate calls to end the process. When none is set, std::_Exit(0) is used
// instead.
void TTovaniManager::SetProcessEnd(std::function<void()> end) { end_process_ = std::move(end); }

// Answers at once. The check itself runs later through StartBackgroundWork, so the reply says
// nothing about its result.
void TTovaniManager::RouteCheckUpdate(TSuiteCall& call) {
  StartBackgroundWork();
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["message"] = "Checking " + UrlHost(VendorBaseUrl(env_)) + " for latest updates in background...";
  SendJson(call.res, WriteJsonCompact(doc), 200);
}

void TTovaniManager::RouteRestartUpdate(TSuiteCall& call) {
  // Ending without a verified update to start would stop the depot for
  // good: a clean exit is not restarted by a service manager.
  bool ready = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    ready = update_state_ == kReady && !pending_update_script_.empty();
  }
  // 409 means no verified update is waiting; 500 means the swap script could not be started. In
  // both cases the process keeps running.
  if (!ready) return SendJson(call.res, kNoUpdateReady, 409);
  if (!RunPendingUpdate()) return SendJson(call.res, kUpdateNotStarted, 500);
  // Ends at once: the script waits for this process to be gone, and the
  // database is safe at every commit.
  if (end_process_)
    end_process_();
  else
    std::_Exit(0);
}

}  // namespace tovani
