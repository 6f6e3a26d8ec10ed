#include "suite/backup/backup_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"
#include "suite/atomic_file.h"

namespace tovani {
namespace {

// Packed bytes are read in pieces of this size: a multiple of 3, so the
// pieces' Base64 joins into the Base64 of the whole.
constexpr size_t kPackChunk = 48 * 1024;
// Entry bytes are decoded in pieces of this many Base64 characters.
constexpr size_t kDecodeChunk = 64 * 1024;
// The longest member text kept (a name, a password, a path).
constexpr size_t kMaxKeptText = 64 * 1024;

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

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

const char* KindName(TPackKind kind) { return kind == TPackKind::kSqlite ? "sqlite" : "json"; }

// An entry's Base64 text, decoded into its scratch file as it is read:
// blanks around it are dropped, anything else outside the alphabet (or a
// blank inside it) makes the entry undecodable.
class TEntryDecoder {
 public:
  // `lenient`: every character outside the alphabet is skipped instead.
  TEntryDecoder(TArchiveEntry& entry, const std::string& folder, bool lenient = false)
      : e_(entry), fd_(Open(entry, folder)), lenient_(lenient) {
    if (fd_.Get() < 0) RaiseErrno("Could not write " + e_.scratch);
    pending_.reserve(kDecodeChunk);
  }
  TEntryDecoder(const TEntryDecoder&) = delete;
  TEntryDecoder& operator=(const TEntryDecoder&) = delete;

  void Put(char c) {
    if (lenient_) {
      if (static_cast<unsigned char>(c) > 32) started_ = true;
      if (!IsBase64Char(c)) return;
    } else if (static_cast<unsigned char>(c) <= 32) {
      if (started_) ended_ = true;
      return;
    }
    if (ended_) e_.decoded = false;
    started_ = true;
    if (!e_.decoded) return;
    pending_ += c;
    if (pending_.size() == kDecodeChunk) Flush();
  }

  // Whether the text held anything but blanks.
  bool Started() const { return started_; }

  void Finish() {
    if (e_.decoded && pending_.size() % 4 != 0) e_.decoded = false;
    if (e_.decoded && !pending_.empty()) Flush();
    e_.actual_sha256 = HexEncode(sha_.Final());
  }

 private:
  void Flush() {
    std::optional<std::string> bytes = Base64Decode(pending_);
    pending_.clear();
    if (!bytes) {
      e_.decoded = false;
      return;
    }
    sha_.Update(*bytes);
    WriteAll(fd_.Get(), *bytes, e_.scratch);
    e_.size += bytes->size();
  }

  // A new scratch file for the entry (replacing one an earlier copy of the
  // member made).
  static int Open(TArchiveEntry& e, const std::string& folder) {
    if (!e.scratch.empty()) ::unlink(e.scratch.c_str());
    e.scratch = folder + "restore_" + RandomHex(8) + ".part";
    e.size = 0;
    e.decoded = true;
    return ::open(e.scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }

  TArchiveEntry& e_;
  TFd fd_;
  std::string pending_;
  TSha256 sha_;
  bool lenient_;
  bool started_ = false, ended_ = false;
};

// A streaming reader of the archive's JSON text. It checks the whole text
// is one valid JSON value, keeps the members it needs and decodes each
// entry's bytes while they go by: nothing as large as a packed file is
// ever held.
class TArchiveParser {
 public:
  TArchiveParser(std::streambuf& in, const std::string& folder, TArchiveContents& out, TUploadBody* upload = nullptr)
      : in_(in), folder_(folder), out_(out), upload_(upload) {}

  // True when the text is exactly one JSON object.
  bool Parse() {
    if (Peek() != '{') return false;
    if (!Object(0, kTop) || Peek() != kEnd) return false;
    return true;
  }

 private:
  // What a value stands for where it is.
  enum TSlot { kOther, kTop, kTopMember, kFiles, kEntry, kEntryMember };
  static constexpr int kEnd = -1;
  static constexpr int kMaxDepth = 64;

  int Get() { return in_.sbumpc(); }
  // The next byte that is not JSON white space, not consumed.
  int Peek() {
    for (;;) {
      const int c = in_.sgetc();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c == std::char_traits<char>::eof() ? kEnd : c;
      in_.sbumpc();
    }
  }

  // The member a top-level key names, when it is one that is kept.
  std::string* TopMember(const std::string& key) {
    if (upload_) return key == "passphrase" ? &upload_->passphrase : key == "filePath" ? &upload_->file_path : nullptr;
    if (key == "magic") return &out_.magic;
    if (key == "appSlug") return &out_.app_slug;
    if (key == "version") return &out_.version;
    if (key == "createdAt") return &out_.created_at;
    return nullptr;
  }
  std::string* EntryMember(const std::string& key) {
    TArchiveEntry& e = out_.entries.back();
    if (key == "name") return &e.name;
    if (key == "kind") return &e.kind;
    if (key == "sha256") return &e.sha256;
    return nullptr;
  }

  // Where a "dataBase64" value goes.
  TArchiveEntry& DataEntry() { return upload_ ? upload_->data : out_.entries.back(); }

  void ClearEntries() {
    RemoveScratchFiles(out_);
    out_.entries.clear();
  }

  // One value in `slot`; `key` is its member name.
  bool Value(int depth, TSlot slot, const std::string& key) {
    if (depth > kMaxDepth) return false;
    const int c = Peek();
    // Members that are kept as text read as empty when they are not text.
    std::string* text = slot == kTopMember ? TopMember(key) : slot == kEntryMember ? EntryMember(key) : nullptr;
    const bool data = key == "dataBase64" && (slot == kEntryMember || (upload_ && slot == kTopMember));
    const bool files = !upload_ && slot == kTopMember && key == "files";
    if (files) {
      ClearEntries();
      out_.has_files_array = c == '[';
    }
    if (c == '"') {
      Get();
      if (data) {
        TEntryDecoder decoder(DataEntry(), folder_, upload_ != nullptr);
        const bool ok = String(nullptr, &decoder);
        decoder.Finish();
        if (upload_) {
          // Text with nothing decodable in it is no upload either.
          upload_->has_data = decoder.Started();
          if (upload_->data.size == 0) upload_->data.decoded = false;
        }
        return ok;
      }
      if (text) text->clear();
      return String(text, nullptr);
    }
    if (text) text->clear();
    if (data) TEntryDecoder(DataEntry(), folder_).Finish();
    if (c == '{') return Object(depth, slot == kFiles ? kEntry : kOther);
    if (c == '[') return Array(depth, files ? kFiles : kOther);
    if (c == 't') return Word("true");
    if (c == 'f') return Word("false");
    if (c == 'n') return Word("null");
    return Number();
  }

  bool Object(int depth, TSlot slot) {
    Get();  // '{'
    if (slot == kEntry) {
      // Each entry costs a scratch file: a crafted archive of thousands of
      // empty ones would keep the upload slot for long.
      if (out_.entries.size() >= kMaxArchiveEntries) {
        out_.too_many_entries = true;
        return false;
      }
      out_.entries.emplace_back();
      out_.entries.back().actual_sha256 = Sha256Hex("");  // no bytes until its Base64 comes
    }
    const TSlot members = slot == kTop ? kTopMember : slot == kEntry ? kEntryMember : kOther;
    if (Peek() == '}') {
      Get();
      return true;
    }
    for (;;) {
      std::string key;
      if (Peek() != '"') return false;
      Get();
      if (!String(&key, nullptr) || Peek() != ':') return false;
      Get();
      if (!Value(depth + 1, members, key)) return false;
      const int c = Peek();
      Get();
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  bool Array(int depth, TSlot slot) {
    Get();  // '['
    const TSlot elements = slot == kFiles ? kFiles : kOther;
    if (Peek() == ']') {
      Get();
      return true;
    }
    for (;;) {
      if (!Value(depth + 1, elements, "")) return false;
      const int c = Peek();
      Get();
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  // The rest of a string after its opening quote, into `out` or, piece
  // by piece, into `decoder`.
  bool String(std::string* out, TEntryDecoder* decoder) {
    std::string utf8;
    for (;;) {
      int c = Get();
      if (c == kEnd || (c >= 0 && c < 0x20)) return false;
      if (c == '"') return true;
      if (c != '\\') {
        // Most of the text, an entry's Base64 all of it, takes this way.
        // Kept texts are names and passwords: a huge one is refused.
        if (out && out->size() >= kMaxKeptText) return false;
        if (out) *out += static_cast<char>(c);
        if (decoder) decoder->Put(static_cast<char>(c));
        continue;
      }
      utf8.clear();
      c = Get();
      switch (c) {
        case '"': case '\\': case '/': utf8 += static_cast<char>(c); break;
        case 'b': utf8 += '\b'; break;
        case 'f': utf8 += '\f'; break;
        case 'n': utf8 += '\n'; break;
        case 'r': utf8 += '\r'; break;
        case 't': utf8 += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (Get() != '\\' || Get() != 'u' || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          AppendUtf8(utf8, cp);
          break;
        }
        default: return false;
      }
      if (out) out->append(utf8);
      if (decoder)
        for (char b : utf8) decoder->Put(b);
    }
  }

  bool Hex4(uint32_t& out) {
    for (int i = 0; i < 4; ++i) {
      const int c = Get();
      const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (v < 0) return false;
      out = out << 4 | static_cast<uint32_t>(v);
    }
    return true;
  }

  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool Word(const char* word) {
    for (const char* p = word; *p; ++p)
      if (Get() != *p) return false;
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number() {
    auto digits = [this] {
      int n = 0;
      while (in_.sgetc() >= '0' && in_.sgetc() <= '9') {
        in_.sbumpc();
        ++n;
      }
      return n;
    };
    if (in_.sgetc() == '-') Get();
    if (in_.sgetc() == '0') Get();
    else if (digits() == 0) return false;
    if (in_.sgetc() == '.') {
      Get();
      if (digits() == 0) return false;
    }
    if (in_.sgetc() == 'e' || in_.sgetc() == 'E') {
      Get();
      if (in_.sgetc() == '+' || in_.sgetc() == '-') Get();
      if (digits() == 0) return false;
    }
    return true;
  }

  std::streambuf& in_;
  const std::string& folder_;
  TArchiveContents& out_;
  TUploadBody* upload_;  // reading the restore route's body instead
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

void ReadArchive(std::streambuf& in, const std::string& scratch_folder, TArchiveContents& out) {
  out = TArchiveContents{};
  out.is_object = TArchiveParser(in, scratch_folder, out).Parse();
}

void ReadUploadBody(std::streambuf& in, const std::string& scratch_folder, TUploadBody& out) {
  out = TUploadBody{};
  TArchiveContents unused;
  out.is_object = TArchiveParser(in, scratch_folder, unused, &out).Parse();
  // Not an object: as an empty body, so the route answers its own message.
  if (!out.is_object) {
    const std::string scratch = out.data.scratch;
    out = TUploadBody{};
    out.data.scratch = scratch;
  }
}

void RemoveScratchFiles(const TArchiveContents& contents) {
  for (const TArchiveEntry& e : contents.entries)
    if (!e.scratch.empty()) ::unlink(e.scratch.c_str());
}

}  // namespace tovani
