// Outbound HTTP in the process, on libcurl: plain requests with their reply
// in memory, and downloads to a file.
#pragma once

#include <atomic>
#include <string>

#include "platform/env.h"

namespace tovani::platform {

// Initialises libcurl once for the whole process; safe from any thread.
// Every function below calls it; the environment also calls it at
// construction so that it happens before threads start.
void InitOutboundHttp();

// Sends `call` and waits for the reply, giving up after limit_ms. Redirects
// are followed (http and https only), the suite's user agent is sent, the
// body goes out byte for byte when the method is not GET and it is not
// empty. ok: the exchange completed and something came back; an HTTP error
// status is still ok. On a failure status is 0 and body holds the reason.
// A header line or method that holds a line break is refused unsent.
THttpReply CurlRequest(const THttpCall& call, int limit_ms);

// Downloads `url` into `target`, giving up after limit_ms. An HTTP error
// status is a failure. The bytes go to a scratch file beside the target
// that replaces it only when the transfer succeeded, so a failure leaves
// no partial file and an earlier file untouched. With `max_bytes` (0: no
// limit) a larger body fails the download as soon as it is seen. True when
// the target is there.
bool CurlDownload(const std::string& url, const std::string& target, const std::atomic<bool>* cancel,
                  int limit_ms, uint64_t max_bytes = 0);

}  // namespace tovani::platform
