/*
 * Builds provider URLs, moving every origin under TOVANI_PROVIDER_BASE when it is set, and sends
 * provider calls through HttpRequest with the engine's cancel flag.
 */
#include "suite/integrations/provider_hosts.h"

#include "base/text.h"
#include "suite/outbound.h"
#include "suite/service_urls.h"

namespace tovani {

std::string ProviderUrl(TEnv& env, const std::string& origin, const std::string& path) {
  std::string base = Trim(env.Var("TOVANI_PROVIDER_BASE"));
  if (base.empty()) return origin + path;
  if (base.back() == '/') base.pop_back();
  return base + "/" + UrlHost(origin) + path;
}

THttpReply SendProviderCall(const TIntegrationContext& ctx, const THttpCall& call) {
  THttpReply reply;
  reply.ok = HttpRequest(ctx.env, call.method, call.url, call.body, call.content_type, call.accept, call.headers,
                         reply.body, reply.status, ctx.cancel);
  return reply;
}

}  // namespace tovani
