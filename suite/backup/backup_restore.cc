// The restore of a sealed backup file: every check first (envelope,
// archive, application, each entry's data and checksum), then the files
// put back one by one.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "base/digest.h"
#include "base/log.h"
#include "base/text.h"
#include "suite/atomic_file.h"
#include "suite/backup/backup_archive.h"
#include "suite/backup/backup_config.h"
#include "suite/backup/backup_envelope.h"
#include "suite/backup/backup_folders.h"
#include "suite/backup/backup_snapshot.h"
#include "suite/backup/backups.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr size_t kMinPassword = 4;

TBackupAnswer Refuse(int status, const std::string& message) { return {status, JsonError(message)}; }

// Whether an entry comes back into the data folder: a kind the engine
// packs, under a name it uses (the depot database, the suite's own
// "tovani_" files) or one already there; anything else would sit in
// `data` and ride along in every later backup.
bool IsRestorableName(const std::string& name, const TAppPaths& paths) {
  const TPackKind kind = name.empty() ? TPackKind::kNone : PackKindOf(name);
  if (kind == TPackKind::kNone) return false;
  if (name == std::filesystem::path(paths.DatabaseFile()).filename().string()) return true;
  if (kind == TPackKind::kJson && StartsWith(name, "tovani_")) return true;
  std::error_code ec;
  return std::filesystem::is_regular_file(paths.DataFile(name), ec);
}

// The scratch files of a read archive, removed on every way out.
struct TScratchGuard {
  const TArchiveContents& contents;
  ~TScratchGuard() { RemoveScratchFiles(contents); }
};

// The decoded upload, removed on every way out.
struct TUploadGuard {
  const TUploadBody& upload;
  ~TUploadGuard() {
    if (!upload.data.scratch.empty()) ::unlink(upload.data.scratch.c_str());
  }
};

}  // namespace

TBackupAnswer TBackups::RestoreBackup(std::streambuf& body) {
  LogEvent("restore", "a backup is being restored");
  TBackupAnswer answer = RestoreFrom(body);
  if (answer.status == 200) {
    LogEvent("restore", "done");
  } else {
    std::string error;
    try {
      error = BodyText(TJson::parse(answer.body), "error");
    } catch (const std::exception&) {
    }
    LogEvent("restore", "refused (" + std::to_string(answer.status) + "): " + error);
  }
  return answer;
}

TBackupAnswer TBackups::RestoreFrom(std::streambuf& body) {
  const TAppPaths& paths = Paths();
  TUploadBody upload;
  TUploadGuard upload_scratch{upload};
  ReadUploadBody(body, paths.updates, upload);
  std::string password = Trim(upload.passphrase);
  std::string local, network;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const TJson config = LoadBackupConfig(paths);
    if (password.size() < kMinPassword) password = Trim(ConfigText(config, "passphrase"));
    local = ConfiguredLocalFolder(config, paths);
    network = Trim(ConfigText(config, "networkFolder"));
  }
  if (password.size() < kMinPassword)
    return Refuse(422, "Enter your backup password to unlock and restore this backup.");

  TFileSource file;
  if (upload.has_data) {
    if (!upload.data.decoded || !file.Open(upload.data.scratch))
      return Refuse(422, "Uploaded backup file could not be decoded.");
  } else {
    const std::string path = Trim(upload.file_path);
    if (path.empty()) return Refuse(422, "Select a saved backup from the list or choose a backup file to restore.");
    // Only the backup folders' own files: the route must not open any
    // file of the machine that the caller names.
    const bool allowed = IsFileInFolder(path, local) || (!network.empty() && IsFileInFolder(path, network));
    if (!allowed || !file.Open(path)) return Refuse(404, "Selected backup archive file could not be read from folder.");
  }
  TEnvelopeReader reader;
  std::string error;
  if (!reader.Open(file, password, error)) return Refuse(403, error);

  TArchiveContents archive;
  TScratchGuard scratch{archive};
  ReadArchive(*reader.Plaintext(), paths.updates, archive);
  if (archive.too_many_entries)
    return Refuse(422, "This backup holds more files than a Tovani backup ever does, so it was not restored.");
  if (!archive.is_object) return Refuse(422, kNotABackup);
  if (archive.magic != kArchiveMagic) return Refuse(422, "Unsupported backup archive version.");
  const std::string slug = AsciiLower(Trim(archive.app_slug));
  if (!slug.empty() && slug != manager_.AppSlug())
    return Refuse(422, "This backup belongs to '" + slug + "' and cannot be restored into '" + manager_.AppSlug() + "'.");
  if (!archive.has_files_array) return Refuse(422, "Backup archive contains no restorable files.");

  for (const TArchiveEntry& e : archive.entries) {
    const std::string name = EntryFileName(e.name);
    if (name.empty()) continue;
    if (!e.decoded) return Refuse(422, "This backup file appears damaged (" + name + ").");
    const std::string want = AsciiLower(Trim(e.sha256));
    if (!want.empty() && want != e.actual_sha256)
      return Refuse(422, "Backup file appears damaged or incomplete (" + name + ").");
  }

  // A backup without the depot's records would restore nothing that
  // matters and take today's records' place: refused before any change.
  const std::string depot = std::filesystem::path(paths.DatabaseFile()).filename().string();
  bool has_depot = false;
  for (const TArchiveEntry& e : archive.entries) has_depot = has_depot || (EntryFileName(e.name) == depot && e.size > 0);
  if (!has_depot) return Refuse(422, "This backup holds no depot records (" + depot + "), so it was not restored.");

  int restored = 0;
  TRestoreNotes notes;
  {
    std::lock_guard<std::mutex> one_at_a_time(restore_lock_);
    for (const TArchiveEntry& e : archive.entries) {
      const std::string name = EntryFileName(e.name);
      // Only the kinds a backup packs, under their bare names in the data
      // folder; the configuration (with its password) never comes back.
      if (!IsRestorableName(name, paths) || !e.decoded) continue;
      const TPackKind kind = PackKindOf(name);
      const std::string target = paths.DataFile(name);
      if (kind == TPackKind::kSqlite) {
        // The database host takes the depot lock: the manager lock is not held.
        TRestoreNotes file_notes;
        const bool ok = RestoreDatabaseFile(database_, target, e.scratch, file_notes, error);
        for (const std::string& t : file_notes.kept_aside) notes.kept_aside.push_back(name + ": " + t);
        if (!file_notes.aside_file.empty()) notes.aside_file = file_notes.aside_file;
        if (file_notes.removed_orders > 0) {
          notes.removed_orders += file_notes.removed_orders;
          notes.removed_amount += file_notes.removed_amount;
          notes.removed_orders_file = file_notes.removed_orders_file;
        }
        if (!ok) {
          const std::string message = "Could not restore your records (" + name + "): " + error;
          manager_.Notify(manager_.DisplayName() + " Restore Failed", message, false, "error");
          return Refuse(500, message);
        }
      } else {
        std::lock_guard<std::mutex> hold(lock_);
        const bool ok = e.scratch.empty() ? WriteFileAtomic(target, "", error) : CopyFileAtomic(e.scratch, target, error);
        if (!ok) continue;
      }
      ++restored;
    }
  }

  const std::string taken = archive.created_at.empty() ? "earlier" : archive.created_at;
  std::string told = "Restored " + std::to_string(restored) + " record file(s) from backup taken " + taken + ".";
  // A newer engine's tables have no place here yet: kept, and said.
  std::string aside;
  for (const std::string& t : notes.kept_aside) aside += (aside.empty() ? "" : ", ") + t;
  if (!aside.empty())
    told += " Kept aside in " + std::filesystem::path(notes.aside_file).filename().string() +
            " (this engine has no place for them): " + aside + ".";
  // Orders recorded after the backup are gone from the records: said, with
  // the file that lists them so they can be recorded again.
  if (notes.removed_orders > 0) {
    told += " " + std::to_string(notes.removed_orders) + " order(s) recorded after the backup were removed";
    told += notes.removed_orders_file.empty()
                ? " (they are still in " + std::filesystem::path(paths.DatabaseFile()).filename().string() +
                      ".pre_restore.bak)."
                : "; they are listed in " + notes.removed_orders_file + " to be recorded again.";
  }
  manager_.Notify(manager_.DisplayName() + " Backup Restored", told, false, "restore");
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["restoredFiles"] = restored;
  doc["backupCreatedAt"] = archive.created_at;
  doc["backupVersion"] = archive.version;
  doc["keptAside"] = notes.kept_aside;
  if (notes.removed_orders > 0) {
    doc["removedOrders"] = notes.removed_orders;
    doc["removedAmount"] = notes.removed_amount;
    doc["removedOrdersFile"] = notes.removed_orders_file;
  }
  doc["message"] = "Backup (" + (archive.created_at.empty() ? std::string("saved") : archive.created_at) +
                   ") restored safely!";
  return {200, WriteJsonSpaced(doc)};
}

}  // namespace tovani
