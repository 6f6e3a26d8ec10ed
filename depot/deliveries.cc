// Counter sales and rider deliveries: validation, pricing, the stock and
// empties bookkeeping, rider collections and order numbering.
#include <algorithm>
#include <cstdio>

#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/order_steps.h"
#include "depot/trip_steps.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

std::string FormatNotes(const char* pattern, int32_t shells, const std::string& order_no,
                        const std::string& sale_type) {
  char buf[512];
  std::snprintf(buf, sizeof buf, pattern, shells, order_no.c_str(), sale_type.c_str());
  return buf;
}

}  // namespace


int64_t TGasWaterDB::NextOrderSequence() {
  // The sequence counts every order ever stored, so it carries on across a
  // change of year; after a restore it carries on past the highest number
  // given before it (kept in the file's user version).
  TStatement issued = Prepare("PRAGMA user_version;");
  return std::max(OrderCount(), issued.Step() ? issued.Int64(0) : 0) + 1;
}

std::string TGasWaterDB::NextOrderNumber() {
  int64_t n = NextOrderSequence();
  return FreeOrderNumber(*this, n);
}

int64_t TGasWaterDB::OrderCount() { return OrderTotals().count; }

int32_t TGasWaterDB::InsertDeliveryRow(const TDeliveryRecord& d) { return InsertRecord(d); }

int32_t TGasWaterDB::InsertLedgerRow(const TEmptiesLedgerRecord& l) { return InsertRecord(l); }

void TGasWaterDB::FindLedgerLine(const TDeliveryRecord& d, TEmptiesLedgerRecord& line) {
  // One ledger line per customer and item: matched on the phone when there
  // is one, else on the name (walk-ins without a phone share a line). The
  // item is compared first: the cheap test rules out most lines before
  // LOWER() runs; the rows scanned, their order and the line found are
  // the same.
  bool by_phone = !d.customer_phone.empty();
  TStatement find = Prepare(
      by_phone ? "SELECT id, empties_owed, deposit_held FROM empties_ledger WHERE cylinder_id = :cid AND "
                 "LOWER(customer_phone) = :ph LIMIT 1;"
               : "SELECT id, empties_owed, deposit_held FROM empties_ledger WHERE cylinder_id = :cid AND "
                 "LOWER(customer_name) = :cn LIMIT 1;");
  find.Bind(by_phone ? ":ph" : ":cn", AsciiLower(by_phone ? d.customer_phone : d.customer_name));
  find.Bind(":cid", d.cylinder_id);
  if (!find.Step()) return;
  line.id = find.Int(0);
  line.empties_owed = find.Int(1);
  line.deposit_held = find.Double(2);
}

int32_t TGasWaterDB::BookEmptiesOwed(const TDeliveryRecord& d, int32_t ledger_id, int32_t shells, double deposit) {
  if (ledger_id >= 1) {
    TStatement st = Prepare(
        "UPDATE empties_ledger SET customer_name = :cn, estate_address = :ea, empties_owed = "
        "empties_owed + :add_ow, deposit_held = deposit_held + :add_dep, last_updated = :lu, "
        "notes = :nt WHERE id = :lid;");
    st.Bind(":cn", d.customer_name)
        .Bind(":ea", d.estate_address)
        .Bind(":add_ow", shells)
        .Bind(":add_dep", deposit)
        .Bind(":lu", d.created_at)
        .Bind(":nt", FormatNotes("+%d unreturned shell(s) on %s (%s)", shells, d.order_no, d.sale_type))
        .Bind(":lid", ledger_id)
        .Exec();
    return ledger_id;
  }
  return InsertLedgerRow({.customer_name = d.customer_name,
                     .customer_phone = d.customer_phone,
                     .estate_address = d.estate_address,
                     .cylinder_id = d.cylinder_id,
                     .cylinder_name = d.cylinder_name,
                     .empties_owed = shells,
                     .deposit_held = deposit,
                     .last_updated = d.created_at,
                     .notes = FormatNotes("%d empty shell(s) owed from %s (%s)", shells, d.order_no,
                                          d.sale_type)});
}

bool TGasWaterDB::CreateDelivery(const TDeliveryRequest& req, TDeliveryResult& out, std::string& error) {
  error.clear();
  out = TDeliveryResult{};

  // Everything that can refuse runs before the first write.
  TOrderDraft sale;
  if (!CheckOrder(*this, req, sale, error)) return false;
  PriceOrder(req, sale);
  if (!AssignRider(*this, req, sale, error)) return false;
  if (sale.unreturned > 0) {
    sale.deposit = RoundMoney(sale.unreturned * sale.item.deposit_value);
    FindLedgerLine(sale.order, sale.ledger);
  }
  if (!CheckCountersAfter(sale, error)) return false;

  // Numbering runs inside the write transaction so that no other writer on
  // the file can take the same number between the check and the insert.
  TDeliveryRecord& d = sale.order;
  TWriteScope tx(*this);
  d.order_no = NextOrderNumber();
  MoveStock(*this, sale);
  if (sale.unreturned > 0) BookEmptiesOwed(d, sale.ledger.id, sale.unreturned, sale.deposit);
  CreditRider(*this, d);
  d.id = InsertDeliveryRow(d);
  JoinOpenTrip(*this, d);
  // An order of its own is a one-line sale under its order number: its tax
  // invoice is queued with it.
  TSaleRecord as_sale;
  as_sale.sale_ref = d.order_no;
  as_sale.created_at = d.created_at;
  QueueEtimsSale(as_sale, {d}, "");
  tx.Commit();
  // The record holds exactly the values just stored, so it is handed back
  // without reading the row again.
  out.delivery = std::move(d);
  out.empties_owed_added = sale.unreturned;
  return true;
}

bool TGasWaterDB::UpdateDeliveryStatus(int32_t delivery_id, std::string_view status,
                                       std::string& error) {
  error.clear();
  TDeliveryRecord order;
  if (!GetDelivery(delivery_id, order)) {
    error = "Delivery order not found.";
    return false;
  }
  if (!CheckOrderNotSettled(*this, order, error)) return false;
  // Only the label changes: stock, ledger and rider money were booked when
  // the order was created.
  TWriteScope tx(*this);
  {
    TStatement st = Prepare("UPDATE deliveries SET status = :st WHERE id = :id;");
    st.Bind(":st", NormalizeStatus(status, order.rider_id)).Bind(":id", delivery_id).Exec();
  }
  tx.Commit();
  return true;
}

}  // namespace tovani
