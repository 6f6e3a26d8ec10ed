// What support tickets and provider requests share: the size of what is
// kept, and the delivery of one ticket to the vendor service.
#pragma once

#include <string>

#include "base/json.h"
#include "suite/vendor/vendor_client.h"

namespace tovani {

inline constexpr const char* kTicketsFile = "tovani_tickets.json";
// Tickets kept on the workstation (newest first); older ones are dropped.
inline constexpr size_t kMaxKeptTickets = 100;
// Tickets the app information document carries.
inline constexpr size_t kTicketsShown = 20;
// The longest message, and the longest of the other texts, a ticket takes.
inline constexpr size_t kMaxTicketMessage = 5000;
inline constexpr size_t kMaxTicketField = 200;
// How much of the engine log's end a ticket carries when the owner agrees.
inline constexpr size_t kTicketLogBytes = 8000;

// The refusal for a text over its cap, or "" when every text fits.
std::string TicketTooLong(const TJson& ticket);

// Sends `ticket` and reads the answer: true when the vendor took it, with
// `reference` then its "ticket_ref" when it gave one (unchanged otherwise).
bool DeliverTicket(TVendorClient& vendor, const TJson& ticket, std::string& reference);

}  // namespace tovani
