// The staff audit history: appended by the staff-access subsystem through
// the composition root, read back a page at a time.
#include <algorithm>

#include "depot/gas_water_db.h"

namespace tovani {

void TGasWaterDB::AppendAuditEntries(const std::vector<TAuditRecord>& entries) {
  if (entries.empty()) return;
  TWriteScope tx(*this);
  for (const TAuditRecord& e : entries) {
    TStatement st = Prepare("INSERT INTO audit_log (ts, actor, event) VALUES (:ts, :actor, :event);");
    st.Bind(":ts", e.ts).Bind(":actor", e.actor).Bind(":event", e.event).Exec();
  }
  tx.Commit();
}

std::vector<TAuditRecord> TGasWaterDB::ListAuditEntries(int64_t before, int limit) {
  TStatement st = Prepare(
      "SELECT id, ts, actor, event FROM audit_log WHERE (:before <= 0 OR id < :before) "
      "ORDER BY id DESC LIMIT :limit;");
  st.Bind(":before", before).Bind(":limit", int32_t{std::clamp(limit, 1, 500)});
  std::vector<TAuditRecord> out;
  while (st.Step()) out.push_back({st.Int(0), st.Text(1), st.Text(2), st.Text(3)});
  return out;
}

}  // namespace tovani
