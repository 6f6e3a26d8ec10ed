// Backup files in folders: their names, the listing the backup screen
// shows, the rotation that keeps the newest, and the desktop cloud-drive
// folders offered as targets.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/env.h"

namespace tovani {

// slug + "_" + the local time as "yyyymmdd_hhnnss" + ".tvnbkp".
std::string BackupFileName(const std::string& slug, std::time_t at);

// BackupFileName, or, when a file of that name is already in one of
// `folders`, the same with "_02", "_03"... before the extension: names
// still sort in the order they were made.
std::string UniqueBackupFileName(const std::string& slug, std::time_t at, const std::vector<std::string>& folders);

// `folder` + "/" + `name` (one separator between them).
std::string JoinPath(const std::string& folder, const std::string& name);

// Appends a listing entry (fileName, fullPath, location, matchesApp,
// modifiedAt, sizeBytes) for every "*.tvnbkp" file of `folder`, newest
// name first. Nothing when the trimmed folder is empty or missing. Files
// of other applications are listed too, with matchesApp false.
void ListBackups(const std::string& folder, const std::string& location, const std::string& slug, TJson& out);

// Deletes the oldest (by name) of the files slug + "_*.tvnbkp" in `folder`
// until `keep` are left; only when keep is more than 1. Files of other
// applications are never touched.
void RotateBackups(const std::string& folder, const std::string& slug, int64_t keep);

// The folders of desktop cloud-drive clients found in the home folder
// (and the OneDrive variables), each as {name, path, root}: `path` is the
// folder proposed for backups (root/Tovani Backups/slug).
TJson DetectCloudFolders(TEnv& env, const std::string& slug);

// True when `file` names a file directly inside `folder` (after following
// links and "..").
bool IsFileInFolder(const std::string& file, const std::string& folder);

// True when the two texts name the same folder.
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace tovani
