// What the backup operations share: the manager's pieces and the
// configuration under the manager lock.
#include "suite/backup/backups.h"

#include <filesystem>

#include "base/text.h"
#include "suite/backup/backup_archive.h"
#include "suite/backup/backup_config.h"
#include "suite/data_files.h"
#include "suite/tovani_manager.h"

namespace tovani {

TBackups::TBackups(TTovaniManager& manager, std::mutex& manager_lock, TDatabaseHost* database)
    : manager_(manager), lock_(manager_lock), database_(database) {
  // Snapshots and decoded entries hold every record in the clear; an
  // interrupted run or restore must not leave them lying in `updates`.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(Paths().updates, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code remove_ec;
    if (StartsWith(name, "snap_") || StartsWith(name, "restore_") || StartsWith(name, "upload_"))
      std::filesystem::remove(it->path(), remove_ec);
  }
}

TEnv& TBackups::Env() { return manager_.Env(); }

const TAppPaths& TBackups::Paths() { return manager_.Paths(); }

void TBackups::ConfiguredFolders(std::string& local, std::string& network) {
  std::lock_guard<std::mutex> hold(lock_);
  const TJson config = LoadBackupConfig(Paths());
  local = ConfiguredLocalFolder(config, Paths());
  network = Trim(ConfigText(config, "networkFolder"));
}

void TBackups::UpdateConfig(const std::function<void(TJson&)>& change) {
  UpdateJsonFile(lock_, DataFilePath(Paths(), kBackupConfigFile), DefaultBackupConfig(Paths()), change);
}

}  // namespace tovani
