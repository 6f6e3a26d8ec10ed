#include "suite/vendor/vendor_client.h"

#include "suite/outbound.h"
#include "suite/service_urls.h"
#include "suite/suite_text.h"

namespace tovani {

TVendorClient::TVendorClient(TEnv& env, std::string app_slug, const std::atomic<bool>* cancel)
    : env_(env), app_slug_(std::move(app_slug)), cancel_(cancel) {}

std::string TVendorClient::SuitePath(const std::string& base, const std::string& rest) const {
  return base + "/api/suite/" + PercentEncode(app_slug_) + rest;
}

TVendorReply TVendorClient::Call(const std::string& method, const std::string& url, const TJson* body, bool spaced) {
  TVendorReply reply;
  const std::string text = !body ? std::string() : spaced ? WriteJsonSpaced(*body) : WriteJsonCompact(*body);
  reply.ok = HttpRequest(env_, method, url, text, "application/json",
                         "application/json", {}, reply.text, reply.status, cancel_) &&
             !reply.text.empty();
  if (!reply.ok) return reply;
  try {
    TJson parsed = TJson::parse(reply.text);
    if (parsed.is_object()) reply.json = std::move(parsed);
  } catch (const std::exception&) {
    // Not JSON: callers that need members see none.
  }
  return reply;
}

TVendorReply TVendorClient::UpdateManifest(const std::string& os, const std::string& current_version) {
  return Call("GET",
              SuitePath(VendorBaseUrl(env_), "/update-manifest?os=" + PercentEncode(os) +
                                                 "&current=" + PercentEncode(current_version)),
              nullptr);
}

TVendorReply TVendorClient::SupportTicket(const TJson& ticket) {
  return Call("POST", VendorBaseUrl(env_) + "/api/suite/support-ticket", &ticket);
}

TVendorReply TVendorClient::ErrorReport(const TJson& report) {
  return Call("POST", VendorBaseUrl(env_) + "/api/suite/error-report", &report, false);
}

TVendorReply TVendorClient::CloudSyncPush(const TJson& push) {
  return Call("POST", SuitePath(VendorBaseUrl(env_), "/cloud-sync/push"), &push);
}

TVendorReply TVendorClient::CloudBackupUpload(const TJson& body) {
  return Call("POST", SuitePath(CloudBackupBaseUrl(env_), "/cloud-backup/upload"), &body);
}

TVendorReply TVendorClient::CloudBackupStatus(const TJson& body) {
  return Call("POST", SuitePath(CloudBackupBaseUrl(env_), "/cloud-backup/status"), &body);
}

TVendorReply TVendorClient::CloudBackupDownload(const std::string& id, const TJson& body) {
  return Call("POST", SuitePath(CloudBackupBaseUrl(env_), "/cloud-backup/download/" + PercentEncode(id)), &body);
}

TVendorReply TVendorClient::CloudBackupDelete(const std::string& id, const TJson& body) {
  return Call("POST", SuitePath(CloudBackupBaseUrl(env_), "/cloud-backup/delete/" + PercentEncode(id)), &body);
}

}  // namespace tovani
