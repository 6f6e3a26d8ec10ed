// Where the suite's outside services are: the vendor service and the SMS
// gateway, each overridable from the environment.
#pragma once

#include <string>

#include "base/json.h"
#include "platform/env.h"

namespace tovani {

// The vendor service's built-in HTTPS origin (no trailing slash).
inline constexpr const char* kBuiltInVendorBase = "https://suite.tovani.co.ke";
// The SMS gateway's built-in send-text endpoint.
inline constexpr const char* kBuiltInSmsGateway = "https://api.mspace.co.ke/smsapi/v2/sendtext";

// TOVANI_API_BASE trimmed, without one trailing "/" or "\", when set;
// else the built-in base.
std::string VendorBaseUrl(TEnv& env);
// The base of the remote backup operations: always the built-in base,
// whatever TOVANI_API_BASE says. Only TOVANI_CLOUD_BACKUP_BASE (trimmed,
// without one trailing separator) replaces it, so tests can point these
// calls at a fake service.
std::string CloudBackupBaseUrl(TEnv& env);
// The host name of a URL ("https://a.b:8443/x" → "a.b").
std::string UrlHost(const std::string& url);
// TOVANI_MSPACE_URL, else the integrations' "mspaceEndpoint" (when given
// and not blank), else the built-in endpoint; each trimmed and without one
// trailing separator.
std::string SmsGatewayUrl(TEnv& env, const TJson* integrations);

// KRA's eTIMS (OSCU) bases, the sandbox's and production's.
inline constexpr const char* kEtimsSandboxBase = "https://etims-api-sbx.kra.go.ke/etims-api";
inline constexpr const char* kEtimsProductionBase = "https://etims-api.kra.go.ke/etims-api";
// TOVANI_ETIMS_URL trimmed and without one trailing separator, when set;
// else the base of the environment chosen.
std::string EtimsBaseUrl(TEnv& env, bool production);

}  // namespace tovani
