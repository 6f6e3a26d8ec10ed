// The backup screen's side: the status document, the save of the
// settings, the folder picker, and the scheduler's tick.
#include <algorithm>
#include <filesystem>

#include "base/clock.h"
#include "base/text.h"
#include "suite/backup/backup_config.h"
#include "suite/backup/backup_folders.h"
#include "suite/backup/backups.h"
#include "suite/data_files.h"
#include "suite/outbound.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

// Shortest trimmed password that counts as set. Below it MayChangeGuardedSettings lets every
// change through, SaveBackupSettings refuses to turn on automatic backups and Tick never runs one.
constexpr size_t kMinPassword = 4;
// Bounds for keepCount. A saved number is clamped into 3..365, so 0 becomes 3 and 1000 becomes
// 365. A non-number becomes kDefaultKeep, which the status also shows when nothing is stored.
constexpr int64_t kMinKeep = 3;
constexpr int64_t kMaxKeep = 365;
constexpr int64_t kDefaultKeep = 30;
// How long RunProcess may wait for the folder dialog, in milliseconds: two minutes.
constexpr int kPickerLimitMs = 120000;
constexpr const char* kIntegrationsFile = "tovani_integrations.json";
constexpr const char* kPickerTitle = "Choose Backup Folder (Google Drive, OneDrive, Dropbox, USB or PC Folder)";

// Only a JSON boolean is taken as it is. A number, the string "true" or null all give `def`.
bool BoolOr(const TJson& value, bool def) { return value.is_boolean() ? value.get<bool>() : def; }

// The password and the folders decide who can open the backups and where
// they go: once a password is set, changing them takes that password
// ("currentPassphrase"), so a session left open cannot redirect them.
bool MayChangeGuardedSettings(const TJson& config, const TJson& body, const TAppPaths& paths) {
  const std::string stored = Trim(ConfigText(config, "passphrase"));
  // With no usable password stored there is nothing to prove, so any change is allowed.
  if (stored.size() < kMinPassword) return true;
  const std::string password = Trim(BodyText(body, "passphrase"));
  std::string local = Trim(BodyText(body, "localFolder"));
  // A blank local folder stands for the default, as SaveBackupSettings stores it. Sending blank
  // while the default is configured is therefore no change.
  if (local.empty()) local = DefaultBackupFolder(paths);
  // A blank password keeps the stored one and is no change. Folder members count only when present
  // in the body and different from the configuration.
  const bool changes =
      (!password.empty() && !SameBackupPassword(password, stored)) ||
      (body.contains("localFolder") && local != ConfiguredLocalFolder(config, paths)) ||
      (body.contains("networkFolder") && Trim(BodyText(body, "networkFolder")) != Trim(ConfigText(config, "networkFolder")));
  // When no guarded setting changes, no proof is asked, so other settings save without the current
  // password.
  return !changes || SameBackupPassword(BodyText(body, "currentPassphrase"), stored);
}

}  // namespace

std::string TBackups::BuildBackupStatus() {
  const TAppPaths& paths = Paths();
  const std::string slug = manager_.AppSlug();
  TJson doc = TJson::object();
  // The lock is held until return. It covers both file reads and the folder listings below.
  std::lock_guard<std::mutex> hold(lock_);
  const TJson c = LoadBackupConfig(paths);
  // A missing file, or one that is not an object, leaves this empty; notifications then show as
  // enabled.
  std::optional<TJson> integrations = ReadJsonFile(DataFilePath(paths, kIntegrationsFile), TJsonKind::kObject);
  const std::string local = ConfiguredLocalFolder(c, paths);
  const std::string network = Trim(ConfigText(c, "networkFolder"));
  const bool enabled = ConfigBool(c, "enabled", false);
  const int64_t next = ConfigInt(c, "nextBackupEpoch", 0);
  const std::string password = ConfigText(c, "passphrase");

  TJson config = TJson::object();
  config["enabled"] = enabled;
  config["interval"] = ConfigText(c, "interval", "daily");
  config["localFolder"] = local;
  config["networkFolder"] = network;
  config["remoteCloudEnabled"] = ConfigBool(c, "remoteCloudEnabled", false);
  config["cloudEmail"] = Trim(ConfigText(c, "cloudEmail"));
  config["lastCloudBackupAt"] = ConfigText(c, "lastCloudBackupAt");
  // This uses the same threshold as Tick. A 3-character password shows as not configured, yet it
  // is still masked below.
  config["passphraseConfigured"] = Trim(password).size() >= kMinPassword;
  // Not even part of the password leaves the engine: a mask of its first
  // and last characters would give most of a short password away.
  config["passphraseMask"] = Trim(password).empty() ? "" : "********";
  config["keepCount"] = ConfigInt(c, "keepCount", kDefaultKeep);
  config["lastBackupAt"] = ConfigText(c, "lastBackupAt");
  config["lastBackupStatus"] = ConfigText(c, "lastBackupStatus", "never");
  config["lastBackupMessage"] = ConfigText(c, "lastBackupMessage");
  config["lastBackupFile"] = ConfigText(c, "lastBackupFile");
  // Blank when backups are off or no time is stored. A disabled save stores 0 here.
  config["nextBackupAt"] = enabled && next > 0 ? LocalStamp(static_cast<std::time_t>(next)) : "";
  config["notificationsEnabled"] = integrations ? BoolOr(integrations->value("notificationsEnabled", TJson(true)), true) : true;

  TJson backups = TJson::array();
  ListBackups(local, "On This Device", slug, backups);
  // The network folder is listed only when set and not the local folder itself, so the same files
  // are not listed twice under both labels.
  if (!network.empty() && !SameFolder(network, local)) ListBackups(network, "Your Drive / Shared Folder", slug, backups);

  doc["ok"] = true;
  doc["config"] = std::move(config);
  doc["backups"] = std::move(backups);
  doc["detectedDrives"] = DetectCloudFolders(Env(), slug);
  return WriteJsonSpaced(doc);
}

// Only members present in the body change. The guard checks the stored configuration before
// anything is written.
TBackupAnswer TBackups::SaveBackupSettings(const TJson& body) {
  const TAppPaths& paths = Paths();
  {
    std::lock_guard<std::mutex> hold(lock_);
    TJson c = LoadBackupConfig(paths);
    if (!MayChangeGuardedSettings(c, body, paths))
      return {403, JsonError("Enter the current backup password to change the password or the backup folders.")};
    if (body.contains("enabled")) c["enabled"] = BoolOr(body["enabled"], false);
    if (body.contains("interval")) {
      const std::string interval = AsciiLower(Trim(BodyText(body, "interval")));
      // An unknown interval name is stored as daily rather than refused.
      c["interval"] = IsIntervalName(interval) ? interval : "daily";
    }
    if (body.contains("localFolder")) {
      const std::string folder = Trim(BodyText(body, "localFolder"));
      c["localFolder"] = folder.empty() ? DefaultBackupFolder(paths) : folder;
    }
    if (body.contains("networkFolder")) c["networkFolder"] = Trim(BodyText(body, "networkFolder"));
    if (body.contains("remoteCloudEnabled")) c["remoteCloudEnabled"] = BoolOr(body["remoteCloudEnabled"], false);
    if (body.contains("cloudEmail")) c["cloudEmail"] = AsciiLower(Trim(BodyText(body, "cloudEmail")));
    if (body.contains("passphrase")) {
      const std::string password = Trim(BodyText(body, "passphrase"));
      // A blank password keeps the stored one, so it cannot be cleared here.
      if (!password.empty()) c["passphrase"] = password;
    }
    if (body.contains("keepCount")) {
      const TJson& keep = body["keepCount"];
      const double n = keep.is_number() ? keep.get<double>() : static_cast<double>(kDefaultKeep);
      c["keepCount"] = static_cast<int64_t>(std::clamp(n, static_cast<double>(kMinKeep), static_cast<double>(kMaxKeep)));
    }
    const bool enabled = ConfigBool(c, "enabled", false);
    // The check runs on the merged configuration, so a body that enables backups and sends the
    // password at once passes. A refusal returns before SaveBackupConfig, so nothing is kept.
    if (enabled && Trim(ConfigText(c, "passphrase")).size() < kMinPassword)
      return {422,
              "{\"ok\":false,\"error\":\"Set a backup password (at least 4 characters) before turning on automatic "
              "backups.\"}"};
    // Each save restarts the schedule. Saved at epoch 1000 with a daily interval, the next run is
    // 1000 + IntervalSeconds("daily"). Turning backups off stores 0.
    c["nextBackupEpoch"] =
        enabled ? static_cast<int64_t>(Env().Now()) + IntervalSeconds(ConfigText(c, "interval", "daily")) : 0;
    SaveBackupConfig(paths, c);
    // The integrations file is read and rewritten whole so its other members survive. A missing
    // file starts a new object. This happens only after the backup configuration is saved.
    if (body.contains("notificationsEnabled")) {
      const std::string path = DataFilePath(paths, kIntegrationsFile);
      std::optional<TJson> integrations = ReadJsonFile(path, TJsonKind::kObject);
      TJson doc = integrations ? std::move(*integrations) : TJson::object();
      doc["notificationsEnabled"] = BoolOr(body["notificationsEnabled"], true);
      WriteJsonFile(path, doc);
    }
  }
  // Built after the braces release the lock, because BuildBackupStatus takes the same
  // non-recursive mutex itself.
  return {200, BuildBackupStatus()};
}

TBackupAnswer TBackups::PickBackupFolder(const TJson& body) {
  TEnv& env = Env();
  constexpr const char* kCancelled = "{\"ok\":false,\"cancelled\":true}";
  // The dialog needs a graphical session; without one it is as if cancelled.
  if (Trim(env.Var("DISPLAY")).empty() && Trim(env.Var("WAYLAND_DISPLAY")).empty()) return {200, kCancelled};
  std::vector<std::string> args = {"--file-selection", "--directory", std::string("--title=") + kPickerTitle};
  const std::string initial = Trim(BodyText(body, "initialPath"));
  std::error_code ec;
  // A starting folder that is not an existing directory is left out rather than passed on.
  if (!initial.empty() && std::filesystem::is_directory(initial, ec)) args.push_back("--filename=" + JoinPath(initial, ""));
  std::string output;
  // Only the captured output is read. However the process ended, an empty or unusable output means
  // cancelled.
  RunProcess(env, "zenity", args, output, kPickerLimitMs);
  // The chosen folder is the last line; the toolkit may print warnings
  // before it on the same merged output.
  const size_t line = output.find_last_of('\n');
  // For example, "warning: x\n/home/u/Backups" gives "/home/u/Backups".
  const std::string path = Trim(line == std::string::npos ? output : output.substr(line + 1));
  // The chosen text is checked again as a directory, so a closed dialog or stray text counts as
  // cancelled.
  if (path.empty() || !std::filesystem::is_directory(path, ec)) return {200, kCancelled};
  // JsonEscape keeps quotes or backslashes in the path from breaking the answer.
  return {200, "{\"ok\":true,\"path\":\"" + JsonEscape(path) + "\"}"};
}

void TBackups::Tick() {
  // Read once before the lock; the new due time counts from it.
  const int64_t now = static_cast<int64_t>(Env().Now());
  {
    std::lock_guard<std::mutex> hold(lock_);
    TJson c = LoadBackupConfig(Paths());
    const int64_t next = ConfigInt(c, "nextBackupEpoch", 0);
    // Due only when enabled with a set password, and when the stored time is missing or no later
    // than now. With next 5000, now 4999 waits and now 5000 runs.
    const bool due = ConfigBool(c, "enabled", false) && Trim(ConfigText(c, "passphrase")).size() >= kMinPassword &&
                     (next <= 0 || next <= now);
    if (!due) return;
    // The next run counts from now, before this one starts: a failed run
    // is not retried before its next due time.
    c["nextBackupEpoch"] = now + IntervalSeconds(ConfigText(c, "interval", "daily"));
    // Saved under the lock before the run. A Tick that reads the configuration afterwards finds it
    // not due, and cannot start a second run.
    SaveBackupConfig(Paths(), c);
  }
  // The run happens outside the manager lock. Blank inputs make RunBackup take the configured
  // password and folders.
  TBackupRunInputs in;
  in.scheduled = true;
  RunBackup(in);
}

}  // namespace tovani
