// The inputs and outputs of the depot's business operations, one record
// each, so that a caller names every value it passes. Inputs are taken as
// given (untrimmed, unnormalised): the operation cleans them. Defaults are
// those the depot API uses for a member the request leaves out, where a
// fixed value can express it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "depot/records.h"

namespace tovani {

// A sale at the counter or a rider's delivery (CreateDelivery).
struct TDeliveryRequest {
  std::string customer_name = "Walk-In Customer";  // blank: "Walk-In Customer"
  std::string customer_phone = "";                 // may stay empty
  std::string estate_address = "Depot Counter";    // blank: "Depot Counter"
  int32_t cylinder_id = 0;                         // the catalogue row sold
  std::string sale_type = "Refill Exchange";       // free text, normalised
  int32_t qty = 1;
  // Shells brought back; counted only for a refill exchange. The API's
  // default is the quantity (a full exchange), which a fixed value cannot
  // say: its caller sets it.
  int32_t empties_returned = 0;
  double unit_price = 0;                  // 0.001 or less: the catalogue price
  double delivery_fee = 0;                // used only when fee_given
  bool fee_given = false;                 // false: 0 at the counter, the settings' fee for a rider
  std::string payment_method = "M-Pesa";  // free text, normalised
  std::string mpesa_ref = "";             // cleaned to digits and letters
  int32_t rider_id = 0;                   // below 1: a counter sale
  std::string status = "";                // free text; blank: by the rider
};

struct TDeliveryResult {
  TDeliveryRecord delivery = {};   // the row as stored, with its id and number
  int32_t empties_owed_added = 0;  // shells this order added to the customer's ledger
};

// One line of a sale: the item members of an order.
struct TSaleLine {
  int32_t cylinder_id = 0;
  std::string sale_type = "Refill Exchange";  // free text, normalised
  int32_t qty = 1;
  int32_t empties_returned = 0;  // counted only for a refill exchange
  double unit_price = 0;         // 0.001 or less: the catalogue price
  std::string cylinder_serial = "";  // scanned or typed on a refill; cleaned to upper case
  std::string seal_no = "";
};

// A sale of one or more lines with its payment (CreateSale).
struct TSaleRequest {
  // The customer, the delivery (rider, status, the one fee) and the payment
  // method and code, read as for one order; its item members are unused.
  TDeliveryRequest head = {};
  std::vector<TSaleLine> lines = {};
  double cash_tendered = 0;          // cash only; used when tendered_given
  bool tendered_given = false;       // false: the exact amount was handed over
  bool mpesa_to_follow = false;      // M-Pesa paid, the code is entered later
  bool mpesa_confirmed = false;      // the gateway's prompt confirmed the code
  bool confirm_reused_code = false;  // a code already on another sale is meant
  std::string workstation = "";      // the selling device's name, cleaned
  std::string staff_name = "";       // who is signed in; empty with Staff Access off
  std::string buyer_pin = "";        // the buyer's KRA PIN for the tax invoice; empty for none
};

// Where an M-Pesa code was used before: the first order that carries it.
struct TCodeUse {
  std::string order_no = "";
  std::string created_at = "";
};

struct TSaleResult {
  TSaleRecord sale = {};
  TSalePaymentRecord payment = {};
  std::vector<TDeliveryRecord> orders = {};  // the rows as stored, in line order
  std::vector<int32_t> empties_owed_added = {};  // per line
  // Per line, the cylinder recorded for the register (brand, serial, seal);
  // a blank mark for a line with none. Empty for a sale read from before.
  std::vector<TCylinderMark> marks = {};
  std::string licence_no = "";  // the depot's licence as the receipt shows it
  // On a refusal for a code already used (and not confirmed): that use.
  TCodeUse reused = {};
  // On a refusal because shifts are on and the till has no open shift.
  bool shift_required = false;
};

// The code entered for a sale whose M-Pesa code was to follow (SettleMpesa).
struct TMpesaSettleRequest {
  std::string sale_ref = "";
  std::string mpesa_ref = "";
  bool confirm_reused_code = false;
  std::string workstation = "";
  std::string staff_name = "";
};

// A sale paid by M-Pesa whose code is still to follow (ListOpenMpesa).
struct TOpenMpesaItem {
  std::string sale_ref;
  std::vector<std::string> order_nos;
  double total_amount = 0;
  std::string customer_name;
  std::string customer_phone;
  std::string workstation;
  std::string staff_name;
  std::string created_at;
};

// What a statement import came to (ImportMpesaStatement).
struct TMpesaImportResult {
  int32_t imported = 0;    // new completed payments stored
  int32_t duplicates = 0;  // receipts already stored, or twice in the file
  int32_t skipped = 0;     // rows that are not completed incoming payments
  int32_t error_line = 0;  // on a refusal: the file's line at fault (from 1)
};

// One item of the reconciliation: a statement line, a sale paid by M-Pesa,
// or both when they match.
struct TMpesaItem {
  std::string receipt;                     // the statement's code, else the one the sale carries
  double amount = 0;                       // the statement's amount, else the sale's total
  std::string time;                        // the statement's completion time, else the sale's
  std::string source;                      // "sale", "gateway" or "statement": where the code came from
  std::string sale_ref;                    // empty for a payment no sale records
  std::vector<std::string> order_nos = {};
  std::string sale_time;
  double sale_amount = 0;                  // the sale's total: a matched code may disagree with the amount
  std::string sale_code;                   // the code the sale carries; empty while to follow
  std::string payment_status;              // the sale payment's kMpesa... status
  std::string other_party;
  std::string action;                      // suggestions: "settle" or "fix_code"
  std::string reason;                      // explained items
  std::string explained_by;
};

// The three lists of a period, the offers and what was explained
// (ReconcileMpesa).
struct TMpesaReconciliation {
  std::vector<TMpesaItem> matched = {};
  std::vector<TMpesaItem> unrecorded = {};  // on the statement, in no sale
  std::vector<TMpesaItem> missing = {};     // recorded, not on the statement
  std::vector<TMpesaItem> suggested = {};   // amount and time agree: offered, never applied
  std::vector<TMpesaItem> explained = {};
};

// The owner's answer to one item (ResolveMpesa).
struct TMpesaResolveRequest {
  std::string action = "";    // "settle", "fix_code" or "explain"
  std::string sale_ref = "";
  std::string receipt = "";
  std::string reason = "";
  bool confirm_reused_code = false;
  std::string workstation = "";
  std::string staff_name = "";
};

// A till's shift to open (OpenShift).
struct TShiftOpenRequest {
  std::string workstation = "";
  double opening_float = 0;
  std::string staff_name = "";  // who is signed in; empty with Staff Access off
};

// Cash paid into or out of a till's drawer (ShiftCash).
struct TShiftCashRequest {
  std::string workstation = "";
  std::string direction = "";  // "in" or "out"
  double amount = 0;
  std::string reason = "";
  std::string staff_name = "";
};

// One counted amount as the closer entered it.
struct TShiftCount {
  std::string payment_method;  // free text, normalised
  double counted = 0;
};

// The close of a till's shift (CloseShift).
struct TShiftCloseRequest {
  std::string workstation = "";
  std::vector<TShiftCount> counted = {};
  double cash_left = 0;          // used when cash_left_given
  bool cash_left_given = false;  // false: the counted cash stays in the drawer
  std::string staff_name = "";
  // Who allowed an over/short beyond the tolerance (the caller checked the
  // PIN); empty when nobody did.
  std::string supervisor = "";
  // The closer may close a shift someone else opened (a manager).
  bool may_close_others = false;
};

// One payment method's line of a shift's report; counted and difference
// only once the shift is closed and only for the methods counted.
struct TShiftMethodLine {
  std::string payment_method;
  double expected = 0;
  bool counted_given = false;
  double counted = 0;
  double difference = 0;
};

// What a shift adds up to: the one computation behind the X report (open)
// and the Z report (the close).
struct TShiftFigures {
  TShiftRecord shift = {};
  std::vector<TShiftMethodLine> methods = {};  // Cash, M-Pesa, then the others taken, by name
  int32_t sales_count = 0;
  double sales_total = 0;
  int32_t items_sold = 0;
  double cash_sales = 0;      // cash sales' totals: what they left in the drawer
  double change_given = 0;    // handed back from the cash tendered; never taken
  double cash_in = 0;
  double cash_out = 0;
  double mpesa_late = 0;      // codes of earlier shifts' sales settled in this one
  double deposits_taken = 0;     // booked to customers by the shift's sales; not takings
  double deposits_released = 0;  // released by empties brought back at the till
  // Where the depot takes deposits in money: the part of deposits_taken the
  // customers paid into the drawer, and of deposits_released paid back
  // from it; both are in the expected cash, neither in the sales total.
  double deposits_paid = 0;
  double deposits_paid_back = 0;
  double rider_cash = 0;         // handed over by riders at the till: drawer cash
  int32_t mpesa_to_follow_count = 0;  // M-Pesa paid, code still to follow: apart from the expected
  double mpesa_to_follow_total = 0;
  std::vector<std::string> mpesa_to_follow_refs = {};
  // Corrections whose money moved in this shift: apart from the sales above.
  int32_t corrections_count = 0;
  double corrections_total = 0;      // value reversed
  double corrections_cash = 0;       // paid back from the drawer
  double corrections_mpesa = 0;      // reversed on M-Pesa
  double corrections_to_follow = 0;  // owed to customers, paid later
};

// A void or return of a whole sale, or of one line or part of it (CreateCorrection).
struct TCorrectionRequest {
  std::string kind = "";           // "void" or "return"
  std::string order_no = "";       // one line ...
  std::string sale_ref = "";       // ... or the whole sale
  int32_t qty = 0;                 // part of a line; 0: the whole line
  std::string reason_code = "";
  std::string reason_text = "";    // required for "other"
  std::string refund_method = "";  // blank: as the sale was paid
  std::string refund_ref = "";     // the M-Pesa reversal code
  std::string workstation = "";
  std::string staff_name = "";     // who is signed in; empty with Staff Access off
  std::string supervisor = "";     // who approved: the caller when allowed, else the PIN's owner; empty for none
};

struct TCorrectionResult {
  int32_t correction_id = 0;
  double amount = 0;                         // value reversed, all lines
  std::vector<TCorrectionRecord> lines = {}; // as stored
  TSaleResult sale = {};                     // the sale corrected, as it was
  bool needs_supervisor = false;             // refused: above the limit without approval
};

// One item and quantity loaded on a rider's trip (OpenTrip).
struct TTripLoadLine {
  int32_t cylinder_id = 0;
  int32_t qty = 0;
};

// A rider leaving with a load and a change float (OpenTrip).
struct TTripOpenRequest {
  int32_t rider_id = 0;
  std::vector<TTripLoadLine> load = {};
  double float_amount = 0;
  std::string workstation = "";  // the dispatcher's device
  std::string staff_name = "";   // who is signed in; empty with Staff Access off
};

// One item as it came back at the hand-over (CloseTrip).
struct TTripReturnLine {
  int32_t cylinder_id = 0;
  int32_t full = 0;   // full units not delivered
  int32_t empty = 0;  // empty shells collected
};

// The hand-over that settles a trip (CloseTrip).
struct TTripCloseRequest {
  int32_t trip_id = 0;
  std::vector<TTripReturnLine> returned = {};  // an item left out came back with nothing
  double counted_cash = 0;
  double counted_mpesa = 0;
  std::string workstation = "";  // the till receiving the cash
  std::string staff_name = "";
  bool preview = false;          // work the differences out and write nothing
};

// One item's line of a trip's reconciliation.
struct TTripItemLine {
  int32_t cylinder_id = 0;
  std::string cylinder_name;
  int32_t loaded = 0;
  int32_t delivered = 0;         // units of the trip's delivered orders
  int32_t returned_full = 0;
  int32_t empties_expected = 0;  // shells the delivered orders took back from customers
  int32_t returned_empty = 0;
  int32_t missing = 0;           // loaded - delivered - returned full; below 0 when more came back
};

// What a trip adds up to: the one computation behind the rider's open trip
// and the hand-over that settles it.
struct TTripFigures {
  TTripRecord trip = {};
  std::vector<TTripLoadRecord> load = {};
  std::vector<TDeliveryRecord> orders = {};  // the trip's orders in id order
  std::vector<TTripItemLine> items = {};     // by item id
  std::vector<TTripReturnLine> returned = {};
  int32_t delivered_count = 0;
  int32_t failed_count = 0;
  int32_t out_count = 0;         // neither delivered nor failed: carried to the next trip at the hand-over
  double cash_collected = 0;     // the delivered cash orders' totals
  double mpesa_collected = 0;    // the delivered M-Pesa orders' totals
  double other_collected = 0;    // delivered on credit or by bank: nothing to hand over
  std::vector<std::string> mpesa_without_code = {};  // delivered M-Pesa orders with no code stored
  double expected_cash = 0;      // float + cash collected
  double expected_mpesa = 0;
  bool counted_given = false;    // at the hand-over
  double counted_cash = 0;
  double counted_mpesa = 0;
  double cash_difference = 0;    // counted less expected: short below 0
  double mpesa_difference = 0;
  double debt_added = 0;         // the cash short, charged to the rider's ledger
};

// A payment or write-off in a rider's ledger (RecordRiderLedger).
struct TRiderLedgerRequest {
  int32_t rider_id = 0;
  std::string kind = "";         // "payment" or "write_off"
  double amount = 0;
  std::string reason = "";
  bool may_write_off = false;    // the caller holds the settings right
  std::string workstation = "";  // the till a cash payment is made at
  std::string staff_name = "";
};

struct TRiderLedgerResult {
  TRiderLedgerRecord entry = {};  // as stored
  double balance = 0;             // what the rider owes afterwards
  bool shift_required = false;    // refused: shifts are on and the till has no open shift
  bool not_allowed = false;       // refused: a write-off without the settings right
};

// A rider's ledger: what he owes and every entry, oldest first.
struct TRiderLedger {
  TRiderRecord rider = {};
  double balance = 0;
  std::vector<TRiderLedgerRecord> entries = {};
};

// A catalogue row to add or edit (SaveCylinder). The stock counts are set
// as given: this is how stock is counted and corrected by hand.
struct TCylinderSave {
  int32_t id = 0;  // below 1: a new row, or the row already holding the SKU
  std::string sku = "";
  std::string brand_name = "";
  std::string category = "LPG 13kg";  // free text, normalised
  double refill_price = 0;
  double outright_price = 0;
  double deposit_value = 0;
  int32_t full_stock = 0;
  int32_t empty_stock = 0;
  int32_t customer_held_empties = 0;
  bool active = true;
  std::string brand = "";   // the item's brand for the register; written when brand_given
  bool brand_given = false;
  std::string tax_type = "";  // "A".."E"; empty: an item keeps its type, a new one takes the default
};

// A rider to add or edit (SaveRider); the collection counters are not
// part of it, since only orders move them.
struct TRiderSave {
  int32_t id = 0;  // below 1: a new rider
  std::string full_name = "";
  std::string phone = "";
  std::string bike_plate = "";  // blank: "MOTORBIKE"
  std::string route_zone = "";
  bool active = true;
};

// A batch of full units from a supplier (AddRefillBatch).
struct TRefillBatchRequest {
  std::string supplier_name = "Bottling Plant";  // blank: "Supplier Bottling Plant"
  int32_t cylinder_id = 0;
  int32_t qty = 0;
  double unit_cost = 0;
  std::string batch_date = "";  // "yyyy-mm-dd", not checked; blank: today
  std::string notes = "";
  bool new_purchase = false;  // bought in as new units, not refilled from the depot's empties
};

struct TRefillBatchResult {
  TRefillBatchRecord batch = {};  // the row as stored, with its id
  int32_t empties_converted = 0;  // the depot's empties the batch refilled
  int32_t new_full_stock = 0;     // the item's counts after the batch
  int32_t new_empty_stock = 0;
};

// Empty shells a customer brings back against his ledger line (ReturnEmpties).
struct TEmptiesReturnRequest {
  int32_t ledger_id = 0;
  int32_t qty = 1;
  std::string notes = "";  // blank: "Returned <qty> empty shell(s) on <date>"
  std::string workstation = "";  // the till it was brought to: its open shift shows the deposit released
};

struct TEmptiesReturnResult {
  TEmptiesLedgerRecord ledger = {};  // the line as read back after the return
  int32_t new_empty_stock = 0;       // the item's counts after the return
  int32_t new_customer_held = 0;
  double deposit_released = 0;       // the deposit the return released
  bool deposit_paid_back = false;    // the depot takes deposits in money: released is paid back
};

// What GET /api/etims/queue shows the owner.
struct TEtimsQueueSummary {
  int32_t pending = 0;
  int32_t accepted = 0;
  int32_t refused = 0;
  int32_t oldest_pending_at = 0;  // Unix time the oldest pending one was queued; 0 for none
  std::vector<TEtimsInvoiceRecord> items = {};  // the newest first
};

}  // namespace tovani
