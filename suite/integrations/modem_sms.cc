#include "suite/integrations/modem_sms.h"

#include "base/text.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/modem.h"
#include "suite/suite_text.h"

namespace tovani {
namespace {

// The items of a recipient text: only commas separate, blanks stay inside.
std::vector<std::string> CommaItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

}  // namespace

TSendOutcome SendViaModem(const TIntegrationContext&, const TJson& request, const TJson& settings,
                          const std::string& recipient, const std::string& message) {
  std::string port = TrimmedText(request, "modemPort");
  if (port.empty()) port = TrimmedText(settings, "modemPort");
  TSendOutcome out;
  if (port.empty()) {
    out.answer = {422, R"({"ok":false,"error":"No GSM modem port is selected. Click Scan Connected Hardware Now."})"};
    return out;
  }
  if (!IsSerialDevicePath(port)) {
    out.answer = {422, "{\"ok\":false,\"error\":\"The GSM modem port " + JsonEscape(port) +
                           " is not a serial device. Click Scan Connected Hardware Now.\"}"};
    return out;
  }
  const std::vector<std::string> items = CommaItems(recipient);
  const int total = static_cast<int>(items.size());
  int sent = 0;
  for (const std::string& item : items) {
    const std::string number = NormalizePhoneKE(item);
    if (!number.empty() && ModemSendSms(port, number, message)) ++sent;
  }
  if (sent == 0) {
    out.answer = {422, "{\"ok\":false,\"error\":\"The GSM modem on " + JsonEscape(port) +
                           " did not respond to AT+CMGS. Check SIM card & signal.\"}"};
    return out;
  }
  const std::string counts = std::to_string(sent) + " of " + std::to_string(total);
  out.log = TSmsLogEntry{"GSM Modem (" + port + ")", "Sent", counts + " message(s) sent", total};
  out.answer = {200, "{\"ok\":true,\"channel\":\"modem\",\"sentCount\":" + std::to_string(sent) +
                         ",\"totalCount\":" + std::to_string(total) + ",\"message\":\"" + counts +
                         " message(s) sent through the GSM modem on " + JsonEscape(port) + ".\"}"};
  return out;
}

}  // namespace tovani
