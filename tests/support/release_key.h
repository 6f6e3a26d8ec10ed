// A release signing key of a test's own: its public half goes to the
// engine the way the vendor address does, through the engine's
// environment (TOVANI_UPDATE_KEY). Header-only.
#pragma once

#include <openssl/evp.h>

#include <string>

#include "base/digest.h"
#include "suite/vendor/update_signature.h"

namespace tovani::testing {

class TTestReleaseKey {
 public:
  TTestReleaseKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~TTestReleaseKey() { EVP_PKEY_free(key_); }
  TTestReleaseKey(const TTestReleaseKey&) = delete;
  TTestReleaseKey& operator=(const TTestReleaseKey&) = delete;
  std::string PublicHex() const {
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_, raw, &n);
    return HexEncode(std::string(reinterpret_cast<char*>(raw), n));
  }
  // The Base64 signature of a release of `program` as `version`.
  std::string Sign(const std::string& version, const std::string& program) const {
    const std::string text = UpdateSignedText("tovani-gas-water", version, "linux64", Sha256Hex(program));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t n = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(ctx);
    return Base64Encode(std::string(reinterpret_cast<char*>(sig), n));
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace tovani::testing
