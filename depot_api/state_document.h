// The dashboard state document (GET /api/state): settings, key figures,
// the catalogue, riders, latest orders, empties ledger, refill batches and
// the seven-day flow, in the spaced JSON form.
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

 private:
  size_t last_size_ = 64 * 1024;
};

}  // namespace tovani
