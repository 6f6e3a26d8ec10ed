// The backups' way to the engine's databases: the depot's own database
// through its connection under the depot lock (so a copy or a restore
// never runs beside a depot route), any other database file through a
// connection of its own.
#pragma once

#include <string>

#include "suite/backup/database_host.h"

namespace tovani {

class TGasWaterDB;
class TDepotRouter;

class TDepotDatabaseHost : public TDatabaseHost {
 public:
  // `db` and `router` (which owns the depot lock) must outlive this object.
  TDepotDatabaseHost(TGasWaterDB& db, TDepotRouter& router);

  bool Snapshot(const std::string& path, const std::string& target, std::string& error) override;
  bool HoldsOpen(const std::string& path) override;
  bool Restore(const std::string& path, const std::string& source, const std::string& safety_copy,
               TRestoreNotes& notes, std::string& error) override;

 private:
  TGasWaterDB& db_;
  TDepotRouter& router_;
};

}  // namespace tovani
