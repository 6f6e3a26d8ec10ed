// Hashes, message authentication, hexadecimal and Base64 text, and random
// bytes: the pieces behind PIN hashes, session tokens, the machine id,
// backup keys and checksums. Bytes travel in std::string (any byte values).
// SHA-256 and HMAC come from OpenSSL's libcrypto; random bytes from the
// operating system's generator.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovani {

// SHA-256 of `data`: 32 raw bytes.
std::string Sha256(std::string_view data);
// The same as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

// HMAC-SHA-256 of `data` under `key` (any length): 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view data);
// The same as 64 lower-case hexadecimal digits.
std::string HmacSha256Hex(std::string_view key, std::string_view data);

// Two lower-case hexadecimal digits per byte; "" for no bytes.
std::string HexEncode(std::string_view bytes);
// The bytes of hexadecimal text (either letter case); nothing for an empty
// text, an odd length or any other character.
std::optional<std::string> HexDecode(std::string_view text);

// Standard alphabet with "=" padding, no line breaks; "" for no bytes.
std::string Base64Encode(std::string_view bytes);
// The bytes of canonical Base64 text in that form. Nothing for anything
// else: white space or line breaks, other alphabets, a length that is not
// a multiple of four, missing or misplaced padding, or non-zero bits left
// over in the last group (so every byte string has exactly one encoding).
// "" decodes to no bytes. Callers that accept surrounding blanks trim first.
std::optional<std::string> Base64Decode(std::string_view text);

// True when `a` and `b` hold the same bytes. The time taken depends only
// on the lengths, never on where they differ: for comparing a secret (a
// PIN hash, a MAC) with a guess.
bool DigestEquals(std::string_view a, std::string_view b);

// `n` bytes from the operating system's cryptographic generator. Raises
// std::runtime_error when it cannot deliver; there is no weaker fallback.
std::string RandomBytes(size_t n);
// `n` random bytes as 2n lower-case hexadecimal digits.
std::string RandomHex(size_t n);

}  // namespace tovani
