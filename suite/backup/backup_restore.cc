// The restore of a sealed backup file: every check first (envelope,
// archive, application, each entry's data and checksum), then the files
// put back one by one.
#include <memory>
#include <optional>

#include "base/digest.h"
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

// The scratch files of a read archive, removed on every way out.
struct TScratchGuard {
  const TArchiveContents& contents;
  ~TScratchGuard() { RemoveScratchFiles(contents); }
};

}  // namespace

TBackupAnswer TBackups::RestoreBackup(const TJson& body) {
  const TAppPaths& paths = Paths();
  std::string password = Trim(BodyText(body, "passphrase"));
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

  std::optional<std::string> uploaded;
  TFileSource file;
  const TByteSource* source = nullptr;
  const std::string data = Trim(BodyText(body, "dataBase64"));
  if (!data.empty()) {
    uploaded = Base64Decode(data);
    if (!uploaded) return Refuse(422, "Uploaded backup file could not be decoded.");
  } else {
    const std::string path = Trim(BodyText(body, "filePath"));
    if (path.empty()) return Refuse(422, "Select a saved backup from the list or choose a backup file to restore.");
    // Only the backup folders' own files: the route must not open any
    // file of the machine that the caller names.
    const bool allowed = IsFileInFolder(path, local) || (!network.empty() && IsFileInFolder(path, network));
    if (!allowed || !file.Open(path)) return Refuse(404, "Selected backup archive file could not be read from folder.");
    source = &file;
  }
  TMemorySource memory(uploaded ? std::string_view(*uploaded) : std::string_view());
  if (uploaded) source = &memory;

  TEnvelopeReader reader;
  std::string error;
  if (!reader.Open(*source, password, error)) return Refuse(403, error);

  TArchiveContents archive;
  TScratchGuard scratch{archive};
  ReadArchive(*reader.Plaintext(), paths.updates, archive);
  uploaded.reset();  // the upload's bytes are no longer needed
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

  int restored = 0;
  {
    std::lock_guard<std::mutex> one_at_a_time(restore_lock_);
    for (const TArchiveEntry& e : archive.entries) {
      const std::string name = EntryFileName(e.name);
      // Only the kinds a backup packs, under their bare names in the data
      // folder; the configuration (with its password) never comes back.
      const TPackKind kind = name.empty() ? TPackKind::kNone : PackKindOf(name);
      if (kind == TPackKind::kNone || !e.decoded) continue;
      const std::string target = paths.DataFile(name);
      if (kind == TPackKind::kSqlite) {
        // The database host takes the depot lock: the manager lock is not held.
        if (!RestoreDatabaseFile(database_, target, e.scratch, error)) {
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
  manager_.Notify(manager_.DisplayName() + " Backup Restored",
                  "Restored " + std::to_string(restored) + " record file(s) from backup taken " + taken + ".", false,
                  "restore");
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["restoredFiles"] = restored;
  doc["backupCreatedAt"] = archive.created_at;
  doc["backupVersion"] = archive.version;
  doc["message"] = "Backup (" + (archive.created_at.empty() ? std::string("saved") : archive.created_at) +
                   ") restored safely!";
  return {200, WriteJsonSpaced(doc)};
}

}  // namespace tovani
