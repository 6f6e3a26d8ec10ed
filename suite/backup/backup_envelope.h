// The sealed backup file: the backup archive encrypted and authenticated
// with the owner's password, in a one-line envelope
//   "TVNBKP1|" salt "|" iv "|" tag "|" payload
// salt and iv: 16 random bytes each as 32 hexadecimal digits; tag: the
// HMAC-SHA-256 of "TVNBKP1|" ‖ salt ‖ iv ‖ ciphertext as 64 hexadecimal
// digits; payload: the ciphertext in Base64 (as long as the plaintext).
//
// Keys come from the password (its UTF-8 bytes as given) and the salt
// through 4097 rounds of SHA-256; the cipher is a keystream of SHA-256
// blocks over key ‖ iv ‖ block number. Encrypt, then authenticate: no
// plaintext is produced before the tag has been checked.
//
// Archives run to many megabytes, so both directions work in pieces: the
// sealer takes plaintext piece by piece and gives the payload piece by
// piece (the header, which holds the tag, comes last and goes in front),
// and the reader checks a whole envelope from a byte source and then
// streams its plaintext. Memory stays a few pieces whatever the size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/digest.h"

namespace tovani {

inline constexpr std::string_view kEnvelopeMagic = "TVNBKP1|";
// "TVNBKP1|" + 32 + "|" + 32 + "|" + 64 + "|"
inline constexpr size_t kEnvelopeHeaderSize = 139;

// The answers of a failed open, in the order the checks run. A tag that
// does not match is told apart by what the password decrypts the start of
// the payload to: the archive is text, so readable text means the password
// is right and the file was changed or cut short since; bytes that are not
// text mean the password is wrong; too little to judge says both.
inline constexpr const char* kNotABackup = "This file is not a valid Tovani backup copy.";
inline constexpr const char* kIncomplete = "This backup file appears incomplete.";
inline constexpr const char* kDamaged = "This backup file appears damaged or incomplete.";
inline constexpr const char* kWrongPassword = "Incorrect backup password.";
inline constexpr const char* kAltered =
    "The backup password is right, but this backup file was changed or cut short after it was made.";
inline constexpr const char* kWrongPasswordOrDamaged = "Incorrect backup password or damaged backup file.";

struct TBackupKeys {
  std::string encryption;  // 32 bytes
  std::string mac;         // 32 bytes
};

// The keys for `password` and the 16-byte `salt`.
TBackupKeys DeriveBackupKeys(std::string_view password, std::string_view salt);

// The keystream of `key` and `iv` XORed over data given in pieces, each
// piece continuing where the last ended. A large piece is shared out to a
// second thread when the machine has a second core: the blocks do not
// depend on each other, and the keystream is most of a seal's work.
class TKeystream {
 public:
  TKeystream(std::string_view key, std::string_view iv);
  void Xor(char* data, size_t size);

 private:
  void XorHere(char* data, size_t size);
  // Moves to `offset` bytes from the start of the stream.
  void Seek(uint64_t offset);
  void NextBlock();

  std::string seed_;  // key ‖ iv ‖ block number (8 bytes, big-endian)
  uint64_t position_ = 0;  // bytes of keystream used so far
  uint64_t block_ = 0;
  unsigned char stream_[32];
  size_t used_ = 32;  // bytes of stream_ already used
  TSha256 sha_;
};

// Encryption and decryption in one piece.
std::string KeystreamXor(std::string_view key, std::string_view iv, std::string_view data);

// The tag of a ciphertext: 64 lower-case hexadecimal digits.
std::string BackupMac(std::string_view mac_key, std::string_view salt, std::string_view iv,
                      std::string_view ciphertext);

// Trimmed, lower-cased and exactly 64 characters each, and equal; the time
// taken does not depend on where they differ.
bool TagsEqual(std::string_view a, std::string_view b);

// Seals plaintext given in pieces. `payload` receives the Base64 payload
// in pieces as it is made; Finish() gives the header that goes in front.
class TEnvelopeSealer {
 public:
  using TSink = std::function<void(std::string_view)>;
  // Fresh salt and iv from the system's random generator.
  TEnvelopeSealer(std::string_view password, TSink payload);
  // Fixed salt and iv (16 bytes each): for the format's test vector.
  TEnvelopeSealer(std::string_view password, std::string_view salt, std::string_view iv, TSink payload);

  void Add(std::string_view plaintext);
  // Seals what is left and answers the header ("TVNBKP1|" salt "|" iv "|"
  // tag "|", kEnvelopeHeaderSize bytes).
  std::string Finish();

 private:
  void Seal(std::string& chunk);

  std::string salt_, iv_;
  TBackupKeys keys_;
  TKeystream keystream_;
  THmacSha256 mac_;
  TSink payload_;
  std::string pending_;  // plaintext not sealed yet
};

// The whole envelope of `plaintext` at once.
std::string SealBackup(std::string_view plaintext, std::string_view password);
std::string SealBackupWith(std::string_view plaintext, std::string_view password, std::string_view salt,
                           std::string_view iv);

// Bytes that can be read at any offset: a file or a text in memory.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to `size` bytes at `offset`; the count read (0 past the end).
  // Raises std::system_error when the source cannot be read.
  virtual size_t ReadAt(uint64_t offset, char* out, size_t size) const = 0;
};

class TMemorySource : public TByteSource {
 public:
  explicit TMemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, char* out, size_t size) const override;

 private:
  std::string_view bytes_;
};

// An open file: the bytes stay those of the file that was opened, even
// when a writer replaces the file by name meanwhile.
class TFileSource : public TByteSource {
 public:
  // False when the file cannot be opened (or is not a regular file).
  bool Open(const std::string& path);
  ~TFileSource() override;
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, char* out, size_t size) const override;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Checks an envelope and then gives its plaintext.
class TEnvelopeReader {
 public:
  // Runs the checks in order (the magic, the three bars, the fields'
  // lengths, hexadecimal and Base64, the tag); false with one of the
  // messages above. Never raises on a malformed envelope; raises only when the
  // source cannot be read.
  bool Open(const TByteSource& source, std::string_view password, std::string& error);
  // After a successful Open: the plaintext as a stream buffer, read once.
  std::unique_ptr<std::streambuf> Plaintext() const;

 private:
  const TByteSource* source_ = nullptr;
  uint64_t payload_begin_ = 0, payload_end_ = 0;
  std::string iv_;
  TBackupKeys keys_;
};

// Opens a whole envelope in memory; false with one of the messages above.
bool OpenBackup(std::string_view text, std::string_view password, std::string& plaintext, std::string& error);

}  // namespace tovani
