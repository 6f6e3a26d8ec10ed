// The backup archive "TOVANI_BACKUP_ARCHIVE_V1": one JSON object in the
// spaced form naming the application and the run, with every packed file
// of the data folder as an entry (name, kind, size, SHA-256, the bytes in
// Base64). It is the plaintext of the sealed backup file.
//
// Both directions stream: the writer reads each packed file piece by
// piece, and the reader decodes each entry's bytes into a scratch file of
// its own, so memory does not grow with the files' sizes several times
// over.
#pragma once

#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace tovani {

inline constexpr const char* kArchiveMagic = "TOVANI_BACKUP_ARCHIVE_V1";
inline constexpr const char* kBackupConfigFile = "tovani_backup_config.json";
inline constexpr const char* kNotificationsFile = "tovani_notifications.json";

// What a data-folder file is packed as.
enum class TPackKind { kNone, kSqlite, kJson };

// The kind a file of the data folder is packed as, by its name: never the
// SQLite side files (-wal, -shm, -journal), .bak copies, the backup
// configuration or the notifications; ".sqlite3" and ".db" as databases,
// ".json" as JSON; nothing else. Restores take back the same names only.
TPackKind PackKindOf(const std::string& name);

// The name an archive entry is restored under: the file-name part of the
// trimmed name (after the last "/" or "\"); empty when that is empty or
// the name holds "..".
std::string EntryFileName(std::string_view name);

// One file to pack. Its bytes are `bytes`, or the file at `path` when
// `bytes_in_memory` is false (a snapshot, read twice: once for the
// checksum, once for the archive, so it must not change meanwhile).
struct TPackedFile {
  std::string name;
  TPackKind kind = TPackKind::kNone;
  bool bytes_in_memory = true;
  std::string bytes;
  std::string path;
  uint64_t size = 0;
  std::string sha256;  // hexadecimal
};

// Fills `size` and `sha256` of a file to pack; false when its bytes cannot
// be read.
bool MeasurePackedFile(TPackedFile& file);

struct TArchiveHeader {
  std::string app_slug;
  std::string app_name;
  std::string version;
  std::string created_at;
  std::string machine_id;
};

// Writes the archive text, piece by piece, to `out`. Raises
// std::system_error when a packed file cannot be read any more.
void WriteArchive(const TArchiveHeader& header, const std::vector<TPackedFile>& files,
                  const std::function<void(std::string_view)>& out);

// One entry as read back; its bytes are in a scratch file.
struct TArchiveEntry {
  std::string name;    // as stored (not reduced)
  std::string kind;
  std::string sha256;  // as stored
  bool decoded = true;       // its Base64 decoded
  std::string scratch;       // the decoded bytes ("" when none were written)
  std::string actual_sha256; // of the decoded bytes
  uint64_t size = 0;         // of the decoded bytes
};

// More entries than any backup the engine makes: reading stops there.
inline constexpr size_t kMaxArchiveEntries = 1000;

struct TArchiveContents {
  bool is_object = false;  // the text is one JSON object
  bool too_many_entries = false;  // reading stopped at kMaxArchiveEntries
  std::string magic, app_slug, version, created_at;
  bool has_files_array = false;
  std::vector<TArchiveEntry> entries;  // object entries of `files`, in order
};

// Reads an archive from `in`, writing each entry's bytes to a new scratch
// file in `scratch_folder` as they are read (the text is never held
// whole). The scratch files belong to the caller (see RemoveScratchFiles),
// also when the text turns out not to be an archive. Raises
// std::system_error when a scratch file cannot be written.
void ReadArchive(std::streambuf& in, const std::string& scratch_folder, TArchiveContents& out);

// The restore route's request body, read as it streams: {"passphrase",
// "filePath", "dataBase64"}. The upload's Base64 skips every character
// outside its alphabet (line breaks included, as `base64` wraps it) and
// goes, decoded, into a scratch file (data.scratch, the caller's).
struct TUploadBody {
  bool is_object = false;
  std::string passphrase, file_path;
  bool has_data = false;  // a non-blank "dataBase64"
  TArchiveEntry data;     // decoded into data.scratch
};

// Reads the body from `in`; a body that is not a JSON object reads as
// empty members. Raises std::system_error when the scratch file cannot be
// written.
void ReadUploadBody(std::streambuf& in, const std::string& scratch_folder, TUploadBody& out);

// Removes the entries' scratch files.
void RemoveScratchFiles(const TArchiveContents& contents);

}  // namespace tovani
