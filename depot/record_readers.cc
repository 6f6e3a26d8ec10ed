// Copies rows of `SELECT *` over the depot tables into their records, as
// the column tables map them.
#include "depot/gas_water_db.h"

namespace tovani {

void ReadRecord(TStatement& st, const TTable& table, void* record) {
  for (const TColumn& c : table.columns) {
    if (!c.field) continue;
    const int col = st.ColumnIndex(c.name);
    if (col < 0) {
      if (c.added_later) continue;
      throw TDbError("no column named " + std::string(c.name));
    }
    const TFieldRef f = c.field(record);
    if (f.text) f.text->assign(st.TextView(col));
    else if (f.integer) *f.integer = st.Int(col);
    else *f.real = st.Double(col);
  }
}

void ReadCylinder(TStatement& st, TCylinderRecord& r) { ReadRecord(st, r); }
void ReadRider(TStatement& st, TRiderRecord& r) { ReadRecord(st, r); }
void ReadDelivery(TStatement& st, TDeliveryRecord& r) { ReadRecord(st, r); }
void ReadLedgerEntry(TStatement& st, TEmptiesLedgerRecord& r) { ReadRecord(st, r); }
void ReadRefillBatch(TStatement& st, TRefillBatchRecord& r) { ReadRecord(st, r); }

}  // namespace tovani
