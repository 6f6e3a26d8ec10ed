/*
 * Builds the exact text a release signs, picks the Ed25519 public key from the environment or the
 * built-in value, and checks a base64 signature over that text with OpenSSL. A caller passes the
 * output of UpdateSignedText and UpdatePublicKeyHex to VerifyUpdateSignature. The OpenSSL key and
 * context sit in unique_ptrs with the deleters below, so every early return frees them.
 */
#include "suite/vendor/update_signature.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>

#include "base/digest.h"
#include "base/text.h"

namespace tovani {
namespace {

// The public half of the vendor's release signing key.
constexpr const char* kBuiltInUpdateKey = "dff62852c63aff33d53ec8d0cb335b08c83253b47ca8cf70a29cec271024d3ee";

struct TKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

// The digest is lower-cased here, so a manifest that gives upper-case hex still yields the same
// signed text.
std::string UpdateSignedText(const std::string& slug, const std::string& version, const std::string& os,
                             const std::string& sha256_hex) {
  return "TOVANI-UPDATE-1\n" + slug + "\n" + version + "\n" + os + "\n" + AsciiLower(sha256_hex) + "\n";
}

std::string UpdatePublicKeyHex(TEnv& env) {
  const std::string given = Trim(env.Var("TOVANI_UPDATE_KEY"));
  return given.empty() ? kBuiltInUpdateKey : given;
}

bool VerifyUpdateSignature(const std::string& public_key_hex, const std::string& text,
                           const std::string& signature_base64) {
  const std::optional<std::string> key = HexDecode(Trim(public_key_hex));
  const std::optional<std::string> signature = Base64Decode(Trim(signature_base64));
  // A raw Ed25519 public key is 32 bytes and a signature 64. Any other size, or hex or base64 that
  // fails to decode, returns false before OpenSSL is called.
  if (!key || key->size() != 32 || !signature || signature->size() != 64) return false;
  std::unique_ptr<EVP_PKEY, TKeyFree> pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()), key->size()));
  std::unique_ptr<EVP_MD_CTX, TContextFree> ctx(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, so the digest type is nullptr and the whole text is checked
  // in one EVP_DigestVerify call.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                          reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

}  // namespace tovani
