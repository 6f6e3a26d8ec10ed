// TVendorClient: the vendor service's operations, their paths and bodies,
// in one place. Every call is JSON over HTTPS with the suite's user agent;
// an unreachable service, a time-out or an empty reply is a failure, and
// nothing is retried within one call. The remote backup operations always
// use the built-in base; the others use VendorBaseUrl.
#pragma once

#include <atomic>
#include <string>

#include "base/json.h"
#include "platform/env.h"

namespace tovani {

struct TVendorReply {
  bool ok = false;     // something came back
  int status = 0;      // the HTTP status, 0 when nothing came back
  TJson json;          // the reply parsed, when it is a JSON object; else null
  std::string text;    // the reply as received
};

class TVendorClient {
 public:
  // `cancel`: transfers in flight give up when it turns true.
  TVendorClient(TEnv& env, std::string app_slug, const std::atomic<bool>* cancel);

  // GET /api/suite/{slug}/update-manifest?os=&current=
  TVendorReply UpdateManifest(const std::string& os, const std::string& current_version);
  // POST /api/suite/support-ticket
  TVendorReply SupportTicket(const TJson& ticket);
  // POST /api/suite/error-report
  TVendorReply ErrorReport(const TJson& report);
  // POST /api/suite/{slug}/cloud-sync/push
  TVendorReply CloudSyncPush(const TJson& push);
  // POST /api/suite/{slug}/cloud-backup/upload, /status, /download/{id},
  // /delete/{id}, on the built-in base (CloudBackupBaseUrl).
  TVendorReply CloudBackupUpload(const TJson& body);
  TVendorReply CloudBackupStatus(const TJson& body);
  TVendorReply CloudBackupDownload(const std::string& id, const TJson& body);
  TVendorReply CloudBackupDelete(const std::string& id, const TJson& body);

 private:
  // Bodies go in the spaced form the vendor service reads; the error
  // report alone is compact.
  TVendorReply Call(const std::string& method, const std::string& url, const TJson* body, bool spaced = true);
  std::string SuitePath(const std::string& base, const std::string& rest) const;

  TEnv& env_;
  std::string app_slug_;
  const std::atomic<bool>* cancel_;
};

}  // namespace tovani
