/*
 * Maps the suite's audit lines to and from the depot database's records, doing each write and each
 * page read inside the depot router's lock.
 */
#include "app/depot_audit_history.h"

#include "depot/gas_water_db.h"
#include "depot_api/depot_router.h"

namespace tovani {

void TDepotAuditHistory::Append(const std::vector<TAuditLine>& lines) {
  std::vector<TAuditRecord> records;
  records.reserve(lines.size());
  // New records carry id 0; Page hands back the ids stored in the database.
  for (const TAuditLine& line : lines) records.push_back({0, line.ts, line.actor, line.event});
  router_.WithDepotLock([&] { db_.AppendAuditEntries(records); });
}

std::vector<TAuditLine> TDepotAuditHistory::Page(int64_t before, int limit) {
  const std::vector<TAuditRecord> records = router_.WithDepotLock([&] { return db_.ListAuditEntries(before, limit); });
  std::vector<TAuditLine> out;
  out.reserve(records.size());
  for (const TAuditRecord& r : records) out.push_back({r.id, r.ts, r.actor, r.event});
  return out;
}

}  // namespace tovani
