// The remote copies' proof of ownership. The vendor service only ever
// holds sealed files; each request proves the owner with a hash of the
// identity (the account e-mail, or the machine id without one), the
// backup password and the application's slug, so the password itself
// never leaves the engine.
#pragma once

#include <string>
#include <string_view>

namespace tovani {

// SHA-256 (64 lower-case hexadecimal digits) of the proof label, the slug,
// "|", the trimmed lower-cased identity, "|" and the trimmed password.
std::string VaultProof(std::string_view slug, std::string_view identity, std::string_view password);

}  // namespace tovani
