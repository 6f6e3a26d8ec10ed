// POST /api/tovani/provider-request: asks the vendor to add a messaging
// provider, filed as a support ticket. Until this engine sends support
// tickets, the ticket is stored unsent (synced false) for the ticket
// sender to deliver later.
#include "base/clock.h"
#include "base/text.h"
#include "base/version.h"
#include "http/responses.h"
#include "platform/platform.h"
#include "suite/data_files.h"
#include "suite/suite_call.h"
#include "suite/suite_text.h"
#include "suite/tovani_manager.h"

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
  const std::string reference = "TCK-LOCAL-" + DigitsOnly(stamp.substr(11));
  TJson ticket{{"app_slug", app_slug_},
               {"app_name", display_name_},
               {"app_version", kAppVersion},
               {"os", platform::OsLabel()},
               {"machine_id", machine_id_},
               {"name", name},
               {"email", Contains(contact, "@") ? contact : std::string(kProviderRequestMailbox)},
               {"phone", contact},
               {"subject", subject},
               {"message", "Channel: " + channel + " | Provider: " + provider + " | Region: " + country +
                               " | Contact: " + contact + " | Notes: " + notes},
               {"ticketRef", reference},
               {"synced", false},
               {"createdAt", stamp.substr(0, 16)}};
  UpdateJsonFile(lock_, DataFilePath(Paths(), "tovani_tickets.json"), TJsonKind::kArray,
                 [&](TJson& tickets) { PrependCapped(tickets, std::move(ticket), kNoCap); });
  SendJson(call.res, "{\"ok\":true,\"synced\":false,\"ticketRef\":\"" + JsonEscape(reference) + "\"}", 200);
}

}  // namespace tovani
