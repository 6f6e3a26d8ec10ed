// The backup run: pack the data folder, seal it, write it to this device,
// the shared folder and the vendor service, rotate, record the outcome;
// and the download of a backup file.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/digest.h"
#include "base/text.h"
#include "base/version.h"
#include "suite/atomic_file.h"
#include "suite/backup/backup_archive.h"
#include "suite/backup/backup_config.h"
#include "suite/backup/backup_envelope.h"
#include "suite/backup/backup_folders.h"
#include "suite/backup/backup_snapshot.h"
#include "suite/backup/backups.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMinPassword = 4;

// The configuration's inputs with the run's own winning where given.
struct TResolvedRun {
  std::string password, local_folder, network_folder, cloud_email;
  bool upload = false;
  int64_t keep = 30;
};

std::string Given(const std::string& argument, const std::string& configured) {
  return Trim(argument).empty() ? configured : argument;
}

// What the run packs: the data folder's databases (as snapshots) and JSON
// files, in name order. Files that cannot be had are left out.
struct TPack {
  std::vector<TPackedFile> files;
  std::vector<std::unique_ptr<TDatabaseSnapshot>> snapshots;
};

bool ReadWholeFile(const std::string& path, std::string& out) {
  TFileSource file;
  if (!file.Open(path)) return false;
  out.resize(file.Size());
  return file.ReadAt(0, out.data(), out.size()) == out.size();
}

}  // namespace

TBackupAnswer TBackups::RunBackup(const TBackupRunInputs& in) {
  TEnv& env = Env();
  const TAppPaths& paths = Paths();
  TResolvedRun run;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const TJson config = LoadBackupConfig(paths);
    run.password = Trim(Given(in.password, ConfigText(config, "passphrase")));
    run.local_folder = Trim(Given(in.local_folder, ConfiguredLocalFolder(config, paths)));
    if (run.local_folder.empty()) run.local_folder = DefaultBackupFolder(paths);
    run.network_folder = Trim(Given(in.network_folder, ConfigText(config, "networkFolder")));
    run.cloud_email = AsciiLower(Trim(Given(in.cloud_email, ConfigText(config, "cloudEmail"))));
    run.upload = in.upload_to_cloud || ConfigBool(config, "remoteCloudEnabled", false);
    run.keep = ConfigInt(config, "keepCount", 30);
  }
  if (run.password.size() < kMinPassword)
    return {422, "{\"ok\":false,\"error\":\"Enter a backup password of at least 4 characters.\"}"};

  const std::time_t started = env.Now();
  const std::string slug = manager_.AppSlug();
  const std::string file_name = BackupFileName(slug, started);

  TPack pack;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(paths.data, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    TPackedFile f;
    f.name = name;
    f.kind = PackKindOf(name);
    const std::string path = paths.DataFile(name);
    if (f.kind == TPackKind::kSqlite) {
      auto snapshot = std::make_unique<TDatabaseSnapshot>();
      if (!snapshot->Take(database_, path, paths.updates)) continue;
      f.bytes_in_memory = false;
      f.path = snapshot->Path();
      pack.snapshots.push_back(std::move(snapshot));
    } else if (f.kind == TPackKind::kJson) {
      if (!ReadWholeFile(path, f.bytes)) continue;
    } else {
      continue;
    }
    if (MeasurePackedFile(f)) pack.files.push_back(std::move(f));
  }

  TArchiveHeader header{slug, manager_.DisplayName(), kAppVersion, LocalStamp(started), manager_.MachineId()};
  const std::string local_path = JoinPath(run.local_folder, file_name);
  std::string error;
  // Sealed straight into the backup file's scratch file: the header, which
  // holds the tag, is written over its reserved place at the end.
  const bool written = WriteFileAtomicWith(local_path, error, [&](TAtomicFileWriter& out) {
    out.Write(std::string(kEnvelopeHeaderSize, ' '));
    TEnvelopeSealer sealer(run.password, [&out](std::string_view payload) { out.Write(payload); });
    WriteArchive(header, pack.files, [&sealer](std::string_view plain) { sealer.Add(plain); });
    out.WriteAt(0, sealer.Finish());
  });
  pack.snapshots.clear();
  const std::string now_stamp = LocalStamp(env.Now());
  if (!written) {
    UpdateConfig([&](TJson& c) {
      c["lastBackupAt"] = now_stamp;
      c["lastBackupStatus"] = "error";
      c["lastBackupMessage"] = "Local folder write failed: " + error;
    });
    manager_.Notify(manager_.DisplayName() + " Backup Failed",
                    "Could not save backup to " + run.local_folder + ": " + error, false, "error");
    return {500, "{\"ok\":false,\"error\":\"Could not save backup to " + JsonEscape(run.local_folder) + " (" +
                     JsonEscape(error) + ").\"}"};
  }
  RotateBackups(run.local_folder, slug, run.keep);

  bool network_saved = false;
  std::string network_path, network_error;
  if (!run.network_folder.empty()) {
    network_path = JoinPath(run.network_folder, file_name);
    network_saved = CopyFileAtomic(local_path, network_path, network_error);
    if (network_saved) RotateBackups(run.network_folder, slug, run.keep);
  }
  bool cloud_saved = false;
  std::string cloud_error;
  if (run.upload) cloud_saved = UploadCloudBackup(file_name, run.cloud_email, run.password, local_path, cloud_error);

  std::string status = "ok";
  std::string message;
  if (!run.network_folder.empty() && !network_saved) {
    status = "warning";
    message = "Saved on this device (" + file_name + "), but your Drive / shared folder was unreachable: " +
              network_error;
  } else if (network_saved && cloud_saved) {
    message = "Backup saved safely to Device, Your Drive & Remote Cloud (" + file_name + ").";
  } else if (cloud_saved) {
    message = "Backup saved safely to Device & Remote Cloud (" + file_name + ").";
  } else if (network_saved) {
    message = "Backup saved safely to Device & Your Drive folder (" + file_name + ").";
  } else {
    message = "Backup saved safely on this device (" + file_name + ").";
  }
  if (run.upload && !cloud_saved && !cloud_error.empty()) {
    status = "warning";
    message += " Remote Cloud note: " + cloud_error;
  }

  UpdateConfig([&](TJson& c) {
    if (!Trim(in.password).empty()) c["passphrase"] = run.password;
    if (!Trim(in.local_folder).empty()) c["localFolder"] = run.local_folder;
    if (!Trim(in.network_folder).empty()) c["networkFolder"] = run.network_folder;
    if (!Trim(in.cloud_email).empty()) c["cloudEmail"] = run.cloud_email;
    if (cloud_saved) c["lastCloudBackupAt"] = now_stamp;
    c["lastBackupAt"] = now_stamp;
    c["lastBackupStatus"] = status;
    c["lastBackupMessage"] = message;
    c["lastBackupFile"] = local_path;
    if (ConfigBool(c, "enabled", false))
      c["nextBackupEpoch"] = static_cast<int64_t>(env.Now()) + IntervalSeconds(ConfigText(c, "interval", "daily"));
  });
  manager_.Notify(manager_.DisplayName() + (in.scheduled ? " Scheduled Backup Saved" : " Backup Saved"), message,
                  false, "backup");

  std::error_code size_ec;
  const auto size = fs::file_size(local_path, size_ec);
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["fileName"] = file_name;
  doc["localPath"] = local_path;
  doc["networkPath"] = network_saved ? network_path : "";
  doc["networkSaved"] = network_saved;
  doc["cloudSaved"] = cloud_saved;
  doc["cloudError"] = cloud_error;
  doc["packedFiles"] = pack.files.size();
  doc["sizeBytes"] = size_ec ? 0 : static_cast<int64_t>(size);
  doc["status"] = status;
  doc["message"] = message;
  if (in.include_data) {
    std::string bytes;
    ReadWholeFile(local_path, bytes);
    doc["dataBase64"] = Base64Encode(bytes);
  }
  return {200, WriteJsonSpaced(doc)};
}

TBackupAnswer TBackups::DownloadBackup(const std::string& file, const std::string& source) {
  const std::string name = EntryFileName(file);
  if (name.empty() || !EndsWith(AsciiLower(name), ".tvnbkp"))
    return {422, "{\"ok\":false,\"error\":\"Invalid backup filename.\"}"};
  std::string local, network;
  ConfiguredFolders(local, network);
  std::string path;
  if (Contains(AsciiLower(source), "network") && !network.empty()) {
    path = JoinPath(network, name);
  } else {
    path = JoinPath(local, name);
    std::error_code ec;
    if (!fs::exists(path, ec) && !network.empty()) path = JoinPath(network, name);
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes))
    return {404, "{\"ok\":false,\"error\":\"Backup archive file not found on disk.\"}"};
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["fileName"] = name;
  doc["sizeBytes"] = bytes.size();
  doc["dataBase64"] = Base64Encode(bytes);
  return {200, WriteJsonSpaced(doc)};
}

}  // namespace tovani
