/*
 * Talks to a CUPS scheduler through libcups with IPP requests. TCupsConnection parses the server
 * text and opens one http_t, which it owns and closes. It also installs a timeout callback that
 * stops any wait at the deadline or when the cancel flag turns true. ListPrinters asks for each
 * queue's name, device URI and state and turns each printer group of the reply into a
 * TPrinterInfo. PrintJob checks the queue name, then creates a job, starts its single document,
 * writes the bytes and finishes it, cancelling the job when the document fails.
 */
#include "suite/integrations/printers.h"

#include <cups/cups.h>

#include <chrono>

#include "base/text.h"

namespace tovani {
namespace {

// One connection to the CUPS scheduler that gives up at a deadline or
// when the engine is closing, instead of libcups' own long waits.
class TCupsConnection {
 public:
  // Example: "[fe80::1]:8631/version=1.1" loses its "/..." tail, the colon after "]" gives port
  // 8631, and the brackets come off, leaving host "fe80::1"; an unbracketed "fe80::1" has more
  // than one colon, so it stays whole on the default port.
  TCupsConnection(const std::string& server, int limit_ms, const std::atomic<bool>* cancel)
      : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms)), cancel_(cancel) {
    std::string host = Trim(server);
    if (host.empty()) host = cupsServer();
    int port = ippPort();
    if (!host.empty() && host[0] != '/') {
      // "host[:port][/version=1.1]"; an IPv6 address comes in brackets.
      host = host.substr(0, host.find('/'));
      const size_t close = host[0] == '[' ? host.find(']') : std::string::npos;
      const size_t colon = host.rfind(':');
      if (colon != std::string::npos && (close == std::string::npos ? host.find(':') == colon : colon > close)) {
        long long p = 0;
        // A port that does not parse or lies outside 1..65535 keeps the default port, but its text
        // is still cut off the host.
        if (ParseInt(host.substr(colon + 1), p) && p > 0 && p < 65536) port = static_cast<int>(p);
        host.resize(colon);
      }
      if (close != std::string::npos) host = host.substr(1, close - 1);
    }
    // An empty host, as from "[]" or ":631", leaves Http() null, which both callers treat as an
    // unreachable server.
    if (host.empty()) return;
    http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, MsLeft(), nullptr);
    // While a wait runs past 0.2 s, libcups asks KeepWaiting whether to go on; returning 0 makes
    // libcups give the wait up.
    if (http_) httpSetTimeout(http_, 0.2, &KeepWaiting, this);
  }
  ~TCupsConnection() {
    if (http_) httpClose(http_);
  }
  TCupsConnection(const TCupsConnection&) = delete;
  TCupsConnection& operator=(const TCupsConnection&) = delete;

  http_t* Http() const { return http_; }

 private:
  int MsLeft() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    // Never below 1 ms, so a deadline that has already passed still gives the connect the shortest
    // positive wait.
    return left.count() > 0 ? static_cast<int>(left.count()) : 1;
  }
  static int KeepWaiting(http_t*, void* self) {
    auto* c = static_cast<TCupsConnection*>(self);
    return (c->cancel_ && c->cancel_->load()) || std::chrono::steady_clock::now() >= c->deadline_ ? 0 : 1;
  }

  std::chrono::steady_clock::time_point deadline_;
  // Null when nothing can cancel, as in ListPrinters; KeepWaiting then checks only the deadline.
  const std::atomic<bool>* cancel_;
  http_t* http_ = nullptr;
};

std::string DefaultQueue(http_t* http) {
  const char* name = cupsGetDefault2(http);
  return name ? std::string(name) : std::string();
}

// CUPS queue names hold no blanks, controls, "/" or "#"; anything else
// could name another resource on the scheduler.
bool IsQueueName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= 32 || c == 127 || c == '/' || c == '#' || c == '?') return false;
  return true;
}

std::string LastError(const char* fallback) {
  const char* text = cupsLastErrorString();
  return text && *text ? std::string(text) : std::string(fallback);
}

}  // namespace

std::vector<TPrinterInfo> ListPrinters(const std::string& server, int limit_ms) {
  std::vector<TPrinterInfo> printers;
  TCupsConnection cups(server, limit_ms, nullptr);
  if (!cups.Http()) return printers;
  const std::string default_queue = DefaultQueue(cups.Http());

  static const char* const kWanted[] = {"printer-name", "device-uri", "printer-state"};
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = cupsDoRequest(cups.Http(), request, "/");
  if (!response) return printers;
  TPrinterInfo current;
  // Ends the printer being read: keeps it only when it had a name, marks it default by name, then
  // starts a fresh one.
  auto flush = [&] {
    if (!current.name.empty()) {
      current.is_default = current.name == default_queue;
      printers.push_back(current);
    }
    current = TPrinterInfo();
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    // A non-printer attribute, including the nameless separator between groups, closes the printer
    // read so far.
    if (ippGetGroupTag(a) != IPP_TAG_PRINTER || !ippGetName(a)) {
      flush();
      continue;
    }
    const std::string name = ippGetName(a);
    if (name == "printer-name" && ippGetString(a, 0, nullptr)) current.name = ippGetString(a, 0, nullptr);
    if (name == "device-uri" && ippGetString(a, 0, nullptr)) current.port = ippGetString(a, 0, nullptr);
    if (name == "printer-state") current.stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
  }
  // The last printer group has no separator after it, so it is flushed here.
  flush();
  // cupsDoRequest frees the request itself; only the response is deleted here.
  ippDelete(response);
  return printers;
}

bool PrintJob(const std::string& server, const std::string& printer, const std::string& title,
              const std::string& bytes, bool raw, int limit_ms, const std::atomic<bool>* cancel,
              std::string& error) {
  error.clear();
  TCupsConnection cups(server, limit_ms, cancel);
  http_t* http = cups.Http();
  if (!http) {
    error = "Cannot reach the print spooler.";
    return false;
  }
  std::string queue = Trim(printer);
  if (queue.empty()) {
    queue = DefaultQueue(http);
    // No default queue: false with `error` left empty.
    if (queue.empty()) return false;
  }
  if (!IsQueueName(queue)) {
    error = "The printer or class does not exist.";
    return false;
  }
  // cupsCreateJob answers job id 0 when it fails; no job options are sent.
  const int job = cupsCreateJob(http, queue.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) {
    error = LastError("The job could not be created.");
    return false;
  }
  const char* format = raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
  // The last-document flag 1 makes this the job's only document; a failed start skips the write.
  bool sent = cupsStartDocument(http, queue.c_str(), job, title.c_str(), format, 1) == HTTP_STATUS_CONTINUE &&
              cupsWriteRequestData(http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
  // Finishing is what hands the document over, even after a failed write.
  const ipp_status_t finished = cupsFinishDocument(http, queue.c_str());
  // Any status up to IPP_STATUS_OK_EVENTS_COMPLETE lies in IPP's successful range.
  sent = sent && finished <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (!sent) {
    error = LastError("The document could not be sent.");
    // The job is cancelled by the id cupsCreateJob gave, with the purge flag 0.
    cupsCancelJob2(http, queue.c_str(), job, 0);
  }
  return sent;
}

}  // namespace tovani
