#include "base/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace tovani {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotBase64 = -1;

// Value of each byte in the Base64 alphabet, kNotBase64 for the rest ("="
// included: padding is handled by position, not by value).
constexpr auto kBase64Values = [] {
  std::array<int8_t, 256> values{};
  values.fill(kNotBase64);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  return values;
}();

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::string Sha256(std::string_view data) {
  std::string out(32, '\0');
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len, EVP_sha256(),
                 nullptr) != 1 ||
      len != out.size())
    throw std::runtime_error("SHA-256 could not be computed.");
  return out;
}

std::string Sha256Hex(std::string_view data) { return HexEncode(Sha256(data)); }

namespace {

// Fetched once: an implicit fetch on every initialisation would dominate
// the cost of hashing many short messages.
const EVP_MD* Sha256Md() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!md) throw std::runtime_error("SHA-256 is not available.");
  return md;
}

constexpr size_t kShaBlock = 64;

}  // namespace

TSha256::TSha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) throw std::runtime_error("SHA-256 could not be started.");
  Reset();
}

TSha256::~TSha256() { EVP_MD_CTX_free(ctx_); }

void TSha256::Reset() {
  if (EVP_DigestInit_ex2(ctx_, Sha256Md(), nullptr) != 1) throw std::runtime_error("SHA-256 could not be started.");
}

void TSha256::Update(std::string_view data) {
  if (EVP_DigestUpdate(ctx_, data.data(), data.size()) != 1)
    throw std::runtime_error("SHA-256 could not be computed.");
}

void TSha256::Final(unsigned char* out) {
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_, out, &len) != 1 || len != 32) throw std::runtime_error("SHA-256 could not be computed.");
}

std::string TSha256::Final() {
  std::string out(32, '\0');
  Final(reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

THmacSha256::THmacSha256(std::string_view key) {
  std::string block(key.size() > kShaBlock ? Sha256(key) : std::string(key));
  block.resize(kShaBlock, '\0');
  std::string inner_pad = block;
  outer_pad_ = block;
  for (size_t i = 0; i < kShaBlock; ++i) {
    inner_pad[i] = static_cast<char>(inner_pad[i] ^ 0x36);
    outer_pad_[i] = static_cast<char>(outer_pad_[i] ^ 0x5c);
  }
  inner_.Update(inner_pad);
}

std::string THmacSha256::Final() {
  const std::string inner = inner_.Final();
  TSha256 outer;
  outer.Update(outer_pad_);
  outer.Update(inner);
  return outer.Final();
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  if (key.size() > INT_MAX) throw std::runtime_error("HMAC key is too long.");
  std::string out(32, '\0');
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), Bytes(data), data.size(),
            reinterpret_cast<unsigned char*>(out.data()), &len) ||
      len != out.size())
    throw std::runtime_error("HMAC-SHA-256 could not be computed.");
  return out;
}

std::string HmacSha256Hex(std::string_view key, std::string_view data) { return HexEncode(HmacSha256(key, data)); }

std::string HexEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out;
}

std::optional<std::string> HexDecode(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexValue(text[i]);
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  // Written by index into a text of the final size: backups encode tens of
  // megabytes, where appending character by character dominates.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  char* o = out.data();
  const unsigned char* p = Bytes(bytes);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    const uint32_t group = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
    o[0] = kBase64Alphabet[group >> 18];
    o[1] = kBase64Alphabet[(group >> 12) & 63];
    o[2] = kBase64Alphabet[(group >> 6) & 63];
    o[3] = kBase64Alphabet[group & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    const uint32_t group = uint32_t{p[i]} << 16 | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    o[0] = kBase64Alphabet[group >> 18];
    o[1] = kBase64Alphabet[(group >> 12) & 63];
    o[2] = rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    o[3] = '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const size_t digits = text.size() - padding;
  std::string out(text.size() / 4 * 3, '\0');
  char* o = out.data();
  const unsigned char* t = Bytes(text);
  // Whole groups of four digits first, then what the padding leaves.
  size_t i = 0;
  for (; i + 4 <= digits; i += 4, o += 3) {
    const int8_t a = kBase64Values[t[i]], b = kBase64Values[t[i + 1]], c = kBase64Values[t[i + 2]],
                 d = kBase64Values[t[i + 3]];
    // "=" before the end lands here too.
    if ((a | b | c | d) < 0) return std::nullopt;
    const uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    o[0] = static_cast<char>(group >> 16);
    o[1] = static_cast<char>((group >> 8) & 0xFF);
    o[2] = static_cast<char>(group & 0xFF);
  }
  uint32_t bits = 0;
  int bit_count = 0;
  for (; i < digits; ++i) {
    const int8_t v = kBase64Values[t[i]];
    if (v == kNotBase64) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(v);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      *o++ = static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  // What is left over must be the zero bits of a padded last group.
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  for (size_t done = 0; done < n;) {
    int chunk = static_cast<int>(std::min<size_t>(n - done, INT_MAX));
    if (RAND_bytes(p + done, chunk) != 1)
      throw std::runtime_error("The system's random generator could not deliver random bytes.");
    done += static_cast<size_t>(chunk);
  }
  return out;
}

std::string RandomHex(size_t n) { return HexEncode(RandomBytes(n)); }

bool DigestEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tovani
