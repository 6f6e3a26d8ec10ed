// Release signatures: an update is run only when the vendor's Ed25519 key
// signed its name and digest. The public key is built into the engine; the
// environment variable TOVANI_UPDATE_KEY (64 hexadecimal digits) replaces
// it, the way TOVANI_API_BASE replaces the vendor address, so tests sign
// with a key of their own. Nothing a client on the network sends reaches it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace tovani {

// The largest program an update may download.
inline constexpr uint64_t kMaxUpdateBytes = uint64_t{256} << 20;

// The text a release signs: "TOVANI-UPDATE-1", the app slug, the version,
// the platform label and the program's SHA-256 (lower-case hexadecimal),
// each ended by a line break. Binding the version keeps an old signed
// program from being offered as a newer one.
std::string UpdateSignedText(const std::string& slug, const std::string& version, const std::string& os,
                             const std::string& sha256_hex);

// The public key in force: TOVANI_UPDATE_KEY when set, else the built-in
// one (32 bytes as 64 hexadecimal digits).
std::string UpdatePublicKeyHex(TEnv& env);

// True when `signature_base64` is a valid Ed25519 signature of `text` by
// the key (64 hexadecimal digits). False for anything malformed.
bool VerifyUpdateSignature(const std::string& public_key_hex, const std::string& text,
                           const std::string& signature_base64);

}  // namespace tovani
