/*
 * Writes files by building a scratch copy beside the target and renaming it over the target once
 * it is flushed. TAtomicFileWriter owns the scratch descriptor from construction. Write appends at
 * a running size, and WriteAt patches bytes inside it. Commit then flushes, closes, renames and
 * syncs the folder, in that order, and the destructor unlinks the scratch file unless Commit
 * reached the rename. WriteFileAtomicWith wraps this sequence and turns any exception into error
 * text; WriteFileAtomic and CopyFileAtomic only supply the fill step.
 */
#include "suite/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tovani {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScratchMarker = ".partial-";

// pwrite takes an explicit offset and never moves the descriptor's position, so Write and WriteAt
// share one descriptor. A short write only advances `done` and the loop sends the rest; EINTR
// retries.
void WriteAllAt(int fd, std::string_view bytes, uint64_t offset, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno("Could not write " + path);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

TFd::~TFd() {
  if (fd_ >= 0) ::close(fd_);
}

void RaiseErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

bool IsScratchFileName(const std::string& name) {
  // Matches hidden names containing ".partial-" anywhere, such as ".orders.json.partial-" followed
  // by six generated characters.
  return !name.empty() && name[0] == '.' && name.find(kScratchMarker) != std::string::npos;
}

void SyncFolder(const std::string& folder) {
  TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) RaiseErrno("Could not open the folder " + folder);
  // Some file systems cannot sync a folder at all; that is not a failure.
  if (::fsync(fd.Get()) != 0 && errno != EINVAL) RaiseErrno("Could not flush the folder " + folder);
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& target, bool create_folder) : target_(target) {
  const fs::path path(target);
  // A bare file name has no parent path, so its scratch file goes in the current folder.
  folder_ = path.has_parent_path() ? path.parent_path().string() : ".";
  if (create_folder) fs::create_directories(folder_);
  scratch_ = folder_ + "/." + path.filename().string() + kScratchMarker + "XXXXXX";
  // mkostemp replaces the trailing XXXXXX in place, so scratch_ then holds the real name the
  // destructor unlinks.
  fd_ = ::mkostemp(scratch_.data(), O_CLOEXEC);
  if (fd_ < 0) RaiseErrno("Could not create a scratch file in " + folder_);
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(scratch_.c_str());
}

void TAtomicFileWriter::Write(std::string_view bytes) {
  WriteAllAt(fd_, bytes, size_, target_);
  size_ += bytes.size();
}

void TAtomicFileWriter::WriteAt(uint64_t offset, std::string_view bytes) {
  // WriteAt never extends the file: on a 12-byte file, offset 10 with 5 bytes ends at 15 and is
  // refused.
  if (offset + bytes.size() > size_) throw std::system_error(EINVAL, std::generic_category(), "Write past the end of " + target_);
  WriteAllAt(fd_, bytes, offset, target_);
}

void TAtomicFileWriter::Commit() {
  if (::fsync(fd_) != 0) RaiseErrno("Could not flush " + target_);
  const int fd = fd_;
  // Cleared before close, so the destructor never closes the descriptor a second time, even when
  // close fails.
  fd_ = -1;
  // A delayed write error may surface only here.
  if (::close(fd) != 0) RaiseErrno("Could not write " + target_);
  if (::rename(scratch_.c_str(), target_.c_str()) != 0) RaiseErrno("Could not replace " + target_);
  // Set right after the rename: the scratch name is gone, so a failing folder sync must not make
  // the destructor unlink it.
  committed_ = true;
  SyncFolder(folder_);
}

bool WriteFileAtomicWith(const std::string& path, std::string& error,
                         const std::function<void(TAtomicFileWriter&)>& fill) {
  error.clear();
  try {
    const fs::path target = fs::absolute(path);
    const fs::path folder = target.parent_path();
    std::error_code ec;
    // The error code is ignored and is_directory decides, so a folder that already exists passes.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder)) {
      error = "Could not create directory: " + folder.string();
      return false;
    }
    TAtomicFileWriter writer(target.string());
    fill(writer);
    writer.Commit();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error) {
  return WriteFileAtomicWith(path, error, [&](TAtomicFileWriter& w) { w.Write(bytes); });
}

bool CopyFileAtomic(const std::string& source, const std::string& path, std::string& error) {
  return WriteFileAtomicWith(path, error, [&](TAtomicFileWriter& w) {
    TFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) RaiseErrno("Could not read " + source);
    std::string buf(1 << 16, '\0');
    for (;;) {
      ssize_t n = ::read(fd.Get(), buf.data(), buf.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        RaiseErrno("Could not read " + source);
      }
      w.Write(std::string_view(buf.data(), static_cast<size_t>(n)));
    }
  });
}

}  // namespace tovani
