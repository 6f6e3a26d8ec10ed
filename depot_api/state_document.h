// The dashboard state document (GET /api/state): settings, key figures,
// the catalogue, riders, latest orders, empties ledger, refill batches and
// the seven-day flow, in the spaced JSON form; and the dashboard document
// (GET /api/dashboard): the same without the ledger, with the alerts.
#pragma once

#include <cstddef>
#include <string>

namespace tovani {

class TGasWaterDB;

// Builds the document and remembers its size, so that the next one is
// written into a text reserved at about that size. Not thread-safe: its
// owner serialises the calls (the depot router builds it under the depot
// lock).
class TStateDocumentBuilder {
 public:
  std::string Build(TGasWaterDB& db);
  // What the screens refresh after every sale: every member of the state
  // document but the ledger, so it stays small however long the ledger
  // grows, and "alerts": the active items at or below the low-stock level.
  std::string BuildDashboard(TGasWaterDB& db);

 private:
  std::string Write(TGasWaterDB& db, bool dashboard, size_t& last_size);

  size_t last_size_ = 64 * 1024;
  size_t last_dashboard_size_ = 64 * 1024;
};

}  // namespace tovani
