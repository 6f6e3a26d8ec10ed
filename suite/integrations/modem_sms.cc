/*
 * Sends one SMS per recipient through the GSM modem on the stored port. Before any send it checks
 * four things in order: a port is stored, a hardware scan has stored its port list, that list
 * holds this port, and the path is a serial device. Only then is the recipient text split on
 * commas, each item normalised, and ModemSendSms run once per non-empty number while successes are
 * counted. The settings are only read, and the result is a JSON answer plus a log entry when at
 * least one message went.
 */
#include "suite/integrations/modem_sms.h"

#include <optional>

#include "base/text.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/modem.h"
#include "suite/suite_text.h"

namespace tovani {
namespace {

// The items of a recipient text: only commas separate, blanks stay inside.
std::vector<std::string> CommaItems(const std::string& text) {
  // Empty pieces are kept, so "a, b,,c" gives "a", " b", "" and "c". An empty text gives one empty
  // item, and a trailing comma gives a trailing empty item.
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // On the last piece comma is npos, so substr takes the rest of the text.
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// Whether the last hardware scan found a modem on `port`; nothing when no
// scan has stored its ports.
std::optional<bool> FoundByLastScan(const TJson& settings, const std::string& port) {
  // A missing or non-array member means no scan stored its ports. That case gives nullopt, which
  // the caller answers differently from a scan that found nothing.
  auto found = settings.find(kScannedModemPorts);
  if (found == settings.end() || !found->is_array()) return std::nullopt;
  for (const TJson& item : *found)
    if (item.is_string() && item.get<std::string>() == port) return true;
  return false;
}

}  // namespace

TSendOutcome SendViaModem(const TJson& settings, const std::string& recipient, const std::string& message) {
  const std::string port = TrimmedText(settings, "modemPort");
  TSendOutcome out;
  if (port.empty()) {
    out.answer = {422, R"({"ok":false,"error":"No GSM modem port is selected. Click Scan Connected Hardware Now."})"};
    return out;
  }
  const std::optional<bool> scanned = FoundByLastScan(settings, port);
  if (!scanned) {
    out.answer = {409, R"({"ok":false,"error":"Scan for the GSM modem first: click Scan Connected Hardware Now."})"};
    return out;
  }
  if (!*scanned) {
    out.answer = {409, "{\"ok\":false,\"error\":\"The last hardware scan found no GSM modem on " + JsonEscape(port) +
                           ". Connect it and click Scan Connected Hardware Now.\"}"};
    return out;
  }
  // This check runs after the scan checks, so a path is looked up on the file system only when the
  // last scan reported it.
  if (!IsSerialDevicePath(port)) {
    out.answer = {422, "{\"ok\":false,\"error\":\"The GSM modem port " + JsonEscape(port) +
                           " is not a serial device. Click Scan Connected Hardware Now.\"}"};
    return out;
  }
  const std::vector<std::string> items = CommaItems(recipient);
  // The total counts every item, blank ones included: "0712, ,0733" gives a total of 3.
  const int total = static_cast<int>(items.size());
  int sent = 0;
  for (const std::string& item : items) {
    const std::string number = NormalizePhoneKE(item);
    // An item that normalises to an empty number is skipped without trying the modem, but it still
    // counts in the total.
    if (!number.empty() && ModemSendSms(port, number, message)) ++sent;
  }
  // This also covers a text whose items were all blank.
  if (sent == 0) {
    out.answer = {422, "{\"ok\":false,\"error\":\"The GSM modem on " + JsonEscape(port) +
                           " did not respond to AT+CMGS. Check SIM card & signal.\"}"};
    return out;
  }
  // For example "2 of 3", used in both the log line and the answer.
  const std::string counts = std::to_string(sent) + " of " + std::to_string(total);
  out.log = TSmsLogEntry{"GSM Modem (" + port + ")", "Sent", counts + " message(s) sent", total};
  out.answer = {200, "{\"ok\":true,\"channel\":\"modem\",\"sentCount\":" + std::to_string(sent) +
                         ",\"totalCount\":" + std::to_string(total) + ",\"message\":\"" + counts +
                         " message(s) sent through the GSM modem on " + JsonEscape(port) + ".\"}"};
  return out;
}

}  // namespace tovani
