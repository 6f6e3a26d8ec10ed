// Plain records of the depot: one struct per table row, fields in column order.
// A record that a lookup did not fill is all empty texts and zeros.
#pragma once

#include <cstdint>
#include <string>

namespace tovani {

// One catalogue row: a gas cylinder, water bottle or accessory SKU.
struct TCylinderRecord {
  int32_t id = 0;
  std::string sku;
  std::string brand_name;
  std::string category;
  double refill_price = 0;
  double outright_price = 0;
  double deposit_value = 0;   // refundable deposit per shell kept by a customer
  int32_t full_stock = 0;     // full units at the depot (plain stock for accessories)
  int32_t empty_stock = 0;    // empty shells at the depot
  int32_t customer_held_empties = 0;  // depot shells held by customers
  int32_t active = 0;
};

// One delivery rider with his running counters.
struct TRiderRecord {
  int32_t id = 0;
  std::string full_name;
  std::string phone;
  std::string bike_plate;
  std::string route_zone;
  int32_t deliveries_count = 0;
  double cash_collected = 0;
  double mpesa_collected = 0;
  int32_t active = 0;
};

// One counter sale or delivery order.
struct TDeliveryRecord {
  int32_t id = 0;
  std::string order_no;
  std::string customer_name;
  std::string customer_phone;
  std::string estate_address;
  int32_t cylinder_id = 0;
  std::string cylinder_name;  // copy of the item's brand name when the order was written
  std::string sale_type;
  int32_t qty = 0;
  int32_t empties_returned = 0;
  double unit_price = 0;
  double delivery_fee = 0;
  double total_amount = 0;
  std::string payment_method;
  std::string mpesa_ref;
  int32_t rider_id = 0;
  std::string rider_name;
  std::string status;
  std::string created_at;  // local time "yyyy-mm-dd hh:nn:ss"
};

// One customer's line in the empties ledger for one catalogue item.
struct TEmptiesLedgerRecord {
  int32_t id = 0;
  std::string customer_name;
  std::string customer_phone;
  std::string estate_address;
  int32_t cylinder_id = 0;
  std::string cylinder_name;
  int32_t empties_owed = 0;
  double deposit_held = 0;
  std::string last_updated;
  std::string notes;
};

// One refill batch booked from a supplier.
struct TRefillBatchRecord {
  int32_t id = 0;
  std::string supplier_name;
  int32_t cylinder_id = 0;
  std::string cylinder_name;
  int32_t qty_refilled = 0;
  double unit_cost = 0;
  double total_cost = 0;
  std::string batch_date;  // "yyyy-mm-dd"
  std::string notes;
};

// One sale: the order rows it wrote (consecutive ids, first to last), who
// made it and where. Orders written before sales were recorded, and those
// of POST /api/delivery, have no sale row: each is a one-line sale.
struct TSaleRecord {
  int32_t id = 0;
  std::string sale_ref;         // "SL-2025-001"
  int32_t first_order_id = 0;   // the sale's order rows: first_order_id..last_order_id
  int32_t last_order_id = 0;
  int32_t line_count = 0;
  double total_amount = 0;      // the order rows' totals summed, the fee included
  double delivery_fee = 0;      // once for the sale, carried by the first order row
  std::string workstation;      // the name the selling device keeps
  std::string staff_name;       // who was signed in; empty with Staff Access off
  std::string created_at;       // local time "yyyy-mm-dd hh:nn:ss"
  int32_t shift_id = 0;         // the till's shift it was taken in; 0 for none
  double deposit_booked = 0;    // deposits booked to customers for shells not brought back
  double deposit_paid = 0;      // of those, paid in money with the sale (the payment covers it); else 0
};

// How a sale was paid, as it happened.
struct TSalePaymentRecord {
  int32_t id = 0;
  int32_t sale_id = 0;
  std::string payment_method;   // the vocabulary's label, as on the order rows
  double amount = 0;            // what the payment covers: the sale's total
  double cash_tendered = 0;     // cash: what the customer handed over; else 0
  double change_given = 0;      // cash: tendered less the total; else 0
  std::string mpesa_ref;        // M-Pesa: the confirmation code; empty while it is to follow
  std::string mpesa_status;     // kMpesaEntered, kMpesaConfirmed, kMpesaToFollow, kMpesaSettled; empty for others
  int32_t reused_code = 0;      // 1 when the code was already on another sale and that was confirmed
  std::string reuse_confirmed_by;  // who confirmed that reuse (staff name, else the workstation)
  std::string settled_by;       // who entered a code that was to follow (staff name, else the workstation)
  std::string settled_at;       // when it was entered
};

// One line of an imported M-Pesa statement: a completed payment into the
// till. A receipt code is stored once, whichever file brought it.
struct TMpesaStatementLine {
  int32_t id = 0;
  std::string receipt;          // the receipt code, as the statement gives it in upper case
  std::string completed_at;     // local time "yyyy-mm-dd hh:nn:ss"
  double amount = 0;            // paid in
  std::string details;
  std::string other_party;      // as the statement shows it: the phone may be masked
  std::string imported_by;      // staff name, else "Owner"
  std::string imported_at;
};

// An item of the reconciliation the owner has accounted for with a reason:
// a statement line (receipt) or a sale (sale_ref), never both.
struct TMpesaExplanation {
  int32_t id = 0;
  std::string receipt;
  std::string sale_ref;
  std::string reason;
  std::string explained_by;
  std::string explained_at;
};

// One entry of the staff audit history: sign-ins, refusals, staff changes.
struct TAuditRecord {
  int32_t id = 0;
  std::string ts;     // local stamp, as in the access file
  std::string actor;  // the staff member's display name, or "System"
  std::string event;
};

// One till's shift: opened with a float, closed with a count and a
// numbered Z report that never changes afterwards.
struct TShiftRecord {
  int32_t id = 0;
  std::string workstation;      // the till
  std::string status;           // kShiftOpen or kShiftClosed
  int32_t z_no = 0;             // consecutive per depot from 1; 0 while open
  std::string opened_by;        // staff name, else the workstation
  std::string opened_at;        // local time "yyyy-mm-dd hh:nn:ss"
  double opening_float = 0;     // as counted into the drawer
  double expected_float = 0;    // what the till's last close left in the drawer
  std::string closed_by;
  std::string closed_at;
  std::string supervisor;       // who allowed an over/short beyond the tolerance
  double cash_left = 0;         // cash left in the drawer at the close: the next float
  std::string z_report;         // the Z report's document as answered at the close
};

// Cash put into or taken out of a till's drawer during a shift, or an
// M-Pesa code settled there for a sale of a shift already closed.
struct TShiftCashRecord {
  int32_t id = 0;
  int32_t shift_id = 0;
  std::string direction;        // kCashIn, kCashOut, kLateMpesa, kDepositReleased or kRiderCash
  double amount = 0;
  std::string reason;
  std::string sale_ref;         // kLateMpesa: the sale the code belongs to
  std::string staff_name;       // who did it: staff name, else the workstation
  std::string created_at;
};

// One payment method's line of a closed shift: counted exactly as entered.
struct TShiftCountRecord {
  int32_t id = 0;
  int32_t shift_id = 0;
  std::string payment_method;
  double expected = 0;
  double counted = 0;
  double difference = 0;        // counted less expected: over above 0, short below
};

// One rider's trip: from the load and float handed out to the hand-over,
// after which it is settled and its hand-over document never changes.
struct TTripRecord {
  int32_t id = 0;
  int32_t rider_id = 0;
  std::string rider_name;       // copy of the rider's name at the open
  std::string status;           // kTripOpen or kTripSettled
  std::string opened_by;        // staff name, else the dispatcher's workstation
  std::string opened_at;        // local time "yyyy-mm-dd hh:nn:ss"
  double float_amount = 0;      // change float handed to the rider
  std::string received_by;      // who counted the hand-over
  std::string workstation;      // the till that received the cash
  std::string settled_at;
  std::string handover;         // the hand-over document as answered at the close
};

// A rider order that belongs to a trip. A row of its own: the documents
// that read the order rows by their columns stay as they are.
struct TTripOrderRecord {
  int32_t id = 0;
  int32_t order_id = 0;
  int32_t trip_id = 0;          // 0 while carried to the rider's next trip
  int32_t rider_id = 0;
  int32_t carried_from = 0;     // the settled trip it was still out at; 0 when never carried
};

// One item and quantity loaded on a trip.
struct TTripLoadRecord {
  int32_t id = 0;
  int32_t trip_id = 0;
  int32_t cylinder_id = 0;
  std::string cylinder_name;
  int32_t qty = 0;
};

// One item as it came back at the hand-over.
struct TTripReturnRecord {
  int32_t id = 0;
  int32_t trip_id = 0;
  int32_t cylinder_id = 0;
  std::string cylinder_name;
  int32_t full = 0;
  int32_t empty = 0;
};

// One entry of a rider's ledger: a shortage charged to him, a payment, or
// a write-off with its reason.
struct TRiderLedgerRecord {
  int32_t id = 0;
  int32_t rider_id = 0;
  std::string kind;             // kLedgerDebt, kLedgerPayment or kLedgerWriteOff
  double amount = 0;            // above 0; the kind says which way it counts
  int32_t trip_id = 0;          // the trip a debt came from; 0 otherwise
  std::string reason;
  std::string recorded_by;      // staff name, else the workstation
  std::string workstation;
  std::string created_at;
};

// One order line a correction reversed, in whole or in part. The order
// row stays as it was; this row holds the mirror image it posted, so the
// reversal can be read back and checked against the line.
struct TCorrectionRecord {
  int32_t id = 0;
  int32_t correction_id = 0;    // the correction it belongs to: one per request, numbered from 1
  std::string kind;             // kCorrectionVoid or kCorrectionReturn
  std::string sale_ref;         // the sale of the line (its order number when it has no sale row)
  int32_t order_id = 0;
  std::string order_no;
  int32_t qty = 0;              // units reversed
  double amount = 0;            // value reversed: the units' price, and the fee when a void takes the whole fee line
  int32_t full_back = 0;        // full units back in stock
  int32_t empties_back = 0;     // shells the sale took in, handed back
  int32_t held_back = 0;        // shells no longer held by the customer
  double deposit_back = 0;      // deposit taken off the customer's ledger line
  int32_t ledger_id = 0;        // that line; 0 when none was touched
  int32_t rider_id = 0;         // the rider whose counters were reversed; 0 for none
  int32_t rider_drops = 0;      // drops taken off his count
  double rider_cash = 0;        // cash taken off his collections
  double rider_mpesa = 0;       // M-Pesa taken off his collections
  std::string refund_method;    // kRefundCash, kRefundMpesa, kRefundToFollow or kRefundNone
  std::string refund_ref;       // the M-Pesa reversal code
  std::string reason_code;
  std::string reason_text;
  std::string staff_name;       // who made it: staff name, else the workstation
  std::string supervisor;       // who approved it above the limit; empty below
  std::string workstation;
  int32_t shift_id = 0;         // the till's shift its money moved in; 0 for none
  std::string created_at;       // local time "yyyy-mm-dd hh:nn:ss"
};

// The value of a correction above which a supervisor must approve it.
// A row of its own: the settings document stays as it is.
struct TCorrectionSettings {
  double approval_limit = 0;
};

// Whether tills work in shifts, and the over/short a closer may leave
// without a supervisor. A row of its own: the settings document stays as it is.
struct TShiftSettings {
  int32_t enabled = 0;
  double tolerance = 0;
  int32_t deposits_in_money = 0;  // deposits are paid at the till and paid back from it; else only recorded
};

// The link to KRA's eTIMS: whether sales are sent, the device KRA knows,
// and the tax treatment the owner chose. A row of its own: the settings
// document stays as it is. The communication key KRA gives is not here:
// it is a secret and lives in an owner-only file.
struct TEtimsSettings {
  int32_t enabled = 0;
  std::string tin;                // the depot's taxpayer PIN
  std::string branch_id;          // KRA's branch id, "00" for the head office
  std::string device_serial;
  std::string environment;        // "sandbox" or "production"
  std::string default_tax_type;   // "A".."E" for items without their own; empty until the owner chooses
  std::string fee_tax_type;       // the delivery fee's
  std::string deposit_tax_type;   // a deposit paid with a sale; empty: deposits stay off the invoice
};

// A catalogue item's tax type, as the owner set it.
struct TEtimsItemTax {
  int32_t id = 0;
  int32_t cylinder_id = 0;
  std::string tax_type;
};

// An item code KRA has registered, and with which tax type.
struct TEtimsRegistration {
  int32_t id = 0;
  std::string item_code;
  std::string tax_type;
  std::string registered_at;
};

// One invoice (a sale) or credit note (a return or void) for KRA, queued in
// the sale's own transaction and kept with KRA's answer. Numbers are never
// reused: rows are never deleted.
struct TEtimsInvoiceRecord {
  int32_t id = 0;
  int32_t invoice_no = 0;          // consecutive per depot from 1
  std::string sale_ref;
  std::string receipt_type;        // "S" a sale, "R" a credit note
  int32_t original_invoice_no = 0; // a credit note's invoice
  std::string reason_code;         // a credit note's refund reason, as KRA codes it
  int32_t correction_id = 0;
  std::string buyer_pin;
  std::string request;             // the invoice as sent, less the device's ids
  std::string status;              // kEtimsPending, kEtimsAccepted or kEtimsRefused
  int32_t attempts = 0;
  int32_t next_try_at = 0;         // Unix time of the next attempt
  int32_t queued_at = 0;           // Unix time it was queued
  std::string result_code;         // KRA's resultCd
  std::string message;             // KRA's resultMsg, or why nothing came back
  std::string receipt_no;          // rcptNo
  std::string total_receipt_no;    // totRcptNo
  std::string internal_data;       // intrlData
  std::string signature;           // rcptSign
  std::string sdc_id;
  std::string mrc_no;
  std::string kra_date;            // vsdcRcptPbctDate
  std::string qr_data;             // what the slip's QR code holds: KRA's check address for the receipt
  std::string created_at;          // local time "yyyy-mm-dd hh:nn:ss"
  std::string answered_at;
};

// The depot's single settings row.
struct TDepotSettings {
  std::string depot_name;
  std::string branch_name;
  std::string currency;
  std::string paybill_no;
  std::string till_no;
  std::string tax_pin;
  std::string phone;
  std::string receipt_footer;
  double default_delivery_fee = 0;
  int32_t low_full_alert = 0;
  std::string preset_type;
  std::string brand_color;
  std::string address_line;
  std::string logo_data_uri;  // a data: URI of an image, or empty
};

// The owner's choices for refill reminders and the cylinder register. A row
// of its own: the settings document stays as it is.
struct TRefillCareSettings {
  int32_t reminders_enabled = 0;
  std::string reminder_channel;   // "sms" or "whatsapp"
  std::string reminder_template;  // {name}, {item} and {phone} are filled in
  int32_t reminder_days_ahead = 0;
  std::string reminders_run_on;   // the local date of the last daily run, "" before the first
  std::string licence_no;
  std::string authorised_brands;  // comma-separated as entered; empty: no brand is checked
  int32_t require_marks = 0;      // a refill of a branded item needs its serial and seal
};

// A customer who asked for no more reminders (stopped = 1), or was taken
// off the list again (stopped = 0). One row per phone.
struct TReminderStop {
  int32_t id = 0;
  std::string customer_phone;
  int32_t stopped = 0;
  std::string note;        // "opt out reply", as the clerk noted it
  std::string updated_by;
  std::string updated_at;
};

// What the daily run did for one customer's refill cycle.
struct TReminderLogRecord {
  int32_t id = 0;
  std::string customer_phone;
  std::string customer_name;
  int32_t cylinder_id = 0;
  std::string cylinder_name;
  std::string cycle_of;  // the stamp of the refill the cycle started with
  std::string due_on;    // yyyy-mm-dd
  std::string channel;
  std::string status;    // "sent", "failed" or "skipped"
  std::string reason;    // why it failed or was skipped; "" when sent
  std::string created_at;
};

// A refill line's cylinder as the regulator wants it recorded: its brand,
// serial and seal. The register is the newest mark of each serial.
struct TCylinderMark {
  int32_t id = 0;
  int32_t order_id = 0;
  int32_t cylinder_id = 0;
  std::string brand;
  std::string serial;        // upper case; "" when none was captured
  std::string seal_no;
  std::string swapped_from;  // the customer's brand before this one, when it changed
  std::string customer_name;
  std::string customer_phone;
  std::string created_at;
  std::string retest_due;    // yyyy-mm-dd from the cylinder's stamp; "" until entered
};

// The brand of a catalogue item. A table of its own: the catalogue rows
// that the dashboard lists stay as they are.
struct TItemBrand {
  int32_t id = 0;
  int32_t cylinder_id = 0;
  std::string brand;
};

// The dashboard's key figures.
struct TDepotKpis {
  double sales_revenue = 0;
  double sales_today = 0;
  int32_t full_stock_total = 0;
  int32_t empty_stock_total = 0;
  int32_t empties_out_total = 0;
  int32_t deliveries_today = 0;
  int32_t total_deliveries_count = 0;
  double rider_cash_total = 0;
  double rider_mpesa_total = 0;
  int32_t low_full_count = 0;
  double deposit_held_total = 0;
  double refill_cost_total = 0;
  int32_t active_riders_count = 0;
  int32_t active_skus_count = 0;
};

}  // namespace tovani
