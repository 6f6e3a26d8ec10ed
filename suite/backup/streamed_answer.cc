#include "suite/backup/streamed_answer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/digest.h"
#include "suite/atomic_file.h"

namespace tovani {
namespace {

// Read in pieces of a multiple of 3 bytes, so the pieces' Base64 joins into
// the Base64 of the whole.
constexpr size_t kPieceBytes = 48 * 1024;

// The text before the Base64, the Base64 of the file, the text after it.
class TFileBase64Source : public THttpBodySource {
 public:
  // Takes `fd` over (closed with the source, also when it is -1).
  explicit TFileBase64Source(int fd) : fd_(fd) {}
  // The text before and after the Base64.
  void Frame(std::string head, std::string tail) {
    head_ = std::move(head);
    tail_ = std::move(tail);
  }

  bool Next(std::string& piece) override {
    if (!head_.empty()) {
      piece.swap(head_);
      head_.clear();
      return true;
    }
    if (!done_) {
      std::string bytes(kPieceBytes, '\0');
      size_t filled = 0;
      while (filled < bytes.size()) {
        const ssize_t n = ::read(fd_.Get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseErrno("Could not read the backup file");
        if (n == 0) break;
        filled += static_cast<size_t>(n);
      }
      done_ = filled < bytes.size();
      bytes.resize(filled);
      piece = Base64Encode(bytes);
      return true;
    }
    piece = std::move(tail_);
    return false;
  }

 private:
  TFd fd_;
  std::string head_, tail_;
  bool done_ = false;
};

}  // namespace

TBackupAnswer StreamedFileAnswer(TJson doc, const std::string& path, const char* size_member) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  auto source = std::make_shared<TFileBase64Source>(fd);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {404, ""};
  if (size_member) doc[size_member] = static_cast<int64_t>(st.st_size);
  // The document is written by the JSON model with a marker in place of
  // the bytes, so its form is exactly the spaced form.
  const std::string marker = "@tovani-file-" + RandomHex(16);
  doc["dataBase64"] = marker;
  const std::string text = WriteJsonSpaced(doc);
  const size_t at = text.find(marker);
  source->Frame(text.substr(0, at), text.substr(at + marker.size()));
  TBackupAnswer answer;
  answer.stream = std::move(source);
  return answer;
}

}  // namespace tovani
