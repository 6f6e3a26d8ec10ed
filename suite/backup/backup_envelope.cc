#include "suite/backup/backup_envelope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/text.h"

namespace tovani {
namespace {

// The two domain labels of the key derivation (11 ASCII characters each).
// Every build that is to open the same backups must use these values.
constexpr std::string_view kEncryptionLabel = "TVNBKP1-ENC";
constexpr std::string_view kMacLabel = "TVNBKP1-MAC";
constexpr int kDerivationRounds = 4096;

constexpr size_t kSaltSize = 16;
constexpr size_t kIvSize = 16;
// Plaintext is sealed in pieces of this size: a multiple of 3, so the
// pieces' Base64 joins into the Base64 of the whole, and of the keystream
// block.
constexpr size_t kSealChunk = 384 * 1024;
// Payload is read in pieces of this many Base64 characters (a multiple of 4).
constexpr size_t kPayloadChunk = 512 * 1024;
// Pieces from this size on share their keystream out to a second thread.
constexpr size_t kParallelXor = 64 * 1024;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Field(const TByteSource& source, uint64_t begin, uint64_t end) {
  std::string out(end - begin, '\0');
  out.resize(source.ReadAt(begin, out.data(), out.size()));
  return out;
}

// The first offset in [begin, end) whose byte is not blank, or end.
uint64_t SkipBlanksForward(const TByteSource& source, uint64_t begin, uint64_t end) {
  char buf[4096];
  while (begin < end) {
    const size_t n = source.ReadAt(begin, buf, static_cast<size_t>(std::min<uint64_t>(sizeof buf, end - begin)));
    if (n == 0) return end;
    for (size_t i = 0; i < n; ++i)
      if (!IsBlank(buf[i])) return begin + i;
    begin += n;
  }
  return end;
}

// The offset after the last byte in [begin, end) that is not blank, or begin.
uint64_t SkipBlanksBackward(const TByteSource& source, uint64_t begin, uint64_t end) {
  char buf[4096];
  while (end > begin) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, end - begin));
    const size_t n = source.ReadAt(end - want, buf, want);
    if (n < want) return begin;
    for (size_t i = n; i-- > 0;)
      if (!IsBlank(buf[i])) return end - want + i + 1;
    end -= want;
  }
  return begin;
}

// Offsets of up to `count` '|' bytes in [begin, end), in order.
std::vector<uint64_t> FindBars(const TByteSource& source, uint64_t begin, uint64_t end, size_t count) {
  std::vector<uint64_t> bars;
  std::string buf(kPayloadChunk, '\0');
  while (begin < end && bars.size() < count) {
    const size_t n =
        source.ReadAt(begin, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), end - begin)));
    if (n == 0) break;
    for (const char* p = buf.data(); bars.size() < count;) {
      p = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(buf.data() + n - p)));
      if (!p) break;
      bars.push_back(begin + static_cast<uint64_t>(p - buf.data()));
      ++p;
    }
    begin += n;
  }
  return bars;
}

bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

// The Base64 payload in [begin, end), decoded a piece at a time.
// Characters outside the alphabet are skipped: a copy wrapped into lines
// (as mail and `base64` wrap it) opens like the file itself.
class TPayloadReader {
 public:
  TPayloadReader(const TByteSource& source, uint64_t begin, uint64_t end)
      : source_(source), pos_(begin), end_(end), raw_(kPayloadChunk, '\0') {}

  // The next decoded piece (never empty); false at the end, or at the
  // first piece that is not Base64 (then Failed()).
  bool Next(std::string& bytes) {
    while (pos_ < end_) {
      const size_t n =
          source_.ReadAt(pos_, raw_.data(), static_cast<size_t>(std::min<uint64_t>(raw_.size(), end_ - pos_)));
      if (n == 0) return Fail();
      pos_ += n;
      for (size_t i = 0; i < n; ++i)
        if (IsBase64Letter(raw_[i])) pending_ += raw_[i];
      const size_t whole = pending_.size() - pending_.size() % 4;
      if (whole == 0) continue;
      std::optional<std::string> decoded = Base64Decode(std::string_view(pending_).substr(0, whole));
      if (!decoded) return Fail();
      pending_.erase(0, whole);
      bytes = std::move(*decoded);
      return true;
    }
    if (!pending_.empty()) return Fail();  // not a whole number of quartets
    return false;
  }
  bool Failed() const { return failed_; }

 private:
  bool Fail() {
    failed_ = true;
    pos_ = end_;
    return false;
  }

  const TByteSource& source_;
  uint64_t pos_, end_;
  std::string raw_, pending_;
  bool failed_ = false;
};

// Gives each decoded piece of the payload to `take`; false when it is not
// Base64.
template <class Take>
bool DecodePayload(const TByteSource& source, uint64_t begin, uint64_t end, Take take) {
  TPayloadReader reader(source, begin, end);
  std::string bytes;
  while (reader.Next(bytes)) take(bytes);
  return !reader.Failed();
}

// The plaintext of a checked envelope, decoded and decrypted piece by piece.
class TPlaintextBuffer : public std::streambuf {
 public:
  TPlaintextBuffer(const TByteSource& source, uint64_t begin, uint64_t end, const TBackupKeys& keys,
                   const std::string& iv)
      : reader_(source, begin, end), keystream_(keys.encryption, iv) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The whole payload decoded while it was checked; a change since is an
    // end of the stream, which the parser reports as a damaged archive.
    if (!reader_.Next(plain_)) return traits_type::eof();
    keystream_.Xor(plain_.data(), plain_.size());
    setg(plain_.data(), plain_.data(), plain_.data() + plain_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  TPayloadReader reader_;
  TKeystream keystream_;
  std::string plain_;
};

// What a tag that does not match means (see kAltered): the share of the
// first bytes the keys decrypt to that are text. A wrong key gives random
// bytes, of which about 4 in 10 are text; the right key over a file with a
// changed letter gives text with a byte or two off.
constexpr size_t kJudgedBytes = 64;
constexpr size_t kFewestJudged = 16;

const char* WhyTagDiffers(const TByteSource& source, uint64_t begin, uint64_t end, const TBackupKeys& keys,
                          const std::string& iv) {
  TPlaintextBuffer plain(source, begin, end, keys, iv);
  char head[kJudgedBytes];
  const size_t n = static_cast<size_t>(plain.sgetn(head, sizeof head));
  if (n < kFewestJudged) return kWrongPasswordOrDamaged;
  size_t text = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(head[i]);
    if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r') ++text;
  }
  return text * 10 >= n * 9 ? kAltered : kWrongPassword;
}

}  // namespace

TBackupKeys DeriveBackupKeys(std::string_view password, std::string_view salt) {
  TSha256 sha;
  sha.Update(kEncryptionLabel);
  sha.Update(password);
  sha.Update(salt);
  std::string digest = sha.Final();
  for (int i = 0; i < kDerivationRounds; ++i) {
    sha.Reset();
    sha.Update(digest);
    sha.Update(password);
    sha.Update(salt);
    digest = sha.Final();
  }
  TBackupKeys keys;
  keys.encryption = digest;
  sha.Reset();
  sha.Update(kMacLabel);
  sha.Update(keys.encryption);
  sha.Update(salt);
  keys.mac = sha.Final();
  return keys;
}

TKeystream::TKeystream(std::string_view key, std::string_view iv) : seed_(key) {
  seed_.append(iv);
  seed_.append(8, '\0');
}

void TKeystream::NextBlock() {
  const size_t at = seed_.size() - 8;
  for (int i = 0; i < 8; ++i) seed_[at + i] = static_cast<char>((block_ >> (56 - 8 * i)) & 0xFF);
  sha_.Reset();
  sha_.Update(seed_);
  sha_.Final(stream_);
  ++block_;
  used_ = 0;
}

void TKeystream::Seek(uint64_t offset) {
  block_ = offset / sizeof stream_;
  NextBlock();
  used_ = static_cast<size_t>(offset % sizeof stream_);
  position_ = offset;
}

void TKeystream::Xor(char* data, size_t size) {
  static const bool kTwoCores = std::thread::hardware_concurrency() > 1;
  if (!kTwoCores || size < kParallelXor) return XorHere(data, size);
  const size_t half = size / 2;
  const uint64_t start = position_;
  const std::string_view seed(seed_);
  TKeystream second(seed.substr(0, seed.size() - 24), seed.substr(seed.size() - 24, 16));
  second.Seek(start + half);
  std::thread helper([&second, data, half, size] { second.XorHere(data + half, size - half); });
  XorHere(data, half);
  helper.join();
  Seek(start + size);
}

void TKeystream::XorHere(char* data, size_t size) {
  position_ += size;
  for (size_t i = 0; i < size;) {
    if (used_ == sizeof stream_) NextBlock();
    const size_t n = std::min(size - i, sizeof stream_ - used_);
    for (size_t j = 0; j < n; ++j) data[i + j] = static_cast<char>(data[i + j] ^ stream_[used_ + j]);
    i += n;
    used_ += n;
  }
}

std::string KeystreamXor(std::string_view key, std::string_view iv, std::string_view data) {
  std::string out(data);
  TKeystream(key, iv).Xor(out.data(), out.size());
  return out;
}

std::string BackupMac(std::string_view mac_key, std::string_view salt, std::string_view iv,
                      std::string_view ciphertext) {
  THmacSha256 mac(mac_key);
  mac.Update(kEnvelopeMagic);
  mac.Update(salt);
  mac.Update(iv);
  mac.Update(ciphertext);
  return HexEncode(mac.Final());
}

bool TagsEqual(std::string_view a, std::string_view b) {
  const std::string x = AsciiLower(Trim(a));
  const std::string y = AsciiLower(Trim(b));
  if (x.size() != 64 || y.size() != 64) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < 64; ++i) diff = static_cast<unsigned char>(diff | (x[i] ^ y[i]));
  return diff == 0;
}

TEnvelopeSealer::TEnvelopeSealer(std::string_view password, TSink payload)
    : TEnvelopeSealer(password, RandomBytes(kSaltSize), RandomBytes(kIvSize), std::move(payload)) {}

TEnvelopeSealer::TEnvelopeSealer(std::string_view password, std::string_view salt, std::string_view iv,
                                 TSink payload)
    : salt_(salt),
      iv_(iv),
      keys_(DeriveBackupKeys(password, salt_)),
      keystream_(keys_.encryption, iv_),
      mac_(keys_.mac),
      payload_(std::move(payload)) {
  mac_.Update(kEnvelopeMagic);
  mac_.Update(salt_);
  mac_.Update(iv_);
  pending_.reserve(kSealChunk);
}

void TEnvelopeSealer::Seal(std::string& chunk) {
  keystream_.Xor(chunk.data(), chunk.size());
  mac_.Update(chunk);
  payload_(Base64Encode(chunk));
}

void TEnvelopeSealer::Add(std::string_view plaintext) {
  while (!plaintext.empty()) {
    const size_t take = std::min(kSealChunk - pending_.size(), plaintext.size());
    pending_.append(plaintext.substr(0, take));
    plaintext.remove_prefix(take);
    if (pending_.size() == kSealChunk) {
      Seal(pending_);
      pending_.clear();
    }
  }
}

std::string TEnvelopeSealer::Finish() {
  if (!pending_.empty()) Seal(pending_);
  pending_.clear();
  return std::string(kEnvelopeMagic) + HexEncode(salt_) + "|" + HexEncode(iv_) + "|" + HexEncode(mac_.Final()) + "|";
}

namespace {

std::string SealWhole(std::string_view plaintext, TEnvelopeSealer& sealer, std::string& payload) {
  sealer.Add(plaintext);
  std::string header = sealer.Finish();
  return header + payload;
}

}  // namespace

std::string SealBackup(std::string_view plaintext, std::string_view password) {
  std::string payload;
  TEnvelopeSealer sealer(password, [&payload](std::string_view p) { payload.append(p); });
  return SealWhole(plaintext, sealer, payload);
}

std::string SealBackupWith(std::string_view plaintext, std::string_view password, std::string_view salt,
                           std::string_view iv) {
  std::string payload;
  TEnvelopeSealer sealer(password, salt, iv, [&payload](std::string_view p) { payload.append(p); });
  return SealWhole(plaintext, sealer, payload);
}

size_t TMemorySource::ReadAt(uint64_t offset, char* out, size_t size) const {
  if (offset >= bytes_.size()) return 0;
  const size_t n = std::min<uint64_t>(size, bytes_.size() - offset);
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

bool TFileSource::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

TFileSource::~TFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileSource::ReadAt(uint64_t offset, char* out, size_t size) const {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "Could not read the backup file");
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

bool TEnvelopeReader::Open(const TByteSource& source, std::string_view password, std::string& error) {
  const uint64_t begin = SkipBlanksForward(source, 0, source.Size());
  const uint64_t end = SkipBlanksBackward(source, begin, source.Size());
  const uint64_t magic_end = begin + kEnvelopeMagic.size();
  if (end < magic_end || Field(source, begin, magic_end) != kEnvelopeMagic) {
    error = kNotABackup;
    return false;
  }
  const std::vector<uint64_t> bars = FindBars(source, magic_end, end, 3);
  if (bars.size() < 3) {
    error = kIncomplete;
    return false;
  }
  error = kDamaged;
  if (bars[0] - magic_end != 32 || bars[1] - bars[0] - 1 != 32 || bars[2] - bars[1] - 1 != 64) return false;
  std::optional<std::string> salt = HexDecode(Field(source, magic_end, bars[0]));
  std::optional<std::string> iv = HexDecode(Field(source, bars[0] + 1, bars[1]));
  if (!salt || !iv) return false;
  const std::string tag = Field(source, bars[1] + 1, bars[2]);

  TBackupKeys keys = DeriveBackupKeys(password, *salt);
  THmacSha256 mac(keys.mac);
  mac.Update(kEnvelopeMagic);
  mac.Update(*salt);
  mac.Update(*iv);
  if (!DecodePayload(source, bars[2] + 1, end, [&mac](const std::string& bytes) { mac.Update(bytes); })) return false;
  if (!TagsEqual(tag, HexEncode(mac.Final()))) {
    error = WhyTagDiffers(source, bars[2] + 1, end, keys, *iv);
    return false;
  }
  error.clear();
  source_ = &source;
  payload_begin_ = bars[2] + 1;
  payload_end_ = end;
  iv_ = std::move(*iv);
  keys_ = std::move(keys);
  return true;
}

std::unique_ptr<std::streambuf> TEnvelopeReader::Plaintext() const {
  return std::make_unique<TPlaintextBuffer>(*source_, payload_begin_, payload_end_, keys_, iv_);
}

bool OpenBackup(std::string_view text, std::string_view password, std::string& plaintext, std::string& error) {
  plaintext.clear();
  TMemorySource source(text);
  TEnvelopeReader reader;
  if (!reader.Open(source, password, error)) return false;
  std::unique_ptr<std::streambuf> buf = reader.Plaintext();
  char chunk[8192];
  for (std::streamsize n; (n = buf->sgetn(chunk, sizeof chunk)) > 0;) plaintext.append(chunk, static_cast<size_t>(n));
  return true;
}

}  // namespace tovani
