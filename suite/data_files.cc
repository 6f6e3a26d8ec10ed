#include "suite/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tovani {
namespace {

namespace fs = std::filesystem;

// Scratch files are named "." + the file's name + kScratchMarker + six
// random characters: hidden, never ending in ".json", so nothing that looks
// for data files by name can take one for data.
constexpr const char* kScratchMarker = ".partial-";
constexpr mode_t kFolderMode = 0700;

[[noreturn]] void RaiseErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor on every way out.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  // Closes now and reports the error a delayed write may surface here.
  void Close(const std::string& what) {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseErrno(what);
  }

 private:
  int fd_;
};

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

void WriteAll(int fd, const std::string& text, const std::string& path) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno("Could not write " + path);
    }
    done += static_cast<size_t>(n);
  }
}

// Makes a rename in `folder` durable.
void SyncFolder(const std::string& folder) {
  TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) RaiseErrno("Could not open the folder " + folder);
  // Some file systems cannot sync a folder at all; that is not a failure.
  if (::fsync(fd.Get()) != 0 && errno != EINVAL) RaiseErrno("Could not flush the folder " + folder);
}

// A scratch file beside the target, removed unless it was renamed into place.
class TScratchFile {
 public:
  TScratchFile(const std::string& folder, const std::string& target_name)
      : name_(folder + "/." + target_name + kScratchMarker + "XXXXXX"), fd_(::mkostemp(name_.data(), O_CLOEXEC)) {
    if (fd_.Get() < 0) RaiseErrno("Could not create a scratch file in " + folder);
  }
  ~TScratchFile() {
    if (!renamed_) ::unlink(name_.c_str());
  }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  // Writes `text`, flushes it to disk and renames the file to `target`.
  void Commit(const std::string& text, const std::string& target) {
    WriteAll(fd_.Get(), text, target);
    if (::fsync(fd_.Get()) != 0) RaiseErrno("Could not flush " + target);
    fd_.Close("Could not write " + target);
    if (::rename(name_.c_str(), target.c_str()) != 0) RaiseErrno("Could not replace " + target);
    renamed_ = true;
  }

 private:
  std::string name_;
  TFd fd_;  // mkostemp creates it with mode 0600
  bool renamed_ = false;
};

bool IsScratchName(const std::string& name) {
  return !name.empty() && name[0] == '.' && name.find(kScratchMarker) != std::string::npos;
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
  if ((st.st_mode & 07777) != kFolderMode && ::chmod(dir.c_str(), kFolderMode) != 0)
    RaiseErrno("Could not restrict " + dir.string());
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (IsScratchName(e.path().filename().string()) && e.is_regular_file()) fs::remove(e.path());
  }
}

std::optional<TJson> ReadJsonFile(const std::string& path, TJsonKind kind) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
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
  const fs::path target(path);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  const std::string text = WriteJsonFormatted(value);
  TScratchFile scratch(folder, target.filename().string());
  scratch.Commit(text, path);
  SyncFolder(folder);
}

TJson EmptyJson(TJsonKind kind) { return kind == TJsonKind::kArray ? TJson::array() : TJson::object(); }

void PrependCapped(TJson& array, TJson entry, size_t cap) {
  if (!array.is_array()) array = TJson::array();
  array.insert(array.begin(), std::move(entry));
  if (array.size() > cap) array.erase(array.begin() + static_cast<std::ptrdiff_t>(cap), array.end());
}

}  // namespace tovani
