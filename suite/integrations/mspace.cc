/*
 * Builds one mSpace request in the chosen form, with credentials taken from the request or from
 * storage, and sends it through SendProviderCall. The answer is then judged. A transport failure
 * or HTTP 400 and above gives 502 and a failure log line. A JSON object whose "message" member is
 * an array is counted item by item for status 111. Any other reply is taken as dispatched and
 * echoes the first kRawChars characters of the body.
 */
#include "suite/integrations/mspace.h"

#include "base/text.h"
#include "suite/integrations/integration_settings.h"
#include "suite/integrations/provider_hosts.h"
#include "suite/service_urls.h"
#include "suite/suite_text.h"

namespace tovani {
namespace {

constexpr const char* kLogChannel = "MSpace Bulk SMS v2";
// This limit is counted in UTF-8 characters, not bytes; FirstChars applies it.
constexpr size_t kRawChars = 240;

// The request's member when it is a non-blank string, else the stored one;
// trimmed. The screen never gets the stored key back, so a blank field
// means "use what is saved".
std::string RequestOrStored(const TJson& request, const TJson& settings, const char* key) {
  std::string v = TrimmedText(request, key);
  return v.empty() ? TrimmedText(settings, key) : v;
}

// The first `n` characters of UTF-8 text, never cutting one in two.
std::string FirstChars(const std::string& text, size_t n) {
  size_t pos = 0;
  // Each pass steps over one lead byte and then over any continuation bytes (10xxxxxx). For "é"
  // (C3 A9) followed by "a" with n = 1, pos goes 0 → 1 → 2, which gives "é" whole.
  for (size_t count = 0; pos < text.size() && count < n; ++count) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

}  // namespace

std::string MspacePathRecipient(const std::string& recipient) {
  std::string out;
  for (char c : recipient) {
    // The "+" and "," separators pass unencoded so a list of numbers keeps its form in the path.
    // Every other byte goes to PercentEncode on its own, so a multi-byte character is handled one
    // byte at a time.
    if (c == '+' || c == ',') {
      out += c;
    } else {
      out += PercentEncode(std::string_view(&c, 1));
    }
  }
  return out;
}

TSendOutcome SendViaMspace(const TIntegrationContext& ctx, const TJson& request, const TJson& settings,
                           const std::string& recipient, const std::string& message) {
  const std::string api_key = RequestOrStored(request, settings, "mspaceApiKey");
  const std::string username = RequestOrStored(request, settings, "mspaceUsername");
  const std::string sender = RequestOrStored(request, settings, "mspaceSenderId");
  // The method is uppercased, so "get" selects GET. Any value that is neither GET nor POST_XML
  // falls to the POST_JSON branch.
  std::string method = AsciiUpper(RequestOrStored(request, settings, "mspaceMethod"));
  if (method.empty()) method = "POST_JSON";
  TSendOutcome out;
  // These three are required for every method. The method itself is not, since it defaults above.
  if (api_key.empty() || username.empty() || sender.empty()) {
    out.answer = {422, R"({"ok":false,"error":"Enter your MSpace Username, Secret Key, and Sender ID first."})"};
    return out;
  }

  const std::string endpoint = SmsGatewayUrl(ctx.env, &settings);
  THttpCall call;
  call.accept = "application/json";
  if (method == "GET") {
    // The GET form carries the key in the URL path. The two POST forms send it in an "apikey"
    // header instead.
    call.url = endpoint + "/apikey=" + PercentEncode(api_key) + "/username=" + PercentEncode(username) +
               "/senderId=" + PercentEncode(sender) + "/recipient=" + MspacePathRecipient(recipient) +
               "/message=" + PercentEncode(message);
  } else if (method == "POST_XML") {
    call.method = "POST";
    call.url = endpoint;
    call.headers = {"apikey: " + api_key};
    // The chained assignment sets both content_type and accept to XML, which replaces the JSON
    // accept set above.
    call.content_type = call.accept = "application/xml";
    call.body = "<sms><username>" + XmlEscape(username) + "</username><senderId>" + XmlEscape(sender) +
                "</senderId><recipient>" + XmlEscape(recipient) + "</recipient><message>" + XmlEscape(message) +
                "</message></sms>";
  } else {
    call.method = "POST";
    call.url = endpoint;
    call.headers = {"apikey: " + api_key};
    call.content_type = "application/json";
    call.body = WriteJsonSpaced(
        TJson{{"username", username}, {"senderId", sender}, {"recipient", recipient}, {"message", message}});
  }
  const THttpReply reply = SendProviderCall(ctx, call);

  // A reply that did not arrive and an HTTP error are treated the same way. Either way the log
  // line counts one message.
  if (!reply.ok || reply.status >= 400) {
    const std::string code = std::to_string(reply.status);
    out.log = TSmsLogEntry{kLogChannel, "Failed (HTTP " + code + ")",
                           "Check endpoint URL, lowercase apikey header, username & senderId.", 1};
    out.answer = {502, "{\"ok\":false,\"httpStatus\":" + code + ",\"error\":\"Could not send via MSpace (error " +
                           code + "). Check your Username, Secret Key, and Sender ID.\"}"};
    return out;
  }

  // The parse does not throw: a body that is not JSON becomes a discarded value, which fails
  // is_object and ends in the raw branch.
  TJson parsed = TJson::parse(reply.body, nullptr, false);
  auto list = parsed.is_object() ? parsed.find("message") : parsed.end();
  if (parsed.is_object() && list != parsed.end() && list->is_array()) {
    // The total is the array's size, so non-object items count toward it but can never count as
    // sent.
    const int total = static_cast<int>(list->size());
    int sent = 0;
    for (const TJson& item : *list) {
      if (!item.is_object()) continue;
      auto status = item.find("status");
      // Only a numeric 111 counts; a string "111" does not.
      if (status != item.end() && status->is_number() && status->get<double>() == 111) ++sent;
    }
    const std::string counts = std::to_string(sent) + "/" + std::to_string(total);
    TJson doc = TJson::object();
    // When nothing was accepted, ok is false but the HTTP status stays 200, and the full mSpace
    // answer is included.
    doc["ok"] = sent >= 1;
    doc["channel"] = "mspace";
    doc["sentCount"] = sent;
    doc["totalCount"] = total;
    doc["mspaceResponse"] = parsed;
    doc["message"] = "MSpace Bulk SMS v2 dispatched: " + counts + " recipient(s) confirmed (status 111).";
    out.log = TSmsLogEntry{kLogChannel, sent >= 1 ? "Sent (111)" : "Rejected",
                           counts + " message(s) accepted by MSpace v2", total};
    out.answer = {200, WriteJsonSpaced(doc)};
    return out;
  }
  out.log = TSmsLogEntry{kLogChannel, "Dispatched", "MSpace response received", 1};
  // Any reply below 400 that lacks the counted form is reported as sent.
  out.answer = {200, "{\"ok\":true,\"channel\":\"mspace\",\"message\":\"Message sent via MSpace.\",\"raw\":\"" +
                         JsonEscape(FirstChars(reply.body, kRawChars)) + "\"}"};
  return out;
}

}  // namespace tovani
