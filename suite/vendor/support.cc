// Support tickets (kept on the workstation, sent at once or resent by the
// background check) and interface error reports (sent once, not kept).
#include <ctime>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "base/version.h"
#include "http/responses.h"
#include "platform/platform.h"
#include "suite/data_files.h"
#include "suite/suite_call.h"
#include "suite/suite_text.h"
#include "suite/tovani_manager.h"
#include "suite/vendor/support_ticket.h"
#include "suite/vendor/vendor_client.h"

namespace tovani {
namespace {

// Where users are told their report went; a deployment value.
constexpr const char* kVendorContact = "support@tovani.co.ke";

// "hhnnss" / "yyyy-mm-dd hh:nn" from the local stamp.
std::string LocalTimeDigits(std::time_t now) { return DigitsOnly(LocalStamp(now).substr(11)); }

bool Accepted(const TVendorReply& reply) {
  // An error page or an explicit refusal is not an acceptance, even though
  // something came back.
  if (!reply.ok || reply.status >= 400) return false;
  auto ok = reply.json.is_object() ? reply.json.find("ok") : reply.json.end();
  return !(reply.json.is_object() && ok != reply.json.end() && ok->is_boolean() && !ok->get<bool>());
}

}  // namespace

std::string TicketTooLong(const TJson& ticket) {
  // Every ticket rides in the tickets file; a few huge ones would make it
  // slow to read and write for good.
  for (const auto& [name, value] : ticket.items()) {
    if (!value.is_string()) continue;
    const size_t size = value.get_ref<const std::string&>().size();
    if (name == "message" && size > kMaxTicketMessage)
      return "Please keep the message under " + std::to_string(kMaxTicketMessage) + " characters.";
    if (name != "message" && size > kMaxTicketField)
      return "Please keep the " + name + " under " + std::to_string(kMaxTicketField) + " characters.";
  }
  return "";
}

bool DeliverTicket(TVendorClient& vendor, const TJson& ticket, std::string& reference) {
  const TVendorReply reply = vendor.SupportTicket(ticket);
  if (!reply.ok || reply.status >= 400) return false;
  try {
    TJson parsed = TJson::parse(reply.text);
    if (!parsed.is_object()) return true;
    auto ok = parsed.find("ok");
    if (ok == parsed.end() || !ok->is_boolean() || !ok->get<bool>()) return false;
    auto ref = parsed.find("ticket_ref");
    if (ref != parsed.end() && ref->is_string()) reference = ref->get<std::string>();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TJson TTovaniManager::VendorReportHead() const {
  TJson head = TJson::object();
  head["app_slug"] = app_slug_;
  head["app_name"] = display_name_;
  head["app_version"] = kAppVersion;
  head["os"] = platform::OsLabel();
  head["machine_id"] = machine_id_;
  return head;
}

void TTovaniManager::RouteSupportTicket(TSuiteCall& call) {
  const TJson& body = call.body;
  const std::string name = Trim(BodyText(body, "name"));
  const std::string email = Trim(BodyText(body, "email"));
  const std::string phone = Trim(BodyText(body, "phone"));
  std::string subject = Trim(BodyText(body, "subject"));
  const std::string message = Trim(BodyText(body, "message"));
  if (name.empty() || message.empty())
    return SendJson(call.res, "{\"ok\":false,\"error\":\"Please enter your name and describe how we can help.\"}", 200);
  if (email.empty() && phone.empty())
    return SendJson(call.res,
                    "{\"ok\":false,\"error\":\"Please include your email or WhatsApp phone so we can reply.\"}", 200);
  if (subject.empty()) subject = display_name_ + " In-App Support Request";

  TJson ticket = VendorReportHead();
  ticket["name"] = name;
  ticket["email"] = email;
  ticket["phone"] = phone;
  ticket["subject"] = subject;
  ticket["message"] = message;
  const std::string too_long = TicketTooLong(ticket);
  if (!too_long.empty()) return SendJson(call.res, JsonError(too_long), 422);
  const std::time_t now = env_.Now();
  std::string reference = "TCK-LOCAL-" + LocalTimeDigits(now);

  // The log's tail goes only when the owner ticks it, and only with this
  // send: the tickets file and the information document stay small.
  TJson sent = ticket;
  auto attach = body.find("attachLog");
  if (attach != body.end() && attach->is_boolean() && attach->get<bool>()) sent["engineLog"] = EngineLogTail(kTicketLogBytes);
  TVendorClient vendor(env_, app_slug_, &Stopping());
  const bool synced = DeliverTicket(vendor, sent, reference);

  TJson entry = ticket;
  entry["ticketRef"] = reference;
  entry["synced"] = synced;
  entry["createdAt"] = LocalStamp(now).substr(0, 16);
  UpdateJsonFile(lock_, DataFilePath(Paths(), kTicketsFile), TJsonKind::kArray,
                 [&](TJson& list) { PrependCapped(list, std::move(entry), kMaxKeptTickets); });
  SendJson(call.res,
           std::string("{\"ok\":true,\"synced\":") + (synced ? "true" : "false") + ",\"ticketRef\":\"" +
               JsonEscape(reference) + "\"}",
           200);
}

void TTovaniManager::SyncPendingTickets() {
  const std::string path = DataFilePath(Paths(), kTicketsFile);
  std::vector<TJson> pending;
  {
    std::lock_guard<std::mutex> lock(lock_);
    std::optional<TJson> list = ReadJsonFile(path, TJsonKind::kArray);
    if (!list) return;
    for (const TJson& t : *list)
      if (t.is_object() && !(t.contains("synced") && t["synced"].is_boolean() && t["synced"].get<bool>()))
        pending.push_back(t);
  }
  // The vendor calls run outside the lock; a ticket submitted meanwhile is
  // kept because the file is read again before the marks are merged in.
  std::vector<TJson> delivered;
  TVendorClient vendor(env_, app_slug_, &Stopping());
  for (const TJson& t : pending) {
    if (Stopping()) break;
    TJson sent = t;
    sent["synced"] = false;
    if (Accepted(vendor.SupportTicket(sent))) delivered.push_back(t);
  }
  if (delivered.empty()) return;
  // Matched by the whole entry (reference, time and content): local
  // references repeat from one day to the next.
  UpdateJsonFile(lock_, path, TJsonKind::kArray, [&](TJson& list) {
    bool changed = false;
    for (TJson& t : list)
      for (const TJson& d : delivered)
        if (t == d) {
          t["synced"] = true;
          changed = true;
          break;
        }
    return changed;
  });
}

void TTovaniManager::RouteErrorReport(TSuiteCall& call) {
  auto text_or = [&](const char* name, const char* def) {
    std::string v = Trim(BodyText(call.body, name));
    return v.empty() ? std::string(def) : v;
  };
  TJson report = VendorReportHead();
  report["section"] = text_or("section", "workspace");
  report["error_message"] = text_or("error_message", "Unexpected display issue");
  report["error_stack"] = text_or("error_stack", "");
  report["url"] = text_or("url", "");
  report["user_agent"] = text_or("user_agent", "");
  TVendorClient vendor(env_, app_slug_, &Stopping());
  const bool sent = vendor.ErrorReport(report).ok;
  // Reports are not kept, so the offline answer says so rather than
  // promising a later delivery.
  const std::string message = sent ? std::string("Our team at ") + kVendorContact + " has been notified."
                                   : std::string("Could not reach support right now; this report was not sent. "
                                                 "If it keeps happening, write to ") +
                                         kVendorContact + ".";
  SendJson(call.res,
           std::string("{\"ok\":true,\"sent\":") + (sent ? "true" : "false") + ",\"message\":\"" +
               JsonEscape(message) + "\"}",
           200);
}

}  // namespace tovani
