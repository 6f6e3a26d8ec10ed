// Stock movements outside sales: refill batches from suppliers and empty
// shells that customers bring back against their ledger line.
#include <algorithm>
#include <cstdio>

#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/shift_steps.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

// Stores the batch through the table's column map and returns the new row's id, which
// AddRefillBatch keeps in b.id.
int32_t TGasWaterDB::InsertRefillBatchRow(const TRefillBatchRecord& b) { return InsertRecord(b); }

// Runs every check before the write scope opens, so a refusal writes nothing. The cylinder's stock
// update and the batch row then go in together.
bool TGasWaterDB::AddRefillBatch(const TRefillBatchRequest& req, TRefillBatchResult& out,
                                 std::string& error) {
  out = TRefillBatchResult{};
  error.clear();

  TRefillBatchRecord b;
  if (!CleanField(req.supplier_name, kMaxNameChars, "Supplier name", b.supplier_name, error) ||
      !CleanField(req.batch_date, kMaxDateChars, "Batch date", b.batch_date, error) ||
      !CleanField(req.notes, kMaxNotesChars, "Notes", b.notes, error, true))
    return false;
  if (b.supplier_name.empty()) b.supplier_name = "Supplier Bottling Plant";
  // Zero is refused here with its own text; CheckQuantity then applies its own bounds.
  if (req.qty <= 0) {
    error = "Refill batch quantity must be greater than zero.";
    return false;
  }
  if (!CheckQuantity(req.qty, "Refill batch quantity", error) || !CheckAmount(req.unit_cost, "Unit cost", error))
    return false;
  // Refused after CheckAmount, so a cost that fails both gets CheckAmount's text.
  if (req.unit_cost < 0) {
    error = "Unit cost cannot be negative.";
    return false;
  }
  TCylinderRecord item;
  if (!GetCylinder(req.cylinder_id, item)) {
    error = "Selected cylinder / water SKU not found.";
    return false;
  }
  if (b.batch_date.empty()) b.batch_date = LocalDate(Now());
  // The product of the unrounded cost is rounded once: 3 x 33.333 is 100.00.
  b.total_cost = RoundMoney(req.qty * req.unit_cost);
  b.unit_cost = RoundMoney(req.unit_cost);
  b.cylinder_id = req.cylinder_id;
  b.cylinder_name = item.brand_name;
  b.qty_refilled = req.qty;

  // A batch bigger than the empties on hand refills what there is and the
  // rest arrives as new units; accessories have no shells to refill.
  int32_t converted = (req.new_purchase || item.category == kCategoryAccessory)
                          ? 0
                          : std::min(item.empty_stock, req.qty);
  // Summed in 64 bits before the int32 addition below, so a batch that would overflow the full
  // count is refused.
  if (!CheckCountAfter(int64_t{item.full_stock} + req.qty, "Full stock of " + item.brand_name, error)) return false;
  int32_t full = item.full_stock + req.qty;
  // Example: 4 empties on hand and a batch of 10 give converted 4, so empty stock drops to 0 and
  // full stock rises by all 10. As a new purchase, the 4 empties stay.
  int32_t empty = item.empty_stock - converted;

  TWriteScope tx(*this);
  {
    TStatement st = Prepare("UPDATE cylinders SET full_stock = :fs, empty_stock = :es WHERE id = :cid;");
    st.Bind(":fs", full).Bind(":es", empty).Bind(":cid", req.cylinder_id).Exec();
  }
  b.id = InsertRefillBatchRow(b);
  tx.Commit();

  out.batch = std::move(b);
  out.empties_converted = converted;
  out.new_full_stock = full;
  out.new_empty_stock = empty;
  return true;
}

// Takes qty shells off one customer's ledger line, adds them to the item's empty stock, lowers the
// customer-held count and releases the matching share of the deposit. The line is read back after
// the commit for the result.
bool TGasWaterDB::ReturnEmpties(const TEmptiesReturnRequest& req, TEmptiesReturnResult& out,
                                std::string& error) {
  out = TEmptiesReturnResult{};
  error.clear();
  const int32_t ledger_id = req.ledger_id, qty = req.qty;

  TEmptiesLedgerRecord line;
  if (!GetLedgerEntry(ledger_id, line)) {
    error = "Customer empties ledger record not found.";
    return false;
  }
  if (line.empties_owed <= 0) {
    error = "This customer already has 0 empties owed.";
    return false;
  }
  if (qty < 1) {
    error = "Returned empty quantity must be at least 1.";
    return false;
  }
  if (!CheckQuantity(qty, "Returned empty quantity", error)) return false;
  // Example: returning 5 when the line owes 3 is refused, with both numbers in the text.
  if (qty > line.empties_owed) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Cannot return %d empties when only %d owed.", qty,
                  line.empties_owed);
    error = buf;
    return false;
  }
  TCylinderRecord item;
  if (!GetCylinder(line.cylinder_id, item)) {
    error = "Associated cylinder SKU not found.";
    return false;
  }

  // Example: 4 owed, 410 held and 1 returned give owed_after 3 and deposit_after 3/4 of 410 =
  // 307.50, releasing 102.50. Returning all 4 gives 0, releasing the whole 410 with no rounding
  // remnant.
  int32_t owed_after = line.empties_owed - qty;
  // The deposit released is the returned share of what is held, so shells
  // booked at different deposit values stay in proportion.
  double deposit_after =
      owed_after == 0
          ? 0.0
          : RoundMoney(static_cast<double>(owed_after) / line.empties_owed * line.deposit_held);
  if (!CheckCountAfter(int64_t{item.empty_stock} + qty, "Empty stock of " + item.brand_name, error)) return false;
  int32_t empty = item.empty_stock + qty;
  // A hand count may already have lowered the customer-held figure.
  int32_t held = std::max(item.customer_held_empties - qty, 0);

  // One stamp serves as the line's last_updated and, through its first ten characters, as the date
  // in the default note.
  std::string stamp = LocalStamp(Now());
  std::string note, till;
  if (!CleanField(req.notes, kMaxNotesChars, "Notes", note, error, true) ||
      !CleanField(req.workstation, kMaxNameChars, "Workstation name", till, error))
    return false;
  if (note.empty()) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Returned %d empty shell(s) on %s", qty,
                  stamp.substr(0, 10).c_str());
    note = buf;
  }

  TWriteScope tx(*this);
  {
    TStatement st = Prepare(
        "UPDATE empties_ledger SET empties_owed = :ow, deposit_held = :dep, last_updated = :lu, "
        "notes = :nt WHERE id = :id;");
    st.Bind(":ow", owed_after)
        .Bind(":dep", deposit_after)
        .Bind(":lu", stamp)
        .Bind(":nt", note)
        .Bind(":id", ledger_id)
        .Exec();
  }
  {
    TStatement st =
        Prepare("UPDATE cylinders SET empty_stock = :es, customer_held_empties = :ch WHERE id = :cid;");
    st.Bind(":es", empty).Bind(":ch", held).Bind(":cid", item.id).Exec();
  }
  TShiftSettings money;
  GetShiftSettings(money);
  // Taken from the stored figures, so the released sum is exactly what the ledger line lost. It
  // counts as paid back only when deposits are paid in money and something was released.
  out.deposit_released = RoundMoney(line.deposit_held - deposit_after);
  out.deposit_paid_back = money.deposits_in_money != 0 && out.deposit_released > 0;
  BookDepositReleased(*this, till, out.deposit_released, line.customer_name, out.deposit_paid_back);
  tx.Commit();

  out.new_empty_stock = empty;
  out.new_customer_held = held;
  // The writes are already committed, so false here means only that the line could not be read
  // back.
  return GetLedgerEntry(ledger_id, out.ledger);
}

}  // namespace tovani
