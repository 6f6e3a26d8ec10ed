/*
 * Keeps the backup settings as one JSON object in the data folder and hands out defaults whenever
 * a member or the whole file is missing. Reads go through typed getters that fall back to a given
 * default. Interval names map to seconds through a small table. Password checks compare digests of
 * the trimmed texts.
 */
#include "suite/backup/backup_config.h"

#include "base/digest.h"
#include "base/text.h"
#include "suite/backup/backup_archive.h"
#include "suite/backup/backup_envelope.h"
#include "suite/data_files.h"

namespace tovani {
namespace {

struct TInterval {
  const char* name;
  int64_t seconds;
};

constexpr TInterval kIntervals[] = {
    {"hourly", 3600},
    {"6hours", 21600},
    {"daily", 86400},
    {"weekly", 604800},
};
// Fallback for any unknown interval name, equal to "daily": "monthly" gives 86400.
constexpr int64_t kDefaultInterval = 86400;
constexpr int64_t kDefaultKeepCount = 30;

std::string ConfigPath(const TAppPaths& paths) { return DataFilePath(paths, kBackupConfigFile); }

}  // namespace

std::string DefaultBackupFolder(const TAppPaths& paths) { return paths.root + "backups"; }

TJson DefaultBackupConfig(const TAppPaths& paths) {
  TJson c = TJson::object();
  c["enabled"] = false;
  c["interval"] = "daily";
  c["localFolder"] = DefaultBackupFolder(paths);
  c["networkFolder"] = "";
  c["remoteCloudEnabled"] = false;
  c["cloudEmail"] = "";
  c["lastCloudBackupAt"] = "";
  c["passphrase"] = "";
  c["keepCount"] = kDefaultKeepCount;
  c["lastBackupAt"] = "";
  c["lastBackupStatus"] = "never";
  c["lastBackupMessage"] = "";
  c["lastBackupFile"] = "";
  c["nextBackupEpoch"] = 0;
  return c;
}

TJson LoadBackupConfig(const TAppPaths& paths) {
  // Only a stored object is used. Its missing members are not filled in from the defaults, so
  // readers rely on the Config* fallbacks.
  std::optional<TJson> stored = ReadJsonFile(ConfigPath(paths), TJsonKind::kObject);
  return stored ? std::move(*stored) : DefaultBackupConfig(paths);
}

void SaveBackupConfig(const TAppPaths& paths, const TJson& config) { WriteJsonFile(ConfigPath(paths), config); }

bool ConfigBool(const TJson& config, const char* name, bool def) {
  auto it = config.find(name);
  // A member of the wrong type gives the default: "enabled": "true" (a string) reads as def.
  return it != config.end() && it->is_boolean() ? it->get<bool>() : def;
}

std::string ConfigText(const TJson& config, const char* name, std::string_view def) {
  auto it = config.find(name);
  return it != config.end() && it->is_string() ? it->get<std::string>() : std::string(def);
}

int64_t ConfigInt(const TJson& config, const char* name, int64_t def) {
  auto it = config.find(name);
  // Only integer JSON numbers count: a stored 30.0 is a float and gives def.
  return it != config.end() && it->is_number_integer() ? it->get<int64_t>() : def;
}

std::string ConfiguredLocalFolder(const TJson& config, const TAppPaths& paths) {
  std::string folder = Trim(ConfigText(config, "localFolder", DefaultBackupFolder(paths)));
  // A blank setting such as "  " trims to empty and falls back to the default folder.
  return folder.empty() ? DefaultBackupFolder(paths) : folder;
}

int64_t IntervalSeconds(std::string_view name) {
  // Unlike IsIntervalName, this normalises first: " Daily " gives 86400 here, but IsIntervalName("
  // Daily ") is false.
  const std::string key = AsciiLower(Trim(name));
  for (const TInterval& i : kIntervals)
    if (key == i.name) return i.seconds;
  return kDefaultInterval;
}

bool IsIntervalName(std::string_view name) {
  for (const TInterval& i : kIntervals)
    if (name == i.name) return true;
  return false;
}

bool SameBackupPassword(const std::string& given, const std::string& stored) {
  // Compared through their digests: equal lengths, and a difference found
  // says nothing about the password itself.
  return TagsEqual(Sha256Hex(Trim(given)), Sha256Hex(Trim(stored)));
}

}  // namespace tovani
