// TGasWaterDB: the depot's data store. It owns the single SQLite connection
// to data/gas_water.sqlite3 and carries every depot business operation.
//
// Not thread-safe: callers serialise all use (the API server holds the depot
// lock around every depot route).
//
// Business operations return true on success; on a refusal they return false
// with a user-facing message in `error` and write nothing. Unexpected SQLite
// failures raise TDbError; a write operation that raises has rolled back
// everything it wrote, so no later commit can publish half an operation.
//
// The operations live in files of their own: catalogue.cc, deliveries.cc,
// sales.cc, shifts.cc, trips.cc, corrections.cc, refills.cc, settings.cc, kpis.cc, demo_data.cc, and the documents'
// listings in listings.cc; this header and
// gas_water_db.cc hold the connection, schema and statement plumbing.
#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "depot/listings.h"
#include "depot/records.h"
#include "depot/requests.h"
#include "depot/row_cursor.h"
#include "depot/statement.h"
#include "depot/tables.h"
#include "base/clock.h"

namespace tovani {

struct TTableCopyReport;

class TGasWaterDB {
 public:
  // OpenDatabase: creates the folder and file when missing, applies the
  // tuning, creates the schema, seeds the settings row and, when asked, the
  // demonstration data. Raises when the file cannot be opened or created.
  TGasWaterDB(const std::string& path, bool seed_demo, TClock clock = SystemClock());
  // CloseDatabase: commits, checkpoints the write-ahead log (TRUNCATE), closes.
  ~TGasWaterDB();

  // A second connection to the same file that only reads: with the
  // write-ahead log it reads a snapshot of what was committed, so reports
  // and dashboards never wait for a sale nor hold one back. It shares this
  // object's count of restores, so it starts its order totals over after a
  // restore. Not thread-safe either; it must be released before this
  // object. Raises when the file cannot be opened.
  std::unique_ptr<TGasWaterDB> OpenReader();
  // A read transaction: everything read until EndRead comes from one
  // snapshot of the file.
  void BeginRead();
  void EndRead();
  // Moves whenever anything this connection can see has changed: any
  // commit by another connection, any row this one changed.
  std::string ChangeStamp();
  TGasWaterDB(const TGasWaterDB&) = delete;
  TGasWaterDB& operator=(const TGasWaterDB&) = delete;

  const std::string& Path() const { return path_; }
  std::time_t Now() const { return clock_(); }

  // --- statement plumbing (gas_water_db.cc) ---
  // A statement for a read or write; prepared once and reused per text.
  // For the operations of depot/ only: other layers read through the
  // listings below and never hold SQL of their own.
  TStatement Prepare(std::string_view sql);
  // Starts the write transaction of an operation when none is open.
  // Both raise TDbMovedError (CommitWork after rolling back) when the file
  // was deleted or replaced since it was opened.
  void BeginWork();
  void CommitWork();
  // Whether the file at Path() is no longer the one this connection has
  // open (deleted, or another file renamed over it).
  bool FileHasMoved();
  // Rolls back an open transaction; harmless when none is open.
  void RollbackWork();
  bool InTransaction() const;
  int32_t LastInsertId();

  // --- catalogue and lookups (catalogue.cc) ---
  bool GetCylinder(int32_t id, TCylinderRecord& out);
  bool GetCylinderBySku(std::string_view sku, TCylinderRecord& out);
  bool GetRider(int32_t id, TRiderRecord& out);
  bool GetDelivery(int32_t id, TDeliveryRecord& out);
  bool GetDeliveryByOrderNo(std::string_view order_no, TDeliveryRecord& out);
  bool GetLedgerEntry(int32_t id, TEmptiesLedgerRecord& out);

  // SaveCylinder: adds or edits a catalogue row; new_id is that row's id.
  // Cleans first: the SKU to 0-9, A-Z, '-' and '_' in upper case without
  // leading or trailing '-'; the brand trimmed; the category normalised.
  // Refuses, in this order, with:
  //   "Cylinder / Water SKU code is required."        nothing left of the SKU
  //   "Brand / Cylinder name is required."            blank brand
  //   "Prices and deposit values cannot be negative." a price or deposit below 0
  //   "Stock counts cannot be negative."              a count below 0
  // Writes the one row: the amounts rounded to cents, the counts as given.
  // An id below 1 whose SKU already names a row edits that row; an id that
  // names no row changes nothing and still succeeds. A SKU that another row
  // holds raises (the UNIQUE constraint).
  // A refusal writes nothing and leaves new_id 0; a raised error rolls back.
  bool SaveCylinder(const TCylinderSave& in, int32_t& new_id, std::string& error);

  // SaveRider: adds (id below 1) or edits a rider; new_id is his id.
  // Refuses with "Rider full name is required." when the name is blank.
  // Writes the trimmed texts and the plate in upper case ("MOTORBIKE" when
  // blank); never the collection counters, which only orders move. An id
  // that names no row changes nothing and still succeeds.
  // A refusal writes nothing and leaves new_id 0; a raised error rolls back.
  bool SaveRider(const TRiderSave& in, int32_t& new_id, std::string& error);

  // --- deliveries and sales (deliveries.cc) ---
  std::string NextOrderNumber();
  // The sequence number the next order's number starts the search from.
  int64_t NextOrderSequence();

  // CreateDelivery: records one sale; `out` gets the row as stored and the
  // shells the order added to the customer's empties ledger.
  // Refuses, in this order, with:
  //   "Order quantity must be at least 1."
  //   "Selected cylinder or water SKU was not found."
  //   "Insufficient FULL stock for <brand>: only <full> full unit(s) on hand."
  //   "Selected delivery rider not found."   a rider id of 1 or more names no rider
  // Neither the item's nor the rider's active flag is consulted. An item of
  // category "Accessory" is sold as "Accessory" whatever the sale type; the
  // shells owed follow EmptiesOwedBy (vocabulary.h).
  // Writes, in this order and in one transaction: the item's full, empty and
  // customer-held counts; when shells are owed, the customer's ledger line
  // for the item (matched by phone, or by name when there is no phone); for
  // a rider, his drop count and, for Cash and M-Pesa, his collections; the
  // numbered order.
  // A refusal writes nothing and leaves `out` cleared; a raised error rolls
  // back everything written.
  bool CreateDelivery(const TDeliveryRequest& req, TDeliveryResult& out, std::string& error);
  // UpdateDeliveryStatus: relabels an order; stock, ledger and rider money
  // stay as the order booked them.
  // Refuses with "Delivery order not found." and, for an order a settled
  // trip accounted for, "Order <no> was settled with trip <id>: its status can no longer change."
  bool UpdateDeliveryStatus(int32_t delivery_id, std::string_view status, std::string& error);

  // --- sales of several lines and their payment (sales.cc) ---
  // CreateSale: records a sale of one or more lines with one customer, one
  // delivery and one payment; `out` gets the sale, its payment and its
  // order rows as stored.
  // Refuses, in this order, with:
  //   "Add at least one item to the sale."            no lines
  //   "A sale can have at most 100 lines."
  //   the customer texts' refusals of CreateDelivery, "Delivery fee is out of range: ..."
  //   "Open a shift at <till> before selling."        shifts on, the till has none (out.shift_required)
  //   "Selected delivery rider not found."
  //   "Line <n>: <CreateDelivery's refusal>"           the first line refused, counted from 1,
  //                                                   with the stock and counters as the earlier lines leave them
  //   "Enter the M-Pesa code, or mark it as to follow."  M-Pesa with neither
  //   "Enter the M-Pesa code or mark it as to follow, not both."
  //   "An M-Pesa code is 10 letters and digits, such as QK12AB34CD."
  //   "Cash tendered is out of range: ..."
  //   "Cash tendered (<money>) is less than the total (<money>)."
  //   "M-Pesa code <code> was already used on order <no> of <yyyy-mm-dd>. ..."
  //                                                   unless confirm_reused_code; `out.reused` names that order
  // Each line becomes an order row as CreateDelivery writes it (stock,
  // ledger, rider), numbered one after the other; the fee is on the first
  // row alone; every row carries the payment method and the code. Then the
  // sale and its payment. All in one transaction.
  // A refusal writes nothing; a raised error rolls back everything written.
  bool CreateSale(const TSaleRequest& req, TSaleResult& out, std::string& error);

  // SettleMpesa: enters the code of a sale whose M-Pesa code was to follow;
  // `out` gets the sale, its payment and its order rows as they now are.
  // Refuses, in this order, with:
  //   "Sale <ref> was not found."
  //   "Sale <ref> has no M-Pesa code to follow."
  //   the code's refusals of CreateSale, the reused-code one included
  // Writes the code on the payment (settled, by whom and when) and on the
  // sale's order rows, in one transaction.
  bool SettleMpesa(const TMpesaSettleRequest& req, TSaleResult& out, std::string& error);

  // The sales whose M-Pesa code is still to follow, oldest first.
  std::vector<TOpenMpesaItem> ListOpenMpesa();

  // Reads a sale by its reference, or the sale an order number belongs to;
  // an order without a sale reads as a one-line sale with its order number
  // as reference and a payment with no tendered amount. False when nothing
  // matches.
  bool GetSale(std::string_view key, TSaleResult& out);

  // --- M-Pesa statements and their reconciliation (mpesa_reconcile.cc) ---
  // ImportMpesaStatement: reads a statement file (ReadMpesaStatement,
  // depot/mpesa_statement.h) and stores its completed incoming payments;
  // a receipt already stored counts as a duplicate and changes nothing.
  // Refuses with the reader's message and `out.error_line`, storing nothing.
  bool ImportMpesaStatement(std::string_view text, std::string_view staff_name, TMpesaImportResult& out,
                            std::string& error);
  // ReconcileMpesa: the M-Pesa sales and statement lines of the days
  // `from_day` to `to_day` ("yyyy-mm-dd"), matched on the code; a code found
  // on the other side outside the days still matches. Sales with the code
  // to follow or a code the statement lacks are offered the unmatched line
  // of the same amount nearest in time within kMpesaSuggestMinutes.
  // Refuses "Give the dates as yyyy-mm-dd, from on or before to." and a
  // period longer than 366 days.
  bool ReconcileMpesa(std::string_view from_day, std::string_view to_day, TMpesaReconciliation& out,
                      std::string& error);
  // Every M-Pesa code of those days once, with where it came from: typed at
  // the sale, confirmed by the gateway, settled later or imported. Refuses
  // as ReconcileMpesa does.
  bool ListMpesaCodes(std::string_view from_day, std::string_view to_day, std::vector<TMpesaItem>& out,
                      std::string& error);
  // ResolveMpesa: "settle" enters the receipt on a sale whose code was to
  // follow (SettleMpesa); "fix_code" replaces a sale's code with the
  // receipt (FixMpesaCode); "explain" puts a statement line (receipt) or a
  // sale (sale_ref) out of the lists with the reason. `out` gets the sale
  // as it now is, when there is one.
  bool ResolveMpesa(const TMpesaResolveRequest& req, TSaleResult& out, std::string& error);
  // FixMpesaCode: replaces the mistyped code of a sale with the receipt, on
  // its payment and order rows, and writes who, when, both codes and the
  // reason into the audit history, all in one transaction (sales.cc).
  // Refuses "Sale <ref> was not found.", "Sale <ref> has no M-Pesa code to
  // fix." (not M-Pesa, or to follow: settle it), "Give the reason for the
  // change.", the code's refusals of CreateSale, the reused one included.
  bool FixMpesaCode(const TMpesaResolveRequest& req, TSaleResult& out, std::string& error);

  // --- the staff audit history (audit_history.cc) ---
  // Every audit entry ever made stays here; the access file shows only the
  // newest hundred. Appends `entries` in their order, in one transaction.
  void AppendAuditEntries(const std::vector<TAuditRecord>& entries);
  // Up to `limit` (1..500) entries with an id below `before` (0: from the
  // newest), newest first.
  std::vector<TAuditRecord> ListAuditEntries(int64_t before, int limit);

  // --- shifts, cash-up and the Z report (shifts.cc) ---
  // With shifts enabled, CreateSale refuses a sale from a named till
  // without an open shift (above). A sale from a till with an open shift
  // belongs to that shift, whether shifts are enabled or not; a sale
  // without a workstation belongs to none.
  // SettleMpesa, for a sale of a shift already closed, books the amount as
  // a late M-Pesa entry in the settling till's open shift, if it has one.
  void GetShiftSettings(TShiftSettings& out);
  // Refuses with "Tolerance cannot be negative." or CheckAmount's refusal.
  bool SaveShiftSettings(const TShiftSettings& in, std::string& error);

  // OpenShift: opens the till's shift with the float counted in; `out` gets
  // the row as stored. The expected float is the cash the till's last close
  // left in the drawer; a different float is kept beside it with who opened.
  // Refuses, in this order, with:
  //   "Name the till (workstation) the shift is for."
  //   "Workstation name is too long ..."
  //   "Opening float is out of range: ..." / "Opening float cannot be negative."
  //   "<till> already has an open shift, opened by <who> at <time>."
  bool OpenShift(const TShiftOpenRequest& req, TShiftRecord& out, std::string& error);

  // ShiftCash: books cash paid into or out of the till's drawer with a reason.
  // Refuses, in this order, with:
  //   the workstation refusals of OpenShift
  //   "Direction must be \"in\" or \"out\"."
  //   "Amount must be greater than zero." / CheckAmount's refusal
  //   "Give a reason for the cash paid in or out."   (and its length)
  //   "<till> has no open shift. Open a shift first."
  //   "Cash out (<money>) is more than the cash expected in the drawer (<money>)."
  bool ShiftCash(const TShiftCashRequest& req, TShiftCashRecord& out, std::string& error);

  // CloseShift: closes the till's open shift with the counts as entered;
  // `out` gets the Z figures. In one transaction: one count row per method
  // counted (expected, counted exactly as entered, the difference), the
  // shift closed with the next Z number of the depot, the cash left in the
  // drawer and the Z report's document (ShiftReportText), never changed again.
  // Refuses, in this order, with:
  //   the workstation refusals of OpenShift
  //   per count in turn: "Unknown payment method in the counts: <name>." (Cash, M-Pesa, Credit,
  //   Bank in any case), CheckAmount's refusal, "Counted amounts cannot be negative.",
  //   "<method> is counted twice."
  //   "Enter the counted amount for Cash and M-Pesa."
  //   CheckAmount's refusal, "Cash left in the drawer must be between 0 and the cash counted."
  //   "<till> has no open shift. Open a shift first."
  //   "Only a manager can close a shift someone else opened."
  //   "The count is over or short by more than the tolerance: a supervisor's PIN is needed."
  //                                                  with `needs_supervisor` set; names no amount
  bool CloseShift(const TShiftCloseRequest& req, TShiftFigures& out, bool& needs_supervisor, std::string& error);

  // The figures of the till's open shift (the X report), or of the shift
  // with that id (a closed one with its stored Z report in shift.z_report).
  // False when there is no such shift.
  bool OpenShiftFigures(std::string_view workstation, TShiftFigures& out);
  bool ShiftFiguresById(int32_t shift_id, TShiftFigures& out);
  // The owner's day: every shift opened on `day` ("yyyy-mm-dd"), oldest
  // first, each with its figures as ShiftFiguresById gives them.
  std::vector<TShiftFigures> ShiftsOfDay(std::string_view day);

  // --- corrections: voids and returns (corrections.cc) ---
  // CreateCorrection: posts the mirror image of what an order line (or every
  // line of a sale) moved: full, empty and customer-held stock, the
  // customer's empties owed and deposit, the rider's counters (a void only)
  // and the money paid back; the order rows stay as they are. In one
  // transaction with an audit entry. A void needs the sale's shift still
  // open (the same day without a shift); a return may come later and books
  // its money in the till's open shift.
  // Refuses, in this order, with:
  //   "Kind must be \"void\" or \"return\"."
  //   "Name the order (order_no) or the sale (sale_ref) to correct." / "... not both."
  //   "Choose a reason: wrong_item, ..."  "Describe the reason for the correction."  (other),
  //   the lengths, "Quantity to correct must be at least 1."
  //   "Order <no> was not found." / "Sale <ref> was not found."
  //   "A part quantity corrects one line: name its order_no."   a sale with a qty
  //   "Quantity to correct must be between 1 and <left>: ..."   more than the line has left
  //   "Order <no> was already corrected in full." / "Sale <ref> was already corrected in full."
  //   "The shift of sale <ref> is closed: record a return instead."  (a void)
  //   "Sale <ref> was made on <day>: record a return instead."        (a void, no shift)
  //   "Open a shift at <till> before ..."   shifts on
  //   refund: "Refund method must be cash, mpesa, to_follow or none.", the reversal code
  //   "Cash to pay back (<money>) is more than the cash expected in the drawer (<money>)."
  //   "A correction of <money> is above the limit of <money>: a supervisor's PIN is needed."
  //                                         with `needs_supervisor`; audited, nothing else written
  bool CreateCorrection(const TCorrectionRequest& req, TCorrectionResult& out, std::string& error);
  // The corrected lines stamped between the days (inclusive; blank: open), oldest first.
  std::vector<TCorrectionRecord> ListCorrections(std::string_view from_day, std::string_view to_day);
  // The corrections of the order rows first_id..last_id, oldest first.
  std::vector<TCorrectionRecord> CorrectionsOfOrders(int32_t first_id, int32_t last_id);
  void GetCorrectionSettings(TCorrectionSettings& out);
  // Refuses with "Approval limit cannot be negative." or CheckAmount's refusal.
  bool SaveCorrectionSettings(const TCorrectionSettings& in, std::string& error);

  // --- rider trips, the hand-over and the rider's ledger (trips.cc) ---
  // A rider order (CreateDelivery, CreateSale) written while its rider has
  // an open trip belongs to that trip, decided in the order's transaction.
  // The depot's stock moves only with orders: a trip is a reconciliation.

  // OpenTrip: sends the rider out with the load and float; `out` gets the
  // trip's figures. The orders still out when the rider's last trip was
  // settled join this one.
  // Refuses, in this order, with:
  //   "Selected delivery rider not found."
  //   CheckAmount's refusal, "Float cannot be negative."
  //   "Enter the load: at least one item and its quantity."
  //   "A load can have at most 100 lines."
  //   per line n from 1: "Load line <n>: quantity must be at least 1.", CheckQuantity's,
  //   "Load line <n>: item not found.", "Load line <n>: <brand> is already in the load."
  //   the workstation's length refusal
  //   "<rider> is already out on trip <id>, opened at <time>. Settle it first."
  bool OpenTrip(const TTripOpenRequest& req, TTripFigures& out, std::string& error);

  // CloseTrip: the hand-over. Works out per item loaded, delivered, came
  // back and missing, and per money kind expected, counted and the
  // difference; with `preview` it stops there and writes nothing. Else, in
  // one transaction: the returned lines, the cash short as a debt in the
  // rider's ledger, the counted cash as rider cash in the till's open shift
  // (when it has one), the orders still out set aside for the rider's next
  // trip, and the trip settled with its hand-over document, never changed again.
  // Refuses, in this order, with:
  //   per returned line n from 1: "Returned line <n>: counts cannot be negative.", CheckQuantity's,
  //   "Returned line <n>: item not found.", "Returned line <n>: <brand> is counted twice."
  //   CheckAmount's refusal, "Counted amounts cannot be negative."
  //   "Name the till (workstation) that receives the cash." (and its length)
  //   "Trip <id> was not found."
  //   "Trip <id> was already settled at <time> by <who>."
  //   "Open a shift at <till> before receiving a rider's cash."   shifts on (`shift_required`)
  bool CloseTrip(const TTripCloseRequest& req, TTripFigures& out, bool& shift_required, std::string& error);

  // The figures of the rider's open trip, or of the trip with that id (a
  // settled one with its stored document in trip.handover alone). False
  // when there is none.
  bool OpenTripFigures(int32_t rider_id, TTripFigures& out);
  bool TripFiguresById(int32_t trip_id, TTripFigures& out);

  // The rider's ledger; false when the id names no rider.
  bool GetRiderLedger(int32_t rider_id, TRiderLedger& out);

  // RecordRiderLedger: a payment of, or a write-off from, what the rider
  // owes; `out` gets the entry and what he owes afterwards. A
  // payment at a till with an open shift is rider cash in that shift.
  // Refuses, in this order, with:
  //   "Selected delivery rider not found."
  //   "Kind must be \"payment\" or \"write_off\"."
  //   "Only staff who may change the settings can write off a rider's debt."   (`not_allowed`)
  //   CheckAmount's refusal, "Amount must be greater than zero."
  //   "Give the reason for the write-off."  (and the reason's length)
  //   the workstation's length refusal
  //   "<rider> owes nothing."
  //   "<rider> owes <money>: enter at most that."
  //   "Open a shift at <till> before receiving a rider's cash."   a payment, shifts on (`shift_required`)
  bool RecordRiderLedger(const TRiderLedgerRequest& req, TRiderLedgerResult& out, std::string& error);

  // --- electronic tax invoices for KRA's eTIMS (etims.cc) ---
  // Every sale, and every correction of a sale already invoiced, queues its
  // invoice or credit note in its own transaction while eTIMS is on; a
  // sender submits the queue in number order outside the depot's requests.
  void GetEtimsSettings(TEtimsSettings& out);
  // Refuses, in this order, with:
  //   "Environment must be \"sandbox\" or \"production\"."
  //   "<what> must be one of A, B, C, D or E."   a tax type (an empty deposit type is allowed)
  //   the texts' length refusals
  //   "Enter the taxpayer PIN, the branch id and the device serial to turn eTIMS on."
  //   "Choose the default tax type of items and of the delivery fee to turn eTIMS on."
  bool SaveEtimsSettings(const TEtimsSettings& in, std::string& error);
  // The item's own tax type, else the owner's default; "" when neither is set.
  std::string ItemTaxType(int32_t cylinder_id);
  // The first invoice still pending, in number order; false when none.
  bool NextEtimsInvoice(TEtimsInvoiceRecord& out);
  // Writes an attempt's outcome: status, KRA's answer, attempts, next try.
  void SaveEtimsOutcome(const TEtimsInvoiceRecord& in);
  // Whether KRA has the item code with that tax type; and that it now has.
  bool EtimsItemRegistered(std::string_view item_code, std::string_view tax_type);
  void SaveEtimsRegistration(std::string_view item_code, std::string_view tax_type);
  // Puts a refused invoice back in the queue, to go at once.
  // Refuses "Invoice <no> was not found." and "Invoice <no> was not refused."
  bool ResendEtimsInvoice(int32_t invoice_no, std::string& error);
  // The counts by status and the `limit` newest invoices.
  TEtimsQueueSummary EtimsQueue(int limit);
  // The invoice of a sale (receipt type "S"); false when it has none.
  bool EtimsInvoiceOfSale(std::string_view sale_ref, TEtimsInvoiceRecord& out);

  // --- refill batches and empties returns (refills.cc) ---
  // AddRefillBatch: books a supplier's batch; `out` gets the batch as
  // stored, the depot's empties it refilled and the item's new full and
  // empty counts.
  // Refuses, in this order, with:
  //   "Refill batch quantity must be greater than zero."
  //   "Unit cost cannot be negative."
  //   "Selected cylinder / water SKU not found."
  // Writes the item's full count up by the quantity and its empty count down
  // by the empties refilled (none for a new purchase or an accessory, else
  // all there are up to the quantity), then the batch row.
  // A refusal writes nothing and leaves `out` cleared; a raised error rolls
  // back everything written.
  bool AddRefillBatch(const TRefillBatchRequest& req, TRefillBatchResult& out,
                      std::string& error);

  // ReturnEmpties: books shells a customer brings back against his ledger
  // line; `out` gets the line as read back afterwards and the item's new
  // empty and customer-held counts. Succeeds when that read finds the line.
  // Refuses, in this order, with:
  //   "Customer empties ledger record not found."
  //   "This customer already has 0 empties owed."
  //   "Returned empty quantity must be at least 1."
  //   "Cannot return <qty> empties when only <owed> owed."
  //   "Associated cylinder SKU not found."   the line's item has gone
  // Writes the line (owed count, deposit reduced in proportion and 0 when
  // all is returned, stamp, notes), then the item's empty count up and its
  // customer-held count down, never below 0.
  // A refusal writes nothing and leaves `out` cleared; a raised error rolls
  // back everything written.
  bool ReturnEmpties(const TEmptiesReturnRequest& req, TEmptiesReturnResult& out,
                     std::string& error);

  // --- settings, presets and key figures (settings.cc, kpis.cc) ---
  void GetSettings(TDepotSettings& out);
  bool SaveSettings(const TDepotSettings& in, std::string& error);
  bool ApplyPreset(std::string_view preset_key, std::string& error);
  // With `count_today` false, deliveries_today and sales_today stay 0: for
  // a caller that counts today's orders in a pass of its own over the table.
  void ComputeKpis(TDepotKpis& out, bool count_today = true);

  // --- listings for the documents (listings.cc) ---
  // The listing's rows in its order, with all columns of its table.
  TRowCursor List(TListing listing);
  // Every order, newest first; a non-empty bound ("yyyy-mm-dd") keeps the
  // orders stamped on or after `from_day`, on or before `to_day`.
  TRowCursor ListOrders(std::string_view from_day, std::string_view to_day);
  // The orders, units and revenue of each of the seven days, oldest first
  // ("yyyy-mm-dd" each), in one pass over the orders.
  std::array<TDayFigures, 7> DailyFlow(const std::array<std::string, 7>& days);
  // The orders stamped at or after `stamp` ("yyyy-mm-dd hh:nn:ss", local)
  // and what they came to: what a restore of a copy taken then would take
  // away (one made in the copy's own second is counted, to warn rather
  // than reassure).
  struct TOrdersAfter {
    int64_t orders = 0;
    double amount = 0;
  };
  TOrdersAfter OrdersAfter(const std::string& stamp);

  // --- backup copies (db_copy.cc) ---
  // Writes a consistent copy of the whole database, through this
  // connection and SQLite's online backup interface, into the new file
  // `target` (a scratch copy, not flushed). Raises TDbError on failure.
  // Must not run inside an operation's transaction.
  void SnapshotDatabase(const std::string& target);
  // Replaces the rows of every table with those of the database file
  // `source` inside one transaction on this connection (CopyTablesFrom,
  // depot/db_copy.h: tables mapped by name, what has no place here set
  // aside and reported in `report`), and brings the schema up to date in
  // the same transaction. On failure the data is exactly as before and
  // false comes back with SQLite's reason; on success what this connection
  // remembered of the old rows (the order totals) is forgotten, here and
  // by the reader opened from this object.
  // The order numbers this depot ever gave are remembered across it: the
  // next order after a restore is numbered past the highest given before,
  // never again one a customer may hold on a slip.
  bool RestoreTablesFrom(const std::string& source, TTableCopyReport& report, std::string& error);
  // Calls `each` once with the orders of this database whose order number
  // the database file `source` lacks, newest first, in the columns of
  // ListOrders: what a restore from `source` takes away. Raises TDbError
  // when `source` cannot be read. Must not run inside a transaction.
  void EachOrderMissingFrom(const std::string& source, const std::function<void(TRowCursor&)>& each);

 private:
  // The tests reach the connection itself: its own settings and writes it
  // has not committed are seen through no other (tests/support/db_access.h).
  friend class TGasWaterDBTestAccess;

  // Runs a parameterless statement text (may hold several statements).
  void ExecSQL(const std::string& sql);
  void EnsureSchema();
  void SeedSettings();     // settings.cc
  void SeedDemoData();     // demo_data.cc
  void CloseConnection();
  // The id, amount owed and deposit held of the customer's empties ledger
  // line for the order's item, matched on the phone when there is one, else
  // on the name; `line` is left as it was when there is none.
  void FindLedgerLine(const TDeliveryRecord& order, TEmptiesLedgerRecord& line);  // deliveries.cc
  // CreateDelivery's ledger step: adds the order's unreturned shells and
  // their deposit to `ledger_id`'s line, or opens a line when it is 0.
  // Returns the line's id.
  int32_t BookEmptiesOwed(const TDeliveryRecord& order, int32_t ledger_id, int32_t shells, double deposit);

  // Queue the invoice of a sale just written, or the credit note of a
  // correction just written, inside the caller's transaction (etims.cc).
  // Nothing while eTIMS is off, nor for a correction of a sale never invoiced.
  void QueueEtimsSale(const TSaleRecord& sale, const std::vector<TDeliveryRecord>& orders, const std::string& buyer_pin);
  void QueueEtimsCreditNote(const std::string& sale_ref, const std::vector<TCorrectionRecord>& lines,
                            double deposit_back, const std::string& reason_code);
  // Writes an item's own tax type inside the caller's transaction.
  void SaveItemTaxType(int32_t cylinder_id, const std::string& tax_type);

  struct TCachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };

  // What the orders add up to, kept from the last look and brought up to
  // date by reading only the orders added since: ids only grow and no
  // operation deletes an order, so a year of orders is not read again for
  // every dashboard or every sale. A restore, which replaces every row,
  // starts the figures over (`restores`, shared with the reader), and so
  // does, on the depot's connection, a commit by any other program on the
  // file, which might have removed orders.
  struct TOrderTotals {
    uint64_t restores = 0;    // restores done when the figures were started
    int64_t last_id = -1;     // highest id counted; -1 before the first look
    int64_t count = 0;
    int64_t cents = 0;        // revenue in whole cents
    bool whole_cents = true;  // every amount counted was a whole number of cents
    int64_t others_version = -1;  // the depot connection's data version: others' commits
  };
  const TOrderTotals& OrderTotals();  // kpis.cc
  int64_t OrderCount();  // deliveries.cc

  // Write one whole row as the record holds it (the id aside) and return
  // the id it was given; for a sale and for the demonstration sample alike.
  int32_t InsertDeliveryRow(const TDeliveryRecord& d);        // deliveries.cc
  int32_t InsertLedgerRow(const TEmptiesLedgerRecord& l);     // deliveries.cc
  int32_t InsertRefillBatchRow(const TRefillBatchRecord& b);  // refills.cc
  // Writes every column of the record but the first (the id key) with a
  // statement written once per table; returns the id given.
  template <typename TRecord>
  int32_t InsertRecord(const TRecord& r) {
    static const std::string sql = InsertRowSql(TTableOf<TRecord>::kTable);
    return InsertRow(TTableOf<TRecord>::kTable, sql, &r);
  }
  int32_t InsertRow(const TTable& table, const std::string& sql, const void* record);  // gas_water_db.cc

  struct TReadOnly {};
  TGasWaterDB(const TGasWaterDB& writer, TReadOnly);

  std::string path_;
  bool read_only_ = false;
  sqlite3* db_ = nullptr;
  TClock clock_;
  TOrderTotals totals_;
  std::shared_ptr<std::atomic<uint64_t>> restores_ = std::make_shared<std::atomic<uint64_t>>(0);
  std::unordered_map<std::string, std::unique_ptr<TCachedStatement>> cache_;
};

// Copies the current row of a `SELECT *` over a table into its record
// (record_readers.cc, driven by depot/tables.h).
void ReadCylinder(TStatement& st, TCylinderRecord& out);
void ReadRider(TStatement& st, TRiderRecord& out);
void ReadDelivery(TStatement& st, TDeliveryRecord& out);
void ReadLedgerEntry(TStatement& st, TEmptiesLedgerRecord& out);
void ReadRefillBatch(TStatement& st, TRefillBatchRecord& out);

// Rolls the operation's transaction back unless Commit() was called, so an
// error raised between the first write and the commit leaves nothing behind.
class TWriteScope {
 public:
  explicit TWriteScope(TGasWaterDB& db) : db_(db) { db_.BeginWork(); }
  ~TWriteScope() {
    if (!done_) db_.RollbackWork();
  }
  void Commit() {
    db_.CommitWork();
    done_ = true;
  }

 private:
  TGasWaterDB& db_;
  bool done_ = false;
};

// Presets and the settings' JSON form (settings.cc).
void GetPresetSettings(std::string_view preset_key, TDepotSettings& inout);

}  // namespace tovani
