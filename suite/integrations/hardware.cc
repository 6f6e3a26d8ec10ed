// The hardware routes: the scan of printer queues and serial GSM modems
// (which stores the ports a modem answered on), printing text, and the
// cash-drawer pulse through the receipt printer.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "http/responses.h"
#include "suite/data_files.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/modem.h"
#include "suite/integrations/modem_sms.h"
#include "suite/integrations/printers.h"
#include "suite/service_urls.h"
#include "suite/suite_call.h"
#include "suite/tovani_manager.h"

namespace tovani {
namespace {

constexpr int kScanLimitMs = 8000;
constexpr int kPrintLimitMs = 8000;

// ESC p 0 25 250: pulse drawer pin 2 for 50 ms, then 500 ms off; and a NUL.
const std::string kDrawerPulse("\x1B\x70\x00\x19\xFA\x00", 6);

std::string TestPage(const std::string& display_name, const std::string& title, const std::string& machine_id,
                     const std::string& stamp, const std::string& printer) {
  const std::string rule(40, '='), thin(40, '-');
  const std::string lines[] = {rule,
                               "  " + AsciiUpper(display_name),
                               "  " + title,
                               rule,
                               "Workstation : " + machine_id,
                               "Timestamp   : " + stamp,
                               "Printer     : " + (printer.empty() ? std::string("System Default") : printer),
                               thin,
                               "Hardware printer communication verified!",
                               "Powered by Kestrova Solutions",
                               kBuiltInVendorBase,
                               rule,
                               ""};
  std::string page;
  for (const std::string& line : lines) page += (page.empty() ? "" : "\r\n") + line;
  return page;
}

// The ports the scan probes: the machine's serial ports, or the
// colon-separated list in TOVANI_SERIAL_PORTS (for tests).
std::vector<std::string> ScanPorts(TEnv& env) {
  const std::string listed = env.Var("TOVANI_SERIAL_PORTS");
  if (listed.empty()) return SerialPortCandidates();
  std::vector<std::string> ports;
  size_t start = 0;
  for (size_t colon; start <= listed.size(); start = colon + 1) {
    colon = listed.find(':', start);
    if (colon == std::string::npos) colon = listed.size();
    if (colon > start) ports.push_back(listed.substr(start, colon - start));
  }
  return ports;
}

}  // namespace

void TTovaniManager::RouteHardwareScan(TSuiteCall& call) {
  TJson printers = TJson::array();
  for (const TPrinterInfo& p : ListPrinters(env_.Var("CUPS_SERVER"), kScanLimitMs / 2))
    printers.push_back(TJson{{"name", p.name},
                             {"port", p.port.empty() ? "USB/Spooler" : p.port},
                             {"isDefault", p.is_default},
                             {"status", p.stopped ? "Offline" : "Ready"}});
  TJson modems = TJson::array(), ports = TJson::array();
  for (const TModemInfo& m : ProbeModems(ScanPorts(env_))) {
    modems.push_back(TJson{{"model", m.model}, {"port", m.port}, {"imei", m.imei}, {"status", m.status}});
    ports.push_back(m.port);
  }
  TJson scan{{"ok", true}, {"scannedAt", LocalStamp(env_.Now())}, {"printers", printers}, {"modems", modems}};
  std::string text = WriteJsonSpaced(scan);
  // SMS through the modem goes only to a port this scan found.
  UpdateJsonFile(lock_, DataFilePath(Paths(), kIntegrationsFile), DefaultIntegrations(),
                 [&](TJson& stored) { stored[kScannedModemPorts] = ports; });
  {
    std::lock_guard<std::mutex> lock(lock_);
    hardware_cache_ = text;
  }
  SendJson(call.res, std::move(text), 200);
}

void TTovaniManager::PrintForRoute(TSuiteCall& call, const std::string* raw_bytes) {
  const TJson settings = LoadIntegrations();
  std::string printer = Trim(BodyText(call.body, "printerName"));
  if (printer.empty()) printer = Trim(SettingText(settings, "defaultPrinter"));
  std::string title = Trim(BodyText(call.body, "title"));
  if (title.empty()) title = display_name_ + " \u2014 Hardware Printer Test";
  std::string bytes;
  if (raw_bytes) {
    bytes = *raw_bytes;
  } else {
    // Only the end is trimmed: a slip's first line is centred with blanks.
    std::string content = BodyText(call.body, "content");
    while (!content.empty() && static_cast<unsigned char>(content.back()) <= 32) content.pop_back();
    if (Trim(content).empty()) content = TestPage(display_name_, title, machine_id_, LocalStamp(env_.Now()), printer);
    bytes = content + "\r\n";
  }
  std::string error;
  if (PrintJob(env_.Var("CUPS_SERVER"), printer, title, bytes, raw_bytes != nullptr, kPrintLimitMs, &Stopping(),
               error)) {
    SendJson(call.res,
             "{\"ok\":true,\"message\":\"Sent print job cleanly to " +
                 JsonEscape(printer.empty() ? "System Default Printer" : printer) + ".\"}",
             200);
  } else {
    SendJson(call.res,
             "{\"ok\":false,\"error\":\"Printer spooler could not dispatch job (" +
                 JsonEscape(error.empty() ? "No active printer queue" : error) +
                 "). Check that a printer is connected and online.\"}",
             422);
  }
}

void TTovaniManager::RouteHardwarePrint(TSuiteCall& call) { PrintForRoute(call, nullptr); }

// The pulse goes as a raw job, so no driver trims, re-encodes or renders it.
void TTovaniManager::RouteCashDrawer(TSuiteCall& call) { PrintForRoute(call, &kDrawerPulse); }

}  // namespace tovani
