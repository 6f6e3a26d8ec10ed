// TBackups: the suite's backup subsystem, owned by the manager. It packs
// every database and JSON data file of the data folder into a sealed
// backup file on this device, in a shared folder and with the vendor
// service, restores such files, keeps the configuration and runs the
// schedule. Its operations live in files of their own: backup_run.cc
// (run, download), backup_restore.cc, backup_schedule.cc (status,
// settings, folder picker, tick) and cloud_backup.cc (remote copies).
//
// Locks: the manager lock is taken only around reading and writing the
// configuration and the data files, never across a backup build, an
// outbound call, a child process or a database operation (the database
// host takes the depot lock itself). Restores run one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/json.h"

namespace tovani {

class TTovaniManager;
class TDatabaseHost;
struct TAppPaths;
class TEnv;

// A route's answer: the JSON text and its status.
struct TBackupAnswer {
  int status = 200;
  std::string body;
};

// The inputs of a backup run; blank texts take the configured values.
struct TBackupRunInputs {
  std::string password;
  std::string local_folder;
  std::string network_folder;
  std::string cloud_email;
  bool scheduled = false;
  bool include_data = false;     // answer the file's bytes too
  bool upload_to_cloud = false;  // or the configured remote copies
};

class TBackups {
 public:
  // `manager_lock` is the manager's lock; `database` may be null (the
  // databases are then copied and replaced as plain files). Removes the
  // scratch files an interrupted backup or restore left in `updates`.
  TBackups(TTovaniManager& manager, std::mutex& manager_lock, TDatabaseHost* database);

  // backup_run.cc
  TBackupAnswer RunBackup(const TBackupRunInputs& in);
  TBackupAnswer DownloadBackup(const std::string& file, const std::string& source);

  // backup_restore.cc: the body members passphrase, dataBase64, filePath.
  TBackupAnswer RestoreBackup(const TJson& body);

  // backup_schedule.cc
  std::string BuildBackupStatus();
  TBackupAnswer SaveBackupSettings(const TJson& body);
  TBackupAnswer PickBackupFolder(const TJson& body);
  // Runs the automatic backup when it is due (the scheduler's 20 s tick).
  void Tick();

  // cloud_backup.cc
  // Sends the sealed file at `file_path` to the vendor service; false
  // with the message the run reports.
  bool UploadCloudBackup(const std::string& file_name, const std::string& email, const std::string& password,
                         const std::string& file_path, std::string& error);
  TBackupAnswer CloudBackupStatus(const TJson& body);
  TBackupAnswer RestoreCloudBackup(const TJson& body);
  TBackupAnswer DeleteCloudBackup(const TJson& body);

 private:
  TEnv& Env();
  const TAppPaths& Paths();
  // The configuration's local and network folders, read under the lock.
  void ConfiguredFolders(std::string& local, std::string& network);
  // Loads the configuration, changes it and saves it, under the lock.
  void UpdateConfig(const std::function<void(TJson&)>& change);

  TTovaniManager& manager_;
  std::mutex& lock_;  // the manager lock
  TDatabaseHost* database_;
  std::mutex restore_lock_;  // one restore writes at a time
};

}  // namespace tovani
