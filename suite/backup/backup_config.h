// The backup configuration file data/tovani_backup_config.json: its
// defaults, its typed reads and the interval names. It holds the backup
// password, so it lives only in the private data folder (0600) and is
// never packed into a backup or restored from one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/env.h"

namespace tovani {

// The default backup folder on this device: the application folder +
// "backups" (no trailing separator).
std::string DefaultBackupFolder(const TAppPaths& paths);

// A fresh configuration with every member at its default, in file order.
TJson DefaultBackupConfig(const TAppPaths& paths);

// The stored configuration, or the defaults when the file is missing, does
// not parse or is not an object. The caller holds the manager lock.
TJson LoadBackupConfig(const TAppPaths& paths);
// Writes the configuration whole. The caller holds the manager lock.
void SaveBackupConfig(const TAppPaths& paths, const TJson& config);

// Members as their type, the default when missing or of another type.
bool ConfigBool(const TJson& config, const char* name, bool def);
std::string ConfigText(const TJson& config, const char* name, std::string_view def = "");
int64_t ConfigInt(const TJson& config, const char* name, int64_t def);

// The trimmed local folder, or the default folder when that is empty.
std::string ConfiguredLocalFolder(const TJson& config, const TAppPaths& paths);

// True when the trimmed texts are the same password; the time taken does
// not depend on where they differ.
bool SameBackupPassword(const std::string& given, const std::string& stored);

// "hourly" 3600, "6hours" 21600, "daily" 86400, "weekly" 604800 (case and
// surrounding blanks ignored); anything else 86400.
int64_t IntervalSeconds(std::string_view name);
// True for one of the four interval names as given (already normalised).
bool IsIntervalName(std::string_view name);

}  // namespace tovani
