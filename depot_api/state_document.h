// The dashboard state document (GET /api/state): settings, key figures,
// the catalogue, riders, latest orders, empties ledger, refill batches and
// the seven-day flow, in the spaced JSON form.
#pragma once

#include <string>

namespace tovani {

class TGasWaterDB;

std::string BuildStateDocument(TGasWaterDB& db);

}  // namespace tovani
