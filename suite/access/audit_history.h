// TAuditHistory: where every staff audit entry is kept for good. The access
// file keeps the newest hundred for the staff screen; sign-ins would push
// older entries out of it, so the composition root gives the manager a
// store in the depot's database as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovani {

struct TAuditLine {
  int64_t id = 0;  // given by the store; 0 for an entry not stored yet
  std::string ts;
  std::string actor;
  std::string event;
};

class TAuditHistory {
 public:
  virtual ~TAuditHistory() = default;
  // Keeps `lines` in their order. Raises when the store cannot be written.
  virtual void Append(const std::vector<TAuditLine>& lines) = 0;
  // Up to `limit` entries with an id below `before` (0: from the newest),
  // newest first.
  virtual std::vector<TAuditLine> Page(int64_t before, int limit) = 0;
};

}  // namespace tovani
