#include "suite/backup/backup_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"

namespace tovani {
namespace {

// Packed bytes are read in pieces of this size: a multiple of 3, so the
// pieces' Base64 joins into the Base64 of the whole.
constexpr size_t kPackChunk = 48 * 1024;
// Entry bytes are decoded in pieces of this many Base64 characters.
constexpr size_t kDecodeChunk = 64 * 1024;

[[noreturn]] void RaiseErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A file descriptor closed on every way out.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads the file at `path` in pieces of `chunk` bytes (the last may be
// shorter) and gives each to `take`. Raises std::system_error.
template <class Take>
void ReadInPieces(const std::string& path, size_t chunk, Take take) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) RaiseErrno("Could not read " + path);
  std::string buf(chunk, '\0');
  size_t filled = 0;
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf.data() + filled, buf.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno("Could not read " + path);
    }
    filled += static_cast<size_t>(n);
    if (filled == buf.size() || (n == 0 && filled > 0)) {
      take(std::string_view(buf.data(), filled));
      filled = 0;
    }
    if (n == 0) return;
  }
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno("Could not write " + path);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

const char* KindName(TPackKind kind) { return kind == TPackKind::kSqlite ? "sqlite" : "json"; }

// Turns the archive's text into entries while it is parsed, without
// holding more than one entry's Base64 at a time.
class TArchiveSax : public nlohmann::json_sax<TJson> {
 public:
  TArchiveSax(const std::string& scratch_folder, TArchiveContents& out) : folder_(scratch_folder), out_(out) {}

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }
  bool string(string_t& value) override {
    if (depth_ == 0) return NotAnObject();
    if (depth_ == 1) {
      if (std::string* member = TopMember()) *member = value;
    } else if (depth_ == 3 && entry_open_) {
      TArchiveEntry& e = out_.entries.back();
      if (entry_key_ == "name") e.name = value;
      else if (entry_key_ == "kind") e.kind = value;
      else if (entry_key_ == "sha256") e.sha256 = value;
      else if (entry_key_ == "dataBase64") Decode(e, value);
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) out_.is_object = true;
    else if (depth_ == 1) Scalar();
    else if (depth_ == 2 && in_files_) {
      out_.entries.emplace_back();
      out_.entries.back().actual_sha256 = Sha256Hex("");  // no bytes until its Base64 comes
      entry_open_ = true;
      entry_key_.clear();
    } else if (depth_ == 3 && entry_open_) {
      Scalar();
    }
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) top_key_ = name;
    else if (depth_ == 3 && entry_open_) entry_key_ = name;
    return true;
  }
  bool end_object() override {
    --depth_;
    if (depth_ == 2) entry_open_ = false;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return NotAnObject();
    if (depth_ == 1 && top_key_ == "files") {
      ClearEntries();
      out_.has_files_array = true;
      in_files_ = true;
    } else if (depth_ == 1 || (depth_ == 3 && entry_open_)) {
      Scalar();
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    if (depth_ == 1) in_files_ = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return NotAnObject();
  }

 private:
  bool NotAnObject() {
    out_.is_object = false;
    return false;
  }

  std::string* TopMember() {
    if (top_key_ == "magic") return &out_.magic;
    if (top_key_ == "appSlug") return &out_.app_slug;
    if (top_key_ == "version") return &out_.version;
    if (top_key_ == "createdAt") return &out_.created_at;
    return nullptr;
  }

  // A value that is not a string where a member's text belongs reads as
  // empty; `files` that is not an array holds no entries.
  bool Scalar() {
    if (depth_ == 0) return NotAnObject();
    if (depth_ == 1) {
      if (std::string* member = TopMember()) member->clear();
      if (top_key_ == "files") {
        ClearEntries();
        out_.has_files_array = false;
      }
    } else if (depth_ == 3 && entry_open_) {
      TArchiveEntry& e = out_.entries.back();
      if (entry_key_ == "name") e.name.clear();
      else if (entry_key_ == "kind") e.kind.clear();
      else if (entry_key_ == "sha256") e.sha256.clear();
      else if (entry_key_ == "dataBase64") Decode(e, std::string());
    }
    return true;
  }

  void ClearEntries() {
    for (const TArchiveEntry& e : out_.entries)
      if (!e.scratch.empty()) ::unlink(e.scratch.c_str());
    out_.entries.clear();
  }

  // Decodes an entry's Base64 into a scratch file of its own, then lets go
  // of the text, the largest thing the parse holds.
  void Decode(TArchiveEntry& e, std::string_view value) {
    if (!e.scratch.empty()) ::unlink(e.scratch.c_str());
    e.scratch = folder_ + "restore_" + RandomHex(8) + ".part";
    e.size = 0;
    TFd fd(::open(e.scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0) RaiseErrno("Could not write " + e.scratch);
    TSha256 sha;
    const std::string trimmed = Trim(value);
    std::string_view rest = trimmed;
    e.decoded = rest.size() % 4 == 0;
    while (e.decoded && !rest.empty()) {
      const size_t n = std::min(kDecodeChunk, rest.size());
      std::optional<std::string> bytes = Base64Decode(rest.substr(0, n));
      rest.remove_prefix(n);
      if (!bytes) {
        e.decoded = false;
        break;
      }
      sha.Update(*bytes);
      WriteAll(fd.Get(), *bytes, e.scratch);
      e.size += bytes->size();
    }
    e.actual_sha256 = HexEncode(sha.Final());
  }

  void Decode(TArchiveEntry& e, string_t& value) {
    Decode(e, std::string_view(value));
    value.clear();
    value.shrink_to_fit();
  }

  const std::string& folder_;
  TArchiveContents& out_;
  int depth_ = 0;
  std::string top_key_;
  bool in_files_ = false;
  bool entry_open_ = false;
  std::string entry_key_;
};

}  // namespace

TPackKind PackKindOf(const std::string& name) {
  const std::string lower = AsciiLower(name);
  for (const char* skipped : {"-wal", "-shm", "-journal", ".bak"})
    if (EndsWith(lower, skipped)) return TPackKind::kNone;
  if (lower == kBackupConfigFile || lower == kNotificationsFile) return TPackKind::kNone;
  if (EndsWith(lower, ".sqlite3") || EndsWith(lower, ".db")) return TPackKind::kSqlite;
  if (EndsWith(lower, ".json")) return TPackKind::kJson;
  return TPackKind::kNone;
}

std::string EntryFileName(std::string_view name) {
  const std::string trimmed = Trim(name);
  if (Contains(trimmed, "..")) return "";
  const size_t cut = trimmed.find_last_of("/\\");
  return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

bool MeasurePackedFile(TPackedFile& file) {
  if (file.bytes_in_memory) {
    file.size = file.bytes.size();
    file.sha256 = Sha256Hex(file.bytes);
    return true;
  }
  try {
    TSha256 sha;
    uint64_t size = 0;
    ReadInPieces(file.path, kPackChunk, [&](std::string_view piece) {
      sha.Update(piece);
      size += piece.size();
    });
    file.size = size;
    file.sha256 = HexEncode(sha.Final());
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void WriteArchive(const TArchiveHeader& header, const std::vector<TPackedFile>& files,
                  const std::function<void(std::string_view)>& out) {
  // The document is written by the JSON model with a marker in place of
  // each file's bytes, so its form is exactly the spaced form; the bytes
  // are then streamed in where the markers stand.
  const std::string marker = "@tovani-packed-" + RandomHex(16) + "-";
  TJson doc = TJson::object();
  doc["magic"] = kArchiveMagic;
  doc["appSlug"] = header.app_slug;
  doc["appName"] = header.app_name;
  doc["version"] = header.version;
  doc["createdAt"] = header.created_at;
  doc["machineId"] = header.machine_id;
  TJson list = TJson::array();
  for (size_t i = 0; i < files.size(); ++i) {
    TJson entry = TJson::object();
    entry["name"] = files[i].name;
    entry["kind"] = KindName(files[i].kind);
    entry["size"] = files[i].size;
    entry["sha256"] = files[i].sha256;
    entry["dataBase64"] = marker + std::to_string(i);
    list.push_back(std::move(entry));
  }
  doc["files"] = std::move(list);
  const std::string text = WriteJsonSpaced(doc);

  size_t at = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string token = "\"" + marker + std::to_string(i) + "\"";
    const size_t found = text.find(token, at);
    out(std::string_view(text).substr(at, found + 1 - at));
    const TPackedFile& f = files[i];
    if (f.bytes_in_memory) {
      for (size_t p = 0; p < f.bytes.size(); p += kPackChunk)
        out(Base64Encode(std::string_view(f.bytes).substr(p, kPackChunk)));
    } else {
      ReadInPieces(f.path, kPackChunk, [&out](std::string_view piece) { out(Base64Encode(piece)); });
    }
    at = found + token.size() - 1;
  }
  out(std::string_view(text).substr(at));
}

void ReadArchive(std::istream& in, const std::string& scratch_folder, TArchiveContents& out) {
  out = TArchiveContents{};
  TArchiveSax sax(scratch_folder, out);
  if (!TJson::sax_parse(in, &sax)) out.is_object = false;
}

void RemoveScratchFiles(const TArchiveContents& contents) {
  for (const TArchiveEntry& e : contents.entries)
    if (!e.scratch.empty()) ::unlink(e.scratch.c_str());
}

}  // namespace tovani
