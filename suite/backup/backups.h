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
#include <streambuf>
#include <string>

#include "base/json.h"
#include "suite/backup/streamed_answer.h"

namespace tovani {

class TTovaniManager;
class TDatabaseHost;
struct TAppPaths;
class TEnv;
struct TBackupRun;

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
  // Packs every database and data file, seals it with the stored password
  // and writes it. The run fails (500, status "error", a notice, no
  // rotation) when the depot database or any file found to pack cannot be
  // had. A password given is only checked against the stored one, or
  // becomes it when none is stored; folders given serve this run only.
  // With `include_data` the answer streams the file too.
  TBackupAnswer RunBackup(const TBackupRunInputs& in);
  // Streams a backup file of the configured folders (a regular file
  // directly inside one; never through a link).
  TBackupAnswer DownloadBackup(const std::string& file, const std::string& source);

  // backup_restore.cc: the request body (members passphrase, dataBase64,
  // filePath) read as it streams. Refuses, before anything changes, a file
  // that fails a check, an archive of more than kMaxArchiveEntries entries
  // and one without the depot database; puts back only the names the
  // engine uses (or already has); answers what it kept aside.
  TBackupAnswer RestoreBackup(std::streambuf& body);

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
  TBackupAnswer RestoreFrom(std::streambuf& body);  // RestoreBackup without its log lines
  TEnv& Env();
  const TAppPaths& Paths();
  // The configuration's local and network folders, read under the lock.
  void ConfiguredFolders(std::string& local, std::string& network);
  // Loads the configuration, changes it and saves it, under the lock.
  void UpdateConfig(const std::function<void(TJson&)>& change);

  // The steps of a run (backup_run.cc), in order.
  bool ResolveRun(const TBackupRunInputs& in, TBackupRun& run, TBackupAnswer& refusal);
  bool PackDataFolder(TBackupRun& run);
  bool PackOne(const std::string& name, TBackupRun& run);
  bool SealToLocalFolder(TBackupRun& run);
  // Records and notifies a failed run; `answer` is the error answered, or,
  // when empty, the local folder's write error is.
  TBackupAnswer RunFailed(TBackupRun& run, int status, const std::string& answer, const std::string& recorded = "");
  void CopyToOtherPlaces(TBackupRun& run);
  void DescribeOutcome(TBackupRun& run);
  void RecordRun(const TBackupRunInputs& in, TBackupRun& run);
  TBackupAnswer RunAnswer(const TBackupRunInputs& in, TBackupRun& run);

  TTovaniManager& manager_;
  std::mutex& lock_;  // the manager lock
  TDatabaseHost* database_;
  std::mutex restore_lock_;  // one restore writes at a time
  std::mutex run_lock_;      // one backup runs at a time
};

}  // namespace tovani
