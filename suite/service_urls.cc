/*
 * Resolves the suite's service addresses. An environment variable, trimmed and shorn of one
 * trailing separator, wins over the built-in constants. The SMS gateway alone also looks at the
 * integration settings.
 */
#include "suite/service_urls.h"

#include "base/text.h"

namespace tovani {
namespace {

std::string WithoutTrailingSeparator(std::string s) {
  // Only one separator goes: "x//" becomes "x/".
  if (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

}  // namespace

std::string VendorBaseUrl(TEnv& env) {
  std::string v = Trim(env.Var("TOVANI_API_BASE"));
  return v.empty() ? kBuiltInVendorBase : WithoutTrailingSeparator(v);
}

std::string CloudBackupBaseUrl(TEnv& env) {
  std::string v = Trim(env.Var("TOVANI_CLOUD_BACKUP_BASE"));
  return v.empty() ? kBuiltInVendorBase : WithoutTrailingSeparator(v);
}

std::string UrlHost(const std::string& url) {
  size_t start = url.find("://");
  // Without "://" the host starts at the beginning, so "api.twilio.com/x" gives "api.twilio.com".
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of(":/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string SmsGatewayUrl(TEnv& env, const TJson* integrations) {
  std::string v = Trim(env.Var("TOVANI_MSPACE_URL"));
  if (!v.empty()) return WithoutTrailingSeparator(v);
  // A missing settings object, a non-string or a blank "mspaceEndpoint" falls through to the
  // built-in endpoint.
  if (integrations && integrations->is_object()) {
    auto it = integrations->find("mspaceEndpoint");
    if (it != integrations->end() && it->is_string()) {
      std::string e = Trim(it->get<std::string>());
      if (!e.empty()) return WithoutTrailingSeparator(e);
    }
  }
  return kBuiltInSmsGateway;
}

std::string EtimsBaseUrl(TEnv& env, bool production) {
  std::string v = Trim(env.Var("TOVANI_ETIMS_URL"));
  if (!v.empty()) return WithoutTrailingSeparator(v);
  return production ? kEtimsProductionBase : kEtimsSandboxBase;
}

}  // namespace tovani
