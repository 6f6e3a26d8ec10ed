// Printer queues through CUPS (libcups): the list the hardware scan shows,
// and print jobs. Queue names reach CUPS as IPP request values, never
// through a shell or a command line.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace tovani {

struct TPrinterInfo {
  std::string name;
  std::string port;  // the queue's device URI
  bool is_default = false;
  bool stopped = false;  // the queue is stopped: shown "Offline"
};

// Both take the CUPS server to talk to: `server` ("host", "host:port" or a
// socket path) when not blank, else libcups' own choice (CUPS_SERVER,
// client.conf, the local scheduler).

// Every queue of the server, in its order; empty when the server cannot be
// reached. Ends within `limit_ms`.
std::vector<TPrinterInfo> ListPrinters(const std::string& server, int limit_ms);

// Sends `bytes` as one job titled `title` to `printer`, or to the server's
// default queue when `printer` is blank. `raw` sends the bytes to the
// device as they are (application/vnd.cups-raw); otherwise they go as a
// plain-text document (text/plain) that the queue's driver may render.
// False with the spooler's reason in `error` (empty when there is no queue
// to print to); the job is cancelled when its document failed. Ends within
// `limit_ms`, or sooner when *cancel turns true.
bool PrintJob(const std::string& server, const std::string& printer, const std::string& title,
              const std::string& bytes, bool raw, int limit_ms, const std::atomic<bool>* cancel,
              std::string& error);

}  // namespace tovani
