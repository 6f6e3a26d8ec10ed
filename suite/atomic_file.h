// Files replaced in one step: the new content goes to a scratch file beside
// the target, is flushed to disk and renamed over the target, and the
// folder is flushed. A crash leaves the old file or the new one, never a
// truncated one, and there is no moment without a file at all.
//
// Scratch files are named "." + the target's name + ".partial-" + six
// random characters: hidden, never ending in the target's extension, so
// nothing that looks for files by name takes one for data. They are
// created with mode 0600.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tovani {

// A file descriptor closed on every way out.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd();
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Raises std::system_error with the current errno and `what`.
[[noreturn]] void RaiseErrno(const std::string& what);

// True for the name of a scratch file a crash may have left behind.
bool IsScratchFileName(const std::string& name);

// Flushes the folder, so that a rename inside it survives a power cut.
// Raises std::system_error.
void SyncFolder(const std::string& folder);

// One replacement in progress. Raises std::system_error on any failure;
// the scratch file is removed unless Commit() succeeded.
class TAtomicFileWriter {
 public:
  // Starts the scratch file beside `target`. With `create_folder` the
  // target's folder and missing parents are created first.
  explicit TAtomicFileWriter(const std::string& target, bool create_folder = false);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  // Appends `bytes`.
  void Write(std::string_view bytes);
  // Overwrites bytes already written, at `offset`; the end stays where it is.
  void WriteAt(uint64_t offset, std::string_view bytes);
  // Bytes written so far.
  uint64_t Size() const { return size_; }
  // Flushes the scratch file, renames it over the target, flushes the folder.
  void Commit();

  const std::string& Target() const { return target_; }

 private:
  std::string target_;
  std::string folder_;
  std::string scratch_;
  int fd_ = -1;
  uint64_t size_ = 0;
  bool committed_ = false;
};

// Replaces the file at `path` (made absolute) with `bytes`, creating its
// folder and missing parents. False with the reason in `error` on any
// failure ("Could not create directory: " + the folder when the folder
// cannot be made); the old file is then unchanged. Never raises.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error);

// The same with the bytes that `fill` writes to the writer it is given
// (errors it raises become the error text).
bool WriteFileAtomicWith(const std::string& path, std::string& error,
                         const std::function<void(TAtomicFileWriter&)>& fill);

// The same with the bytes of the file at `source`, read in pieces.
bool CopyFileAtomic(const std::string& source, const std::string& path, std::string& error);

}  // namespace tovani
