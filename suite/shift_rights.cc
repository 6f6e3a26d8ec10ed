// What the depot's routes ask of Staff Access: whether the caller holds a
// permission, whose a supervisor's PIN is, and whose phone the caller's is.
#include <mutex>

#include "base/digest.h"
#include "base/text.h"
#include "suite/access/access_document.h"
#include "suite/access/sessions.h"
#include "suite/tovani_manager.h"

namespace tovani {

namespace {

// Wrong supervisor PINs are counted under one name per address: the PIN
// names no account until it matches, and guessing must stop all the same,
// without one device's guesses locking every till out.
constexpr const char* kSupervisorPinKey = "shift-supervisor-pin";

}  // namespace

bool TTovaniManager::SignedInMay(const THttpRequest& req, std::string_view permission) {
  const std::shared_ptr<const TJson> cached = CurrentAccessDocument();
  const TJson& doc = *cached;
  if (!DocBool(doc, "enabled")) return true;
  const TJson* user = UserFromToken(doc, GateToken(req));
  if (HasPermission(&doc, user, permission)) return true;
  // Until the roles carry the flag of their own, whoever may see the
  // financial figures may see what a drawer should hold.
  return permission == "canSeeExpected" && HasPermission(&doc, user, "canViewFinancials");
}

int32_t TTovaniManager::SignedInRider(const THttpRequest& req) {
  const std::shared_ptr<const TJson> cached = CurrentAccessDocument();
  if (!DocBool(*cached, "enabled")) return 0;
  const TJson* user = UserFromToken(*cached, GateToken(req));
  return user ? LinkedRider(*user) : 0;
}

std::string TTovaniManager::SupervisorWithPin(const THttpRequest& req, const std::string& pin, std::string_view also) {
  const std::string clean = Trim(pin);
  if (clean.empty()) return "";
  std::lock_guard<std::mutex> lock(lock_);
  const TJson doc = LoadAccessDocument();
  if (!DocBool(doc, "enabled")) return "";
  const std::time_t now = env_.Now();
  const std::string& address = req.client_address;
  if (pin_attempts_.LockedFor(kSupervisorPinKey, address, now)) return "";
  for (const TJson& user : DocArray(doc, "users")) {
    const std::string hash = Trim(DocText(user, "pinHash"));
    if (hash.empty() ||
        !(HasPermission(&doc, &user, "canManageSettings") || (!also.empty() && HasPermission(&doc, &user, also))))
      continue;
    if (DigestEquals(HashPin(DocText(user, "id"), clean), hash)) {
      pin_attempts_.Reset(kSupervisorPinKey, address);
      return Trim(DocText(user, "name"));
    }
  }
  pin_attempts_.RecordFailure(kSupervisorPinKey, address, now);
  return "";
}

}  // namespace tovani
