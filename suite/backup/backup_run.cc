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
#include "suite/backup/streamed_answer.h"
#include "suite/tovani_manager.h"

namespace tovani {

namespace fs = std::filesystem;

namespace {

// A stored password shorter than this counts as unset, and a resolved one this short is refused.
constexpr size_t kMinPassword = 4;

// The string is sized to the file first; a short read gives false, so a truncated copy never gets
// packed.
bool ReadWholeFile(const std::string& path, std::string& out) {
  TFileSource file;
  if (!file.Open(path)) return false;
  out.resize(file.Size());
  return file.ReadAt(0, out.data(), out.size()) == out.size();
}

}  // namespace

// One run from its inputs to its answer.
struct TBackupRun {
  std::string password, local_folder, network_folder, cloud_email;
  bool upload = false;
  bool sets_password = false;  // no password was stored: the given one becomes it
  // ResolveRun replaces this with the configured keepCount; the 30 here only stands until then.
  int64_t keep = 30;
  std::time_t started = 0;
  std::string slug, file_name, local_path;
  // What is packed: the data folder's databases (as snapshots) and JSON
  // files, in name order.
  std::vector<TPackedFile> files;
  // These own the snapshot files that the sqlite entries' paths point at. They must live until the
  // archive is sealed, and SealToLocalFolder then clears them.
  std::vector<std::unique_ptr<TDatabaseSnapshot>> snapshots;
  std::string error;  // why the run failed
  bool network_saved = false, cloud_saved = false;
  std::string network_path, network_error, cloud_error;
  // DescribeOutcome may lower status to "warning"; a failed run never reaches it.
  std::string status = "ok", message;
};

TBackupAnswer TBackups::RunBackup(const TBackupRunInputs& in) {
  // Runs one at a time: a later run of the same second must see the
  // earlier one's file to take a name of its own.
  std::lock_guard<std::mutex> one_at_a_time(run_lock_);
  TBackupRun run;
  TBackupAnswer refusal;
  // Each step fills run for the next. Nothing is written to the backup folders before sealing, so
  // an early return leaves the older backups as they were.
  if (!ResolveRun(in, run, refusal)) return refusal;
  if (!PackDataFolder(run)) return RunFailed(run, 500, "Backup not saved: " + run.error + ".");
  if (!SealToLocalFolder(run)) return RunFailed(run, 500, "", "Local folder write failed: " + run.error);
  // Rotation comes after a successful seal, so the new file counts among the kept ones, and a
  // failed run deletes nothing.
  RotateBackups(run.local_folder, run.slug, run.keep);
  // Network and cloud problems do not fail the run; they only turn the outcome into a warning.
  CopyToOtherPlaces(run);
  DescribeOutcome(run);
  RecordRun(in, run);
  return RunAnswer(in, run);
}

bool TBackups::ResolveRun(const TBackupRunInputs& in, TBackupRun& run, TBackupAnswer& refusal) {
  const TAppPaths& paths = Paths();
  std::string stored;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const TJson config = LoadBackupConfig(paths);
    stored = Trim(ConfigText(config, "passphrase"));
    // A folder given by the caller wins over the configured one, which in turn wins over the
    // default backup folder.
    run.local_folder = Trim(Trim(in.local_folder).empty() ? ConfiguredLocalFolder(config, paths) : in.local_folder);
    if (run.local_folder.empty()) run.local_folder = DefaultBackupFolder(paths);
    run.network_folder = Trim(Trim(in.network_folder).empty() ? ConfigText(config, "networkFolder") : in.network_folder);
    const std::string email = Trim(in.cloud_email).empty() ? ConfigText(config, "cloudEmail") : in.cloud_email;
    run.cloud_email = AsciiLower(Trim(email));
    run.upload = in.upload_to_cloud || ConfigBool(config, "remoteCloudEnabled", false);
    run.keep = ConfigInt(config, "keepCount", 30);
  }
  // Backups are sealed with the owner's stored password only; a caller's
  // own password would take every record (and every secret) away with it.
  const std::string given = Trim(in.password);
  // With nothing stored and "abcd" given, "abcd" is adopted and stored later. With "secret" stored
  // and nothing given, "secret" is used. With "secret" stored and "other" given, the answer is
  // 403. With nothing stored and nothing given, the answer is the 422 below.
  run.sets_password = stored.size() < kMinPassword && !given.empty();
  run.password = run.sets_password ? given : stored;
  if (run.password.size() < kMinPassword) {
    refusal = {422, JsonError("Enter a backup password of at least 4 characters.")};
    return false;
  }
  // Once a valid password is stored, a given one is only compared with it and is never used to
  // seal.
  if (!run.sets_password && !given.empty() && !SameBackupPassword(given, stored)) {
    refusal = {403, JsonError("That is not the backup password saved on this engine.")};
    return false;
  }
  run.started = Env().Now();
  run.slug = manager_.AppSlug();
  // Uniqueness is checked in both folders, because the same name is written to each.
  run.file_name = UniqueBackupFileName(run.slug, run.started, {run.local_folder, run.network_folder});
  run.local_path = JoinPath(run.local_folder, run.file_name);
  return true;
}

bool TBackups::PackDataFolder(TBackupRun& run) {
  const TAppPaths& paths = Paths();
  std::vector<std::string> names;
  std::error_code ec;
  // Only the top level of the data folder is read; an error partway through keeps the names read
  // so far.
  for (fs::directory_iterator it(paths.data, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  const std::string depot = fs::path(paths.DatabaseFile()).filename().string();
  // RestoreFrom refuses any archive without depot records, so the run stops here, before anything
  // is written.
  if (std::find(names.begin(), names.end(), depot) == names.end()) {
    run.error = "the depot database " + depot + " is missing from the data folder";
    return false;
  }
  for (const std::string& name : names)
    if (PackKindOf(name) != TPackKind::kNone && !PackOne(name, run)) return false;
  return true;
}

bool TBackups::PackOne(const std::string& name, TBackupRun& run) {
  TPackedFile f;
  f.name = name;
  f.kind = PackKindOf(name);
  const std::string path = Paths().DataFile(name);
  bool read = false;
  if (f.kind == TPackKind::kSqlite) {
    auto snapshot = std::make_unique<TDatabaseSnapshot>();
    // The snapshot is taken through database_ into the updates folder; the archive then reads the
    // snapshot's file from disk rather than bytes held in memory.
    read = snapshot->Take(database_, path, Paths().updates);
    f.bytes_in_memory = false;
    f.path = snapshot->Path();
    run.snapshots.push_back(std::move(snapshot));
  } else {
    read = ReadWholeFile(path, f.bytes);
  }
  // A file left out would make a backup that restores less than it
  // promises: the run fails instead, and the older backups stay.
  if (!read || !MeasurePackedFile(f)) {
    run.error = name + " could not be copied (is the disk full?)";
    return false;
  }
  run.files.push_back(std::move(f));
  return true;
}

bool TBackups::SealToLocalFolder(TBackupRun& run) {
  TArchiveHeader header{run.slug, manager_.DisplayName(), kAppVersion, LocalStamp(run.started), manager_.MachineId()};
  // Sealed straight into the backup file's scratch file: the header, which
  // holds the tag, is written over its reserved place at the end.
  const bool written = WriteFileAtomicWith(run.local_path, run.error, [&](TAtomicFileWriter& out) {
    // The blank run must be exactly kEnvelopeHeaderSize long, or the payload would sit at the
    // wrong offset once the header is written over the blanks.
    out.Write(std::string(kEnvelopeHeaderSize, ' '));
    TEnvelopeSealer sealer(run.password, [&out](std::string_view payload) { out.Write(payload); });
    // Archive bytes go through the sealer into the file as WriteArchive produces them.
    WriteArchive(header, run.files, [&sealer](std::string_view plain) { sealer.Add(plain); });
    out.WriteAt(0, sealer.Finish());
  });
  run.snapshots.clear();
  return written;
}

TBackupAnswer TBackups::RunFailed(TBackupRun& run, int status, const std::string& answer,
                                  const std::string& recorded) {
  // When answer is empty, recorded goes into the configuration, while the caller and the
  // notification get a text built from the local folder and run.error.
  const std::string message = recorded.empty() ? answer : recorded;
  const std::string now_stamp = LocalStamp(Env().Now());
  // The failure is recorded even though no file was saved, so lastBackupAt marks the attempt.
  UpdateConfig([&](TJson& c) {
    c["lastBackupAt"] = now_stamp;
    c["lastBackupStatus"] = "error";
    c["lastBackupMessage"] = message;
  });
  if (!answer.empty()) {
    manager_.Notify(manager_.DisplayName() + " Backup Failed", answer, false, "error");
    return {status, JsonError(answer)};
  }
  manager_.Notify(manager_.DisplayName() + " Backup Failed",
                  "Could not save backup to " + run.local_folder + ": " + run.error, false, "error");
  return {status, JsonError("Could not save backup to " + run.local_folder + " (" + run.error + ").")};
}

void TBackups::CopyToOtherPlaces(TBackupRun& run) {
  if (!run.network_folder.empty()) {
    run.network_path = JoinPath(run.network_folder, run.file_name);
    // The copy is made from the sealed local file, so every place holds the same bytes under the
    // same name.
    run.network_saved = CopyFileAtomic(run.local_path, run.network_path, run.network_error);
    // The network folder is rotated only after its copy succeeds.
    if (run.network_saved) RotateBackups(run.network_folder, run.slug, run.keep);
  }
  if (run.upload)
    run.cloud_saved = UploadCloudBackup(run.file_name, run.cloud_email, run.password, run.local_path, run.cloud_error);
}

void TBackups::DescribeOutcome(TBackupRun& run) {
  const std::string& name = run.file_name;
  // An unreachable network folder sets a warning and its own message whatever the cloud did: if
  // the network failed and the cloud saved, the message still names only the device, plus the
  // network error.
  if (!run.network_folder.empty() && !run.network_saved) {
    run.status = "warning";
    run.message = "Saved on this device (" + name + "), but your Drive / shared folder was unreachable: " +
                  run.network_error;
  } else if (run.network_saved && run.cloud_saved) {
    run.message = "Backup saved safely to Device, Your Drive & Remote Cloud (" + name + ").";
  } else if (run.cloud_saved) {
    run.message = "Backup saved safely to Device & Remote Cloud (" + name + ").";
  } else if (run.network_saved) {
    run.message = "Backup saved safely to Device & Your Drive folder (" + name + ").";
  } else {
    run.message = "Backup saved safely on this device (" + name + ").";
  }
  if (run.upload && !run.cloud_saved && !run.cloud_error.empty()) {
    run.status = "warning";
    run.message += " Remote Cloud note: " + run.cloud_error;
  }
}

void TBackups::RecordRun(const TBackupRunInputs& in, TBackupRun& run) {
  const std::string now_stamp = LocalStamp(Env().Now());
  const int64_t now = static_cast<int64_t>(Env().Now());
  // The folders a caller names serve this run only: stored, they would
  // send every later backup where the caller chose.
  UpdateConfig([&](TJson& c) {
    // The password is written only by a run that adopted the caller's one; an existing stored
    // password is never overwritten here.
    if (run.sets_password) c["passphrase"] = run.password;
    // The cloud email is stored only when the caller typed one.
    if (!Trim(in.cloud_email).empty()) c["cloudEmail"] = run.cloud_email;
    if (run.cloud_saved) c["lastCloudBackupAt"] = now_stamp;
    c["lastBackupAt"] = now_stamp;
    c["lastBackupStatus"] = run.status;
    c["lastBackupMessage"] = run.message;
    c["lastBackupFile"] = run.local_path;
    // The next run time is set only while scheduling is enabled. It is counted from now by the
    // configured interval, or by daily when none is set.
    if (ConfigBool(c, "enabled", false)) c["nextBackupEpoch"] = now + IntervalSeconds(ConfigText(c, "interval", "daily"));
  });
  manager_.Notify(manager_.DisplayName() + (in.scheduled ? " Scheduled Backup Saved" : " Backup Saved"), run.message,
                  false, "backup");
}

TBackupAnswer TBackups::RunAnswer(const TBackupRunInputs& in, TBackupRun& run) {
  std::error_code size_ec;
  const auto size = fs::file_size(run.local_path, size_ec);
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["fileName"] = run.file_name;
  doc["localPath"] = run.local_path;
  doc["networkPath"] = run.network_saved ? run.network_path : "";
  doc["networkSaved"] = run.network_saved;
  doc["cloudSaved"] = run.cloud_saved;
  doc["cloudError"] = run.cloud_error;
  doc["packedFiles"] = run.files.size();
  doc["sizeBytes"] = size_ec ? 0 : static_cast<int64_t>(size);
  doc["status"] = run.status;
  doc["message"] = run.message;
  if (!in.include_data) return {200, WriteJsonSpaced(doc)};
  TBackupAnswer answer = StreamedFileAnswer(doc, run.local_path);
  // The backup is already on disk at this point; only the download part failed, and the answer
  // reports that with 500.
  if (!answer.stream) return {500, JsonError("The backup was saved but could not be read back for the download.")};
  return answer;
}

TBackupAnswer TBackups::DownloadBackup(const std::string& file, const std::string& source) {
  const std::string name = EntryFileName(file);
  if (name.empty() || !EndsWith(AsciiLower(name), ".tvnbkp"))
    return {422, "{\"ok\":false,\"error\":\"Invalid backup filename.\"}"};
  std::string local, network;
  ConfiguredFolders(local, network);
  std::string path, folder;
  // A source that names the network is followed only when a network folder is configured.
  // Otherwise the local folder is tried first, with the network folder as the fallback when the
  // file is absent locally.
  if (Contains(AsciiLower(source), "network") && !network.empty()) {
    folder = network;
  } else {
    folder = local;
    std::error_code ec;
    if (!fs::exists(JoinPath(local, name), ec) && !network.empty()) folder = network;
  }
  path = JoinPath(folder, name);
  // Only the folder's own regular files: a link placed in a shared folder
  // must not serve a file from elsewhere on the machine.
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["fileName"] = name;
  // The check runs against the folder actually chosen, after links are resolved: a link inside
  // that folder pointing outside fails the parent comparison and gets 404.
  if (!IsFileInFolder(path, folder)) return {404, JsonError("Backup archive file not found on disk.")};
  TBackupAnswer answer = StreamedFileAnswer(doc, path, "sizeBytes");
  // A file that passed the check but cannot be opened for streaming also gets 404.
  if (!answer.stream) return {404, JsonError("Backup archive file not found on disk.")};
  return answer;
}

}  // namespace tovani
