// The steps the order operations take for rider trips (trips.cc): which
// trip a rider's order joins, and which orders a settled trip holds fast.
#pragma once

#include <cstdint>
#include <string>

#include "depot/records.h"

namespace tovani {

class TGasWaterDB;

// Puts the order, just written, in its rider's open trip; nothing when the
// order has no rider or he has no open trip. Runs inside the order's
// transaction.
void JoinOpenTrip(TGasWaterDB& db, const TDeliveryRecord& order);

// False, with the refusal in `error`, when a settled trip accounted for
// `order`: its status is part of that trip's hand-over.
bool CheckOrderNotSettled(TGasWaterDB& db, const TDeliveryRecord& order, std::string& error);

}  // namespace tovani
