#include "suite/integrations/provider_hosts.h"

#include "base/text.h"
#include "suite/service_urls.h"

namespace tovani {

std::string ProviderUrl(TEnv& env, const std::string& origin, const std::string& path) {
  std::string base = Trim(env.Var("TOVANI_PROVIDER_BASE"));
  if (base.empty()) return origin + path;
  if (base.back() == '/') base.pop_back();
  return base + "/" + UrlHost(origin) + path;
}

}  // namespace tovani
