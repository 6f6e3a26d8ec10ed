// POST /api/tovani/provider-request: asks the vendor to add a messaging
// provider, filed as a support ticket: sent at once, and kept unsent
// (synced false) for the background check to deliver when the vendor
// cannot be reached.
#include "base/clock.h"
#include "base/text.h"
#include "http/responses.h"
#include "suite/data_files.h"
#include "suite/suite_call.h"
#include "suite/suite_text.h"
#include "suite/tovani_manager.h"
#include "suite/vendor/support_ticket.h"

namespace tovani {
namespace {

// Where the vendor reads provider requests that left no e-mail to answer.
constexpr const char* kProviderRequestMailbox = "providers@tovani.co.ke";

}  // namespace

void TTovaniManager::RouteProviderRequest(TSuiteCall& call) {
  auto member = [&call](const char* name) { return Trim(BodyText(call.body, name)); };
  std::string channel = member("channel");
  if (channel.empty()) channel = "SMS";
  const std::string provider = member("providerName");
  const std::string country = member("country");
  const std::string contact = member("contact");
  const std::string notes = member("notes");
  if (provider.empty()) {
    SendJson(call.res, R"({"ok":false,"error":"Enter the provider name you would like us to add."})", 422);
    return;
  }
  std::string name = member("businessName");
  if (name.empty()) name = display_name_ + " User";
  std::string subject = "[PROVIDER REQUEST] " + channel + ": " + provider;
  if (!country.empty()) subject += " (" + country + ")";

  const std::string stamp = LocalStamp(env_.Now());
  std::string reference = "TCK-LOCAL-" + DigitsOnly(stamp.substr(11));
  TJson ticket = VendorReportHead();
  ticket.update(TJson{{"name", name},
               {"email", Contains(contact, "@") ? contact : std::string(kProviderRequestMailbox)},
               {"phone", contact},
               {"subject", subject},
               {"message", "Channel: " + channel + " | Provider: " + provider + " | Region: " + country +
                               " | Contact: " + contact + " | Notes: " + notes}});
  const std::string too_long = TicketTooLong(ticket);
  if (!too_long.empty()) return SendJson(call.res, JsonError(too_long), 422);
  TVendorClient vendor(env_, app_slug_, &Stopping());
  const bool synced = DeliverTicket(vendor, ticket, reference);
  ticket["ticketRef"] = reference;
  ticket["synced"] = synced;
  ticket["createdAt"] = stamp.substr(0, 16);
  UpdateJsonFile(lock_, DataFilePath(Paths(), kTicketsFile), TJsonKind::kArray,
                 [&](TJson& tickets) { PrependCapped(tickets, std::move(ticket), kMaxKeptTickets); });
  SendJson(call.res,
           std::string("{\"ok\":true,\"synced\":") + (synced ? "true" : "false") + ",\"ticketRef\":\"" +
               JsonEscape(reference) + "\"}",
           200);
}

}  // namespace tovani
