/*
 * Reads and writes the suite's JSON data files. ReadJsonFile reads a file whole through ReadAll
 * and parses it, treating a missing, unparsable or wrongly-kinded file as absent. WriteJsonFile
 * hands the formatted text to TAtomicFileWriter, which replaces the target only on Commit.
 * PrepareDataFolder runs first, since writes need the folder to exist.
 */
#include "suite/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "suite/atomic_file.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kFolderMode = 0700;

// The fstat size only reserves capacity; the loop reads until end of file, so the result is the
// bytes actually read even if the size changes meanwhile. EINTR retries the read, and any other
// error raises.
std::string ReadAll(int fd, const std::string& path) {
  std::string text;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno("Could not read " + path);
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::string DataFilePath(const TAppPaths& paths, const std::string& name) { return paths.DataFile(name); }

void PrepareDataFolder(const std::string& folder) {
  fs::path dir = fs::path(folder).lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();  // "…/data/" → "…/data"
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path());
  // Created private from the start, so it is never readable by others.
  if (::mkdir(dir.c_str(), kFolderMode) != 0 && errno != EEXIST) RaiseErrno("Could not create " + dir.string());
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) RaiseErrno("Could not read " + dir.string());
  if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category(), dir.string());
  // Compares every mode bit, setuid, setgid and sticky included, so an existing 0755 folder, for
  // example, is chmodded to 0700, while one already at exactly 0700 is left alone.
  if ((st.st_mode & 07777) != kFolderMode && ::chmod(dir.c_str(), kFolderMode) != 0)
    RaiseErrno("Could not restrict " + dir.string());
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (IsScratchFileName(e.path().filename().string()) && e.is_regular_file()) fs::remove(e.path());
  }
}

std::optional<TJson> ReadJsonFile(const std::string& path, TJsonKind kind) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    // A missing file, or a path through a missing or non-folder part, counts as absent so that
    // callers use their fallback; every other open error raises.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    RaiseErrno("Could not open " + path);
  }
  std::string text = ReadAll(fd.Get(), path);
  TJson doc = TJson::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  if (kind == TJsonKind::kObject ? !doc.is_object() : !doc.is_array()) return std::nullopt;
  return doc;
}

void WriteJsonFile(const std::string& path, const TJson& value) {
  TAtomicFileWriter writer(path);
  writer.Write(WriteJsonFormatted(value));
  writer.Commit();
}

TJson EmptyJson(TJsonKind kind) { return kind == TJsonKind::kArray ? TJson::array() : TJson::object(); }

void PrependCapped(TJson& array, TJson entry, size_t cap) {
  if (!array.is_array()) array = TJson::array();
  array.insert(array.begin(), std::move(entry));
  // Example: cap 3 with [a,b,c] and a new x gives [x,a,b,c] after the insert, then erasing from
  // index 3 leaves [x,a,b].
  if (array.size() > cap) array.erase(array.begin() + static_cast<std::ptrdiff_t>(cap), array.end());
}

}  // namespace tovani
