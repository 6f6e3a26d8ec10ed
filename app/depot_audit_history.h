// The staff audit history in the depot's database, written and read under
// the depot lock like any depot route.
#pragma once

#include "suite/access/audit_history.h"

namespace tovani {

class TGasWaterDB;
class TDepotRouter;

class TDepotAuditHistory : public TAuditHistory {
 public:
  // `db` and `router` (which owns the depot lock) must outlive this object.
  TDepotAuditHistory(TGasWaterDB& db, TDepotRouter& router) : db_(db), router_(router) {}

  void Append(const std::vector<TAuditLine>& lines) override;
  std::vector<TAuditLine> Page(int64_t before, int limit) override;

 private:
  TGasWaterDB& db_;
  TDepotRouter& router_;
};

}  // namespace tovani
