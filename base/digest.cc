/*
 * Wraps OpenSSL's SHA-256, HMAC, random generator and constant-time comparison as functions over
 * byte strings, and converts bytes to and from hexadecimal and Base64 text. Hash and HMAC results
 * are 32 raw bytes that the Hex variants pass through HexEncode. A failure reported by the library
 * raises std::runtime_error instead of returning a partial result, while the decoders return
 * nothing for bad text rather than throwing.
 */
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
  // Built at compile time, so Base64Decode validates and converts each character with a single
  // array index.
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  return values;
}();

// The -1 for any other character is what makes HexDecode reject the whole text.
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
  // Both the return code and the written length are checked, so a result is never handed back with
  // fewer than 32 filled bytes.
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len, EVP_sha256(),
                 nullptr) != 1 ||
      len != out.size())
    throw std::runtime_error("SHA-256 could not be computed.");
  return out;
}

std::string Sha256Hex(std::string_view data) { return HexEncode(Sha256(data)); }

std::string HmacSha256(std::string_view key, std::string_view data) {
  // HMAC takes the key length as an int, so keys longer than INT_MAX are refused before the cast
  // rather than cut short by it.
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
    // The first digit is the high nibble: "3F" gives 3 * 16 + 15 = 63.
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const unsigned char* p = Bytes(bytes);
  size_t i = 0;
  // Each full group of three bytes becomes 24 bits read out as four 6-bit digits, highest first:
  // "Man" (77, 97, 110) gives 0x4D616E, digits 19, 22, 5, 46, text "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64Alphabet[(group >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two leftover bytes sit at the top of a zero-filled group. One byte yields two digits
    // and "==", two bytes yield three digits and one "=".
    uint32_t group = uint32_t{p[i]} << 16 | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // Only the last two characters are checked for "=". An "=" anywhere else stays among the digits
  // and fails the alphabet lookup.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const size_t digits = text.size() - padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int bit_count = 0;
  // Bits arrive six at a time and a byte is emitted whenever eight are available. Older bits drift
  // above the 0xFF mask, so at most 13 live bits matter.
  for (size_t i = 0; i < digits; ++i) {
    int8_t v = kBase64Values[static_cast<unsigned char>(text[i])];
    if (v == kNotBase64) return std::nullopt;  // "=" before the end lands here too
    bits = bits << 6 | static_cast<uint32_t>(v);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  // What is left over must be the zero bits of a padded last group.
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  return out;
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  for (size_t done = 0; done < n;) {
    // RAND_bytes takes an int count, so large requests are filled in chunks of at most INT_MAX
    // bytes.
    int chunk = static_cast<int>(std::min<size_t>(n - done, INT_MAX));
    if (RAND_bytes(p + done, chunk) != 1)
      throw std::runtime_error("The system's random generator could not deliver random bytes.");
    done += static_cast<size_t>(chunk);
  }
  return out;
}

std::string RandomHex(size_t n) { return HexEncode(RandomBytes(n)); }

bool DigestEquals(std::string_view a, std::string_view b) {
  // Lengths are compared openly. CRYPTO_memcmp then takes the same time wherever the bytes differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tovani
