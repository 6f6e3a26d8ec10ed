#include "suite/backup/backup_snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "base/digest.h"
#include "suite/atomic_file.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMinDatabaseBytes = 100;
constexpr std::string_view kSqliteHeader = "SQLite format 3";

// The first `n` bytes of a file (fewer when it is shorter or unreadable).
std::string FileHead(const std::string& path, size_t n) {
  std::string head(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  const ssize_t got = ::pread(fd, head.data(), n, 0);
  ::close(fd);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

// The whole-file path, for a file no connection holds: a side file left
// by an earlier connection would otherwise be replayed over the new file.
bool ReplaceWhole(const std::string& target, const std::string& source, std::string& error) {
  std::error_code ec;
  fs::remove(target + "-wal", ec);
  fs::remove(target + "-shm", ec);
  fs::remove(target + "-journal", ec);
  return CopyFileAtomic(source, target, error);
}

}  // namespace

TDatabaseSnapshot::~TDatabaseSnapshot() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

TDatabaseSnapshot::TDatabaseSnapshot(TDatabaseSnapshot&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

bool TDatabaseSnapshot::Take(TDatabaseHost* host, const std::string& path, const std::string& scratch_folder) {
  path_ = scratch_folder + "snap_" + RandomHex(8) + ".sqlite3";
  std::string error;
  if (host && host->Snapshot(path, path_, error)) return true;
  // No consistent copy could be had: the file's bytes as they are, which
  // may be caught in the middle of a write.
  std::error_code ec;
  fs::remove(path_, ec);
  if (CopyFileAtomic(path, path_, error)) return true;
  path_.clear();
  return false;
}

bool RestoreDatabaseFile(TDatabaseHost* host, const std::string& target, const std::string& source,
                         TRestoreNotes& notes, std::string& error) {
  const std::string head = FileHead(source, kMinDatabaseBytes);
  if (head.size() < kMinDatabaseBytes) {
    error = "Backup copy appears incomplete.";
    return false;
  }
  if (head.compare(0, kSqliteHeader.size(), kSqliteHeader) != 0) {
    error = "Backup copy could not be opened.";
    return false;
  }
  std::error_code ec;
  if (!fs::exists(target, ec)) return ReplaceWhole(target, source, error);
  const std::string safety_copy = target + ".pre_restore.bak";
  if (!host) {
    std::string ignored;
    CopyFileAtomic(target, safety_copy, ignored);
    return ReplaceWhole(target, source, error);
  }
  if (host->Restore(target, source, safety_copy, notes, error)) return true;
  if (host->HoldsOpen(target)) return false;
  return ReplaceWhole(target, source, error);
}

}  // namespace tovani
