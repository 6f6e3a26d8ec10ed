#include "app/depot_database_host.h"

#include <filesystem>
#include <system_error>

#include "base/clock.h"
#include "base/digest.h"
#include "depot/db_copy.h"
#include "depot/gas_water_db.h"
#include "depot_api/depot_router.h"
#include "depot_api/report_parts.h"
#include "suite/atomic_file.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;

// Copies the database into a scratch file beside `safety_copy` and renames
// it into place, so an older safety copy is replaced only by a whole one.
template <class Copy>
void WriteSafetyCopy(const std::string& safety_copy, Copy copy) {
  // Hidden and marked as scratch, so a crash leaves nothing the data
  // folder's clean-up on start does not remove.
  const fs::path target(safety_copy);
  std::string name(1, '.');
  name.append(target.filename().string()).append(".partial-").append(RandomHex(3));
  const std::string scratch = (target.parent_path() / name).string();
  std::string ignored;
  std::error_code ec;
  if (copy(scratch, ignored)) fs::rename(scratch, safety_copy, ec);
  fs::remove(scratch, ec);
}

// The depot's own database, copied through its connection; the caller holds
// the depot lock.
bool CopyDepot(TGasWaterDB& db, const std::string& target, std::string& error) {
  try {
    db.SnapshotDatabase(target);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// The orders a restore from `source` takes away, as the sales export's CSV:
// those whose number the copy lacks, or every order when the copy has no
// orders to compare with.
void ListRemovedOrders(TGasWaterDB& db, const std::string& source, std::string& csv, TRestoreNotes& notes) {
  auto write = [&](TRowCursor& rows) {
    csv = CsvHeader(TReportKind::kSales);
    notes.removed_orders = 0;
    notes.removed_amount = 0;
    while (rows.Next()) {
      ++notes.removed_orders;
      notes.removed_amount += rows.Get<&TDeliveryRecord::total_amount>();
      AppendCsvRow(csv, rows, TReportKind::kSales);
    }
  };
  try {
    db.EachOrderMissingFrom(source, write);
  } catch (const TDbError&) {
    TRowCursor all = db.ListOrders("", "");
    write(all);
  }
}

// "removed_orders_<stamp>.csv" beside the safety copy; "" when it could not
// be written (the restore stands: the safety copy still holds them).
std::string WriteRemovedOrders(const std::string& safety_copy, const std::string& stamp, const std::string& csv) {
  // "yyyy-mm-dd hh:nn:ss" -> "yyyymmdd_hhnnss", as the backups are named.
  std::string name = "removed_orders_";
  for (char ch : stamp) {
    if (ch == ' ') name += '_';
    else if (ch >= '0' && ch <= '9') name += ch;
  }
  name += ".csv";
  const std::string path = (fs::path(safety_copy).parent_path() / name).string();
  std::string ignored;
  return WriteFileAtomic(path, csv, ignored) ? path : std::string();
}

}  // namespace

TDepotDatabaseHost::TDepotDatabaseHost(TGasWaterDB& db, TDepotRouter& router) : db_(db), router_(router) {}

bool TDepotDatabaseHost::HoldsOpen(const std::string& path) {
  std::error_code ec;
  return fs::equivalent(path, db_.Path(), ec);
}

bool TDepotDatabaseHost::Snapshot(const std::string& path, const std::string& target, std::string& error) {
  if (!HoldsOpen(path)) return SnapshotDatabaseFile(path, target, error);
  return router_.WithDepotLock([&] { return CopyDepot(db_, target, error); });
}

bool TDepotDatabaseHost::Restore(const std::string& path, const std::string& source, const std::string& safety_copy,
                                 TRestoreNotes& notes, std::string& error) {
  TTableCopyReport report;
  bool ok = false;
  if (!HoldsOpen(path)) {
    WriteSafetyCopy(safety_copy, [&](const std::string& to, std::string& e) { return SnapshotDatabaseFile(path, to, e); });
    ok = RestoreDatabaseTables(path, source, report, error);
  } else {
    // One hold of the depot lock: no sale lands between the safety copy and
    // the restore, and none sees the tables half restored.
    ok = router_.WithDepotLock([&] {
      WriteSafetyCopy(safety_copy, [&](const std::string& to, std::string& e) { return CopyDepot(db_, to, e); });
      std::string removed;
      ListRemovedOrders(db_, source, removed, notes);
      if (!db_.RestoreTablesFrom(source, report, error)) {
        notes.removed_orders = 0;
        notes.removed_amount = 0;
        return false;
      }
      if (notes.removed_orders > 0) notes.removed_orders_file = WriteRemovedOrders(safety_copy, LocalStamp(db_.Now()), removed);
      return true;
    });
  }
  notes.kept_aside = report.kept_aside;
  notes.aside_file = report.aside_file;
  return ok;
}

}  // namespace tovani
