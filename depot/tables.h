// The depot's tables, each stated once: per column its name, its type
// and constraints as CREATE TABLE writes them, and the record member it
// fills, in column order. The schema texts, the record readers, the row
// inserts and the listings' column access are all driven from these lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "depot/records.h"
#include "depot/statement.h"

namespace tovani {

// How a column's values are read and written: as text, a whole number or
// a real number (every REAL column holds money).
enum class TColumnKind { kText, kInt, kReal };

// The record member one column maps to; exactly one pointer is set.
struct TFieldRef {
  // FieldOf sets the one pointer that matches the member's type, the same type from which Column
  // derives the column's kind. So kText always pairs with text, kInt with integer and kReal with
  // real, and the kind alone says which pointer to use.
  std::string* text = nullptr;
  // Only int32_t members can be reached this way. A member of any other integer type is rejected
  // by Column's static_assert before a TFieldRef could be built for it.
  int32_t* integer = nullptr;
  double* real = nullptr;
};

// Reaches a column's member in a record of the column's table.
using TFieldOf = TFieldRef (*)(void* record);

// One entry of a table's column list, fixed at compile time. Column<> builds every mapped entry.
// The one-row settings tables write their id key by hand, with no field, record 0 and no member
// key, so nothing in a record receives or supplies it.
struct TColumn {
  // Used verbatim in the CREATE TABLE, ALTER TABLE and INSERT texts, and the record readers find
  // columns by it. It must therefore match the stored file's spelling exactly.
  const char* name;
  const char* definition;  // "TEXT NOT NULL DEFAULT ''": what follows the name in CREATE TABLE
  // Derived from the member's C++ type, never from `definition`. The hand-written key columns
  // state kInt themselves.
  TColumnKind kind;
  TFieldOf field;          // nullptr: no record member (the settings row's fixed key)
  int record;              // RecordId of the record type `field` expects; 0 for no member
  const void* member;      // names the member (kMemberKey), for look-ups at compile time
  // Each added_later column here is NOT NULL with a DEFAULT. SQLite refuses ALTER TABLE ADD COLUMN
  // for a NOT NULL column without a non-null default, so a new added_later column must keep one.
  bool added_later;        // files from before it gain it with ALTER TABLE; a read may find it missing
};

// A number per record type. Numbers rather than addresses: with the
// sanitizers on, GCC does not treat an address compared with null as a
// constant, and these checks run at compile time.
template <typename TRecord>
inline constexpr int kRecordId = 0;
// Each record type gets its own nonzero number. 0 is kept for the primary template and for columns
// with no member, so MapsOnlyItsOwnMembers can tell key columns from mapped ones. A record type
// left out here would get 0 in all of its Columns, and its columns would then pass that check
// unexamined.
template <>
inline constexpr int kRecordId<TDepotSettings> = 1;
template <>
inline constexpr int kRecordId<TCylinderRecord> = 2;
template <>
inline constexpr int kRecordId<TRiderRecord> = 3;
template <>
inline constexpr int kRecordId<TDeliveryRecord> = 4;
template <>
inline constexpr int kRecordId<TEmptiesLedgerRecord> = 5;
template <>
inline constexpr int kRecordId<TRefillBatchRecord> = 6;
template <>
inline constexpr int kRecordId<TSaleRecord> = 7;
template <>
inline constexpr int kRecordId<TSalePaymentRecord> = 8;
// TAuditRecord has a number but appears neither in TTableOf nor in the static_assert below. It
// takes part only through the Column<> entries of kAuditColumns.
template <>
inline constexpr int kRecordId<TAuditRecord> = 9;
template <>
inline constexpr int kRecordId<TShiftRecord> = 10;
template <>
inline constexpr int kRecordId<TShiftCashRecord> = 11;
template <>
inline constexpr int kRecordId<TShiftCountRecord> = 12;
template <>
inline constexpr int kRecordId<TShiftSettings> = 13;
template <>
inline constexpr int kRecordId<TTripRecord> = 14;
template <>
inline constexpr int kRecordId<TTripLoadRecord> = 15;
template <>
inline constexpr int kRecordId<TTripReturnRecord> = 16;
template <>
inline constexpr int kRecordId<TRiderLedgerRecord> = 17;
template <>
inline constexpr int kRecordId<TTripOrderRecord> = 18;
template <>
inline constexpr int kRecordId<TCorrectionRecord> = 19;
template <>
inline constexpr int kRecordId<TCorrectionSettings> = 20;
template <>
inline constexpr int kRecordId<TMpesaStatementLine> = 21;
template <>
inline constexpr int kRecordId<TMpesaExplanation> = 22;
template <>
inline constexpr int kRecordId<TRefillCareSettings> = 23;
template <>
inline constexpr int kRecordId<TReminderStop> = 24;
template <>
inline constexpr int kRecordId<TReminderLogRecord> = 25;
template <>
inline constexpr int kRecordId<TCylinderMark> = 26;
template <>
inline constexpr int kRecordId<TItemBrand> = 27;
// The numbers skip from 27 to 30. Only distinctness matters, because the ids are compared for
// equality and never used as indexes or counted.
template <>
inline constexpr int kRecordId<TEtimsSettings> = 30;
template <>
inline constexpr int kRecordId<TEtimsItemTax> = 31;
template <>
inline constexpr int kRecordId<TEtimsRegistration> = 32;
// A new record type needs an unused number here before Column can tag its members with anything
// other than 0.
template <>
inline constexpr int kRecordId<TEtimsInvoiceRecord> = 33;

// One object per mapped member: its address names the member. Distinct
// objects, unlike functions, never share an address.
template <auto kMember>
inline constexpr char kMemberKey = 0;

// The primary template is declared but not defined. An argument that is not a pointer to member,
// such as a plain pointer, has no traits and fails to compile wherever Column or FieldOf is used
// with it.
template <typename T>
struct TMemberTraits;
// Splits a pointer to member such as &TRiderRecord::phone into its class (Record, here
// TRiderRecord) and the member's type (Value, here std::string). Record selects kRecordId and the
// table; Value selects the kind and the TFieldRef pointer.
template <typename TRecord, typename TValue>
struct TMemberTraits<TValue TRecord::*> {
  using Record = TRecord;
  using Value = TValue;
};

// Each mapped member gets its own instantiation, and TColumn::field stores its address. That
// erases the record type, so the void* passed in must point at a TTraits::Record. The static_cast
// below is only correct then, and MapsOnlyItsOwnMembers checks at compile time that all columns of
// a table expect the same record.
template <auto kMember>
TFieldRef FieldOf(void* record) {
  using TTraits = TMemberTraits<decltype(kMember)>;
  // The reference refers into the caller's record, so the pointer returned stays valid only while
  // that record lives.
  auto& value = static_cast<typename TTraits::Record*>(record)->*kMember;
  // Through Column the final else is reached only for double members, since Column's static_assert
  // has already rejected every type other than std::string, int32_t and double.
  if constexpr (std::is_same_v<typename TTraits::Value, std::string>) return {.text = &value};
  else if constexpr (std::is_same_v<typename TTraits::Value, int32_t>) return {.integer = &value};
  else return {.real = &value};
}

// A column that fills the member kMember of its record.
template <auto kMember>
constexpr TColumn Column(const char* name, const char* definition, bool added_later = false) {
  using TTraits = TMemberTraits<decltype(kMember)>;
  using TValue = typename TTraits::Value;
  // Keeps the member types to exactly the three that TColumnKind and TFieldRef can carry. An
  // int64_t, float or bool member stops the build here with this message rather than deeper inside
  // FieldOf.
  static_assert(std::is_same_v<TValue, std::string> || std::is_same_v<TValue, int32_t> ||
                    std::is_same_v<TValue, double>,
                "a column maps to a text, an int32_t or a double member");
  // The kind follows the member type: std::string gives kText, int32_t gives kInt, double gives
  // kReal. The SQL definition is not consulted, so a TEXT definition over an int32_t member would
  // still get kInt.
  constexpr TColumnKind kind = std::is_same_v<TValue, std::string> ? TColumnKind::kText
                               : std::is_same_v<TValue, int32_t>   ? TColumnKind::kInt
                                                                   : TColumnKind::kReal;
  // &kMemberKey<kMember> is a distinct object per member, and ColumnOf later compares it to find
  // this column's place. The record id comes from kRecordId, so a record type without its own
  // number yields 0 here.
  return {name, definition, kind, &FieldOf<kMember>, kRecordId<typename TTraits::Record>, &kMemberKey<kMember>, added_later};
}

// Pairs the SQL table name with a view of its constexpr column array. The span owns nothing; the
// arrays are inline constexpr and outlive every use.
struct TTable {
  const char* name;
  // Index 0 is the id key in each table below, and InsertRowSql skips index 0 on that basis.
  std::span<const TColumn> columns;  // in column order
};

// --- the tables, in the order they are created ---

inline constexpr TColumn kSettingsColumns[] = {
    {"id", "INTEGER PRIMARY KEY CHECK (id = 1)", TColumnKind::kInt, nullptr, 0, nullptr, false},
    Column<&TDepotSettings::depot_name>("depot_name", "TEXT NOT NULL"),
    Column<&TDepotSettings::branch_name>("branch_name", "TEXT NOT NULL"),
    Column<&TDepotSettings::currency>("currency", "TEXT NOT NULL DEFAULT 'KES'"),
    Column<&TDepotSettings::paybill_no>("paybill_no", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDepotSettings::till_no>("till_no", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDepotSettings::tax_pin>("tax_pin", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDepotSettings::phone>("phone", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDepotSettings::receipt_footer>("receipt_footer", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDepotSettings::default_delivery_fee>("default_delivery_fee", "REAL NOT NULL DEFAULT 100"),
    Column<&TDepotSettings::low_full_alert>("low_full_alert", "INTEGER NOT NULL DEFAULT 10"),
    Column<&TDepotSettings::preset_type>("preset_type", "TEXT NOT NULL DEFAULT 'lpg_depot_ke'"),
    Column<&TDepotSettings::brand_color>("brand_color", "TEXT NOT NULL DEFAULT '#0891b2'"),
    Column<&TDepotSettings::address_line>("address_line", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDepotSettings::logo_data_uri>("logo_data_uri", "TEXT NOT NULL DEFAULT ''", true),
};

// Defaults apply only to inserts that leave a column out. InsertRowSql names every column after
// the key, so each of its placeholders must be bound; an unbound parameter is NULL and fails NOT
// NULL. sku is UNIQUE, so a second cylinder with the same sku fails, and Step raises it as
// TDbError.
inline constexpr TColumn kCylinderColumns[] = {
    Column<&TCylinderRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TCylinderRecord::sku>("sku", "TEXT NOT NULL UNIQUE"),
    Column<&TCylinderRecord::brand_name>("brand_name", "TEXT NOT NULL"),
    Column<&TCylinderRecord::category>("category", "TEXT NOT NULL"),
    Column<&TCylinderRecord::refill_price>("refill_price", "REAL NOT NULL DEFAULT 0"),
    Column<&TCylinderRecord::outright_price>("outright_price", "REAL NOT NULL DEFAULT 0"),
    Column<&TCylinderRecord::deposit_value>("deposit_value", "REAL NOT NULL DEFAULT 0"),
    Column<&TCylinderRecord::full_stock>("full_stock", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCylinderRecord::empty_stock>("empty_stock", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCylinderRecord::customer_held_empties>("customer_held_empties", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCylinderRecord::active>("active", "INTEGER NOT NULL DEFAULT 1"),
};

// active defaults to 1 here as it does for cylinders. An insert that leaves it out stores 1.
inline constexpr TColumn kRiderColumns[] = {
    Column<&TRiderRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TRiderRecord::full_name>("full_name", "TEXT NOT NULL"),
    Column<&TRiderRecord::phone>("phone", "TEXT NOT NULL"),
    Column<&TRiderRecord::bike_plate>("bike_plate", "TEXT NOT NULL"),
    Column<&TRiderRecord::route_zone>("route_zone", "TEXT NOT NULL"),
    Column<&TRiderRecord::deliveries_count>("deliveries_count", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TRiderRecord::cash_collected>("cash_collected", "REAL NOT NULL DEFAULT 0"),
    Column<&TRiderRecord::mpesa_collected>("mpesa_collected", "REAL NOT NULL DEFAULT 0"),
    Column<&TRiderRecord::active>("active", "INTEGER NOT NULL DEFAULT 1"),
};

inline constexpr TColumn kDeliveryColumns[] = {
    Column<&TDeliveryRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TDeliveryRecord::order_no>("order_no", "TEXT NOT NULL UNIQUE"),
    Column<&TDeliveryRecord::customer_name>("customer_name", "TEXT NOT NULL"),
    Column<&TDeliveryRecord::customer_phone>("customer_phone", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDeliveryRecord::estate_address>("estate_address", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDeliveryRecord::cylinder_id>("cylinder_id", "INTEGER NOT NULL REFERENCES cylinders(id)"),
    Column<&TDeliveryRecord::cylinder_name>("cylinder_name", "TEXT NOT NULL"),
    Column<&TDeliveryRecord::sale_type>("sale_type", "TEXT NOT NULL"),
    Column<&TDeliveryRecord::qty>("qty", "INTEGER NOT NULL DEFAULT 1"),
    Column<&TDeliveryRecord::empties_returned>("empties_returned", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TDeliveryRecord::unit_price>("unit_price", "REAL NOT NULL DEFAULT 0"),
    Column<&TDeliveryRecord::delivery_fee>("delivery_fee", "REAL NOT NULL DEFAULT 0"),
    Column<&TDeliveryRecord::total_amount>("total_amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TDeliveryRecord::payment_method>("payment_method", "TEXT NOT NULL"),
    Column<&TDeliveryRecord::mpesa_ref>("mpesa_ref", "TEXT NOT NULL DEFAULT ''"),
    Column<&TDeliveryRecord::rider_id>("rider_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TDeliveryRecord::rider_name>("rider_name", "TEXT NOT NULL DEFAULT 'Counter Pickup'"),
    Column<&TDeliveryRecord::status>("status", "TEXT NOT NULL DEFAULT 'Delivered'"),
    Column<&TDeliveryRecord::created_at>("created_at", "TEXT NOT NULL"),
};

// No UNIQUE constraint joins a customer to a cylinder, so several ledger rows may exist for the
// same customer and cylinder_id.
inline constexpr TColumn kLedgerColumns[] = {
    Column<&TEmptiesLedgerRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TEmptiesLedgerRecord::customer_name>("customer_name", "TEXT NOT NULL"),
    Column<&TEmptiesLedgerRecord::customer_phone>("customer_phone", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEmptiesLedgerRecord::estate_address>("estate_address", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEmptiesLedgerRecord::cylinder_id>("cylinder_id", "INTEGER NOT NULL REFERENCES cylinders(id)"),
    Column<&TEmptiesLedgerRecord::cylinder_name>("cylinder_name", "TEXT NOT NULL"),
    Column<&TEmptiesLedgerRecord::empties_owed>("empties_owed", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TEmptiesLedgerRecord::deposit_held>("deposit_held", "REAL NOT NULL DEFAULT 0"),
    Column<&TEmptiesLedgerRecord::last_updated>("last_updated", "TEXT NOT NULL"),
    Column<&TEmptiesLedgerRecord::notes>("notes", "TEXT NOT NULL DEFAULT ''"),
};

// total_cost is stored next to qty_refilled and unit_cost; the schema does not compute it from
// them.
inline constexpr TColumn kRefillBatchColumns[] = {
    Column<&TRefillBatchRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TRefillBatchRecord::supplier_name>("supplier_name", "TEXT NOT NULL"),
    Column<&TRefillBatchRecord::cylinder_id>("cylinder_id", "INTEGER NOT NULL REFERENCES cylinders(id)"),
    Column<&TRefillBatchRecord::cylinder_name>("cylinder_name", "TEXT NOT NULL"),
    Column<&TRefillBatchRecord::qty_refilled>("qty_refilled", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TRefillBatchRecord::unit_cost>("unit_cost", "REAL NOT NULL DEFAULT 0"),
    Column<&TRefillBatchRecord::total_cost>("total_cost", "REAL NOT NULL DEFAULT 0"),
    Column<&TRefillBatchRecord::batch_date>("batch_date", "TEXT NOT NULL"),
    Column<&TRefillBatchRecord::notes>("notes", "TEXT NOT NULL DEFAULT ''"),
};

// Tables of their own, so that the documents that read the order rows by
// their columns stay as they are.
inline constexpr TColumn kSaleColumns[] = {
    Column<&TSaleRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TSaleRecord::sale_ref>("sale_ref", "TEXT NOT NULL UNIQUE"),
    Column<&TSaleRecord::first_order_id>("first_order_id", "INTEGER NOT NULL UNIQUE REFERENCES deliveries(id)"),
    Column<&TSaleRecord::last_order_id>("last_order_id", "INTEGER NOT NULL REFERENCES deliveries(id)"),
    Column<&TSaleRecord::line_count>("line_count", "INTEGER NOT NULL DEFAULT 1"),
    Column<&TSaleRecord::total_amount>("total_amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TSaleRecord::delivery_fee>("delivery_fee", "REAL NOT NULL DEFAULT 0"),
    Column<&TSaleRecord::workstation>("workstation", "TEXT NOT NULL DEFAULT ''"),
    Column<&TSaleRecord::staff_name>("staff_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TSaleRecord::created_at>("created_at", "TEXT NOT NULL"),
    Column<&TSaleRecord::shift_id>("shift_id", "INTEGER NOT NULL DEFAULT 0", true),
    Column<&TSaleRecord::deposit_booked>("deposit_booked", "REAL NOT NULL DEFAULT 0", true),
    Column<&TSaleRecord::deposit_paid>("deposit_paid", "REAL NOT NULL DEFAULT 0", true),
};

// sale_id is not UNIQUE, so one sale may have several payment rows. In sales, first_order_id is
// UNIQUE, so one deliveries row starts at most one sale.
inline constexpr TColumn kSalePaymentColumns[] = {
    Column<&TSalePaymentRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TSalePaymentRecord::sale_id>("sale_id", "INTEGER NOT NULL REFERENCES sales(id)"),
    Column<&TSalePaymentRecord::payment_method>("payment_method", "TEXT NOT NULL"),
    Column<&TSalePaymentRecord::amount>("amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TSalePaymentRecord::cash_tendered>("cash_tendered", "REAL NOT NULL DEFAULT 0"),
    Column<&TSalePaymentRecord::change_given>("change_given", "REAL NOT NULL DEFAULT 0"),
    Column<&TSalePaymentRecord::mpesa_ref>("mpesa_ref", "TEXT NOT NULL DEFAULT ''"),
    Column<&TSalePaymentRecord::mpesa_status>("mpesa_status", "TEXT NOT NULL DEFAULT ''"),
    Column<&TSalePaymentRecord::reused_code>("reused_code", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TSalePaymentRecord::reuse_confirmed_by>("reuse_confirmed_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TSalePaymentRecord::settled_by>("settled_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TSalePaymentRecord::settled_at>("settled_at", "TEXT NOT NULL DEFAULT ''"),
};

// ts has no default, so any insert that names it must give it a value. actor and event fall back
// to empty text only when an insert leaves them out.
inline constexpr TColumn kAuditColumns[] = {
    Column<&TAuditRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TAuditRecord::ts>("ts", "TEXT NOT NULL"),
    Column<&TAuditRecord::actor>("actor", "TEXT NOT NULL DEFAULT ''"),
    Column<&TAuditRecord::event>("event", "TEXT NOT NULL DEFAULT ''"),
};

// workstation and opened_at are the only columns without defaults. status starts as 'open' and
// closed_at as empty text when an insert leaves them out.
inline constexpr TColumn kShiftColumns[] = {
    Column<&TShiftRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TShiftRecord::workstation>("workstation", "TEXT NOT NULL"),
    Column<&TShiftRecord::status>("status", "TEXT NOT NULL DEFAULT 'open'"),
    Column<&TShiftRecord::z_no>("z_no", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TShiftRecord::opened_by>("opened_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TShiftRecord::opened_at>("opened_at", "TEXT NOT NULL"),
    Column<&TShiftRecord::opening_float>("opening_float", "REAL NOT NULL DEFAULT 0"),
    Column<&TShiftRecord::expected_float>("expected_float", "REAL NOT NULL DEFAULT 0"),
    Column<&TShiftRecord::closed_by>("closed_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TShiftRecord::closed_at>("closed_at", "TEXT NOT NULL DEFAULT ''"),
    Column<&TShiftRecord::supervisor>("supervisor", "TEXT NOT NULL DEFAULT ''"),
    Column<&TShiftRecord::cash_left>("cash_left", "REAL NOT NULL DEFAULT 0"),
    Column<&TShiftRecord::z_report>("z_report", "TEXT NOT NULL DEFAULT ''"),
};

// direction is free text with no CHECK, so SQLite accepts any value for it.
inline constexpr TColumn kShiftCashColumns[] = {
    Column<&TShiftCashRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TShiftCashRecord::shift_id>("shift_id", "INTEGER NOT NULL REFERENCES shifts(id)"),
    Column<&TShiftCashRecord::direction>("direction", "TEXT NOT NULL"),
    Column<&TShiftCashRecord::amount>("amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TShiftCashRecord::reason>("reason", "TEXT NOT NULL DEFAULT ''"),
    Column<&TShiftCashRecord::sale_ref>("sale_ref", "TEXT NOT NULL DEFAULT ''"),
    Column<&TShiftCashRecord::staff_name>("staff_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TShiftCashRecord::created_at>("created_at", "TEXT NOT NULL"),
};

// difference is stored beside expected and counted; SQLite does not compute it.
inline constexpr TColumn kShiftCountColumns[] = {
    Column<&TShiftCountRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TShiftCountRecord::shift_id>("shift_id", "INTEGER NOT NULL REFERENCES shifts(id)"),
    Column<&TShiftCountRecord::payment_method>("payment_method", "TEXT NOT NULL"),
    Column<&TShiftCountRecord::expected>("expected", "REAL NOT NULL DEFAULT 0"),
    Column<&TShiftCountRecord::counted>("counted", "REAL NOT NULL DEFAULT 0"),
    Column<&TShiftCountRecord::difference>("difference", "REAL NOT NULL DEFAULT 0"),
};

// Like settings, correction_settings, refill_care_settings and etims_settings, this is a one-row
// table. CHECK (id = 1) rejects any other key, and the key column has no record member.
inline constexpr TColumn kShiftSettingsColumns[] = {
    {"id", "INTEGER PRIMARY KEY CHECK (id = 1)", TColumnKind::kInt, nullptr, 0, nullptr, false},
    Column<&TShiftSettings::enabled>("enabled", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TShiftSettings::tolerance>("tolerance", "REAL NOT NULL DEFAULT 0"),
    Column<&TShiftSettings::deposits_in_money>("deposits_in_money", "INTEGER NOT NULL DEFAULT 0", true),
};

// Unlike deliveries, a trip's rider_id references riders(id) and has no default, so with foreign
// keys enforced every trip names an existing rider.
inline constexpr TColumn kTripColumns[] = {
    Column<&TTripRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TTripRecord::rider_id>("rider_id", "INTEGER NOT NULL REFERENCES riders(id)"),
    Column<&TTripRecord::rider_name>("rider_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TTripRecord::status>("status", "TEXT NOT NULL DEFAULT 'open'"),
    Column<&TTripRecord::opened_by>("opened_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TTripRecord::opened_at>("opened_at", "TEXT NOT NULL"),
    Column<&TTripRecord::float_amount>("float_amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TTripRecord::received_by>("received_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TTripRecord::workstation>("workstation", "TEXT NOT NULL DEFAULT ''"),
    Column<&TTripRecord::settled_at>("settled_at", "TEXT NOT NULL DEFAULT ''"),
    Column<&TTripRecord::handover>("handover", "TEXT NOT NULL DEFAULT ''"),
};

// order_id is UNIQUE, so an order appears in at most one trip_orders row. trip_id and rider_id
// have no REFERENCES and default to 0.
inline constexpr TColumn kTripOrderColumns[] = {
    Column<&TTripOrderRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TTripOrderRecord::order_id>("order_id", "INTEGER NOT NULL UNIQUE REFERENCES deliveries(id)"),
    Column<&TTripOrderRecord::trip_id>("trip_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TTripOrderRecord::rider_id>("rider_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TTripOrderRecord::carried_from>("carried_from", "INTEGER NOT NULL DEFAULT 0"),
};

// Nothing makes trip_id and cylinder_id unique together, so one trip may hold several load rows
// for the same cylinder.
inline constexpr TColumn kTripLoadColumns[] = {
    Column<&TTripLoadRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TTripLoadRecord::trip_id>("trip_id", "INTEGER NOT NULL REFERENCES trips(id)"),
    Column<&TTripLoadRecord::cylinder_id>("cylinder_id", "INTEGER NOT NULL REFERENCES cylinders(id)"),
    Column<&TTripLoadRecord::cylinder_name>("cylinder_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TTripLoadRecord::qty>("qty", "INTEGER NOT NULL DEFAULT 0"),
};

// full and empty are separate counts for one cylinder on one trip. As with trip_loads, no
// constraint prevents several rows for the same pair.
inline constexpr TColumn kTripReturnColumns[] = {
    Column<&TTripReturnRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TTripReturnRecord::trip_id>("trip_id", "INTEGER NOT NULL REFERENCES trips(id)"),
    Column<&TTripReturnRecord::cylinder_id>("cylinder_id", "INTEGER NOT NULL REFERENCES cylinders(id)"),
    Column<&TTripReturnRecord::cylinder_name>("cylinder_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TTripReturnRecord::full>("full", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TTripReturnRecord::empty>("empty", "INTEGER NOT NULL DEFAULT 0"),
};

// trip_id defaults to 0 with no REFERENCES, so a ledger row need not point at a trip. kind is free
// text.
inline constexpr TColumn kRiderLedgerColumns[] = {
    Column<&TRiderLedgerRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TRiderLedgerRecord::rider_id>("rider_id", "INTEGER NOT NULL REFERENCES riders(id)"),
    Column<&TRiderLedgerRecord::kind>("kind", "TEXT NOT NULL"),
    Column<&TRiderLedgerRecord::amount>("amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TRiderLedgerRecord::trip_id>("trip_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TRiderLedgerRecord::reason>("reason", "TEXT NOT NULL DEFAULT ''"),
    Column<&TRiderLedgerRecord::recorded_by>("recorded_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TRiderLedgerRecord::workstation>("workstation", "TEXT NOT NULL DEFAULT ''"),
    Column<&TRiderLedgerRecord::created_at>("created_at", "TEXT NOT NULL"),
};

// One row per order line corrected; the order rows are never changed.
inline constexpr TColumn kCorrectionColumns[] = {
    Column<&TCorrectionRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TCorrectionRecord::correction_id>("correction_id", "INTEGER NOT NULL"),
    Column<&TCorrectionRecord::kind>("kind", "TEXT NOT NULL"),
    Column<&TCorrectionRecord::sale_ref>("sale_ref", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCorrectionRecord::order_id>("order_id", "INTEGER NOT NULL REFERENCES deliveries(id)"),
    Column<&TCorrectionRecord::order_no>("order_no", "TEXT NOT NULL"),
    Column<&TCorrectionRecord::qty>("qty", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::amount>("amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::full_back>("full_back", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::empties_back>("empties_back", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::held_back>("held_back", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::deposit_back>("deposit_back", "REAL NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::ledger_id>("ledger_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::rider_id>("rider_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::rider_drops>("rider_drops", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::rider_cash>("rider_cash", "REAL NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::rider_mpesa>("rider_mpesa", "REAL NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::refund_method>("refund_method", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCorrectionRecord::refund_ref>("refund_ref", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCorrectionRecord::reason_code>("reason_code", "TEXT NOT NULL"),
    Column<&TCorrectionRecord::reason_text>("reason_text", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCorrectionRecord::staff_name>("staff_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCorrectionRecord::supervisor>("supervisor", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCorrectionRecord::workstation>("workstation", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCorrectionRecord::shift_id>("shift_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TCorrectionRecord::created_at>("created_at", "TEXT NOT NULL"),
};

// approval_limit defaults to 0 when the row is inserted without it.
inline constexpr TColumn kCorrectionSettingsColumns[] = {
    {"id", "INTEGER PRIMARY KEY CHECK (id = 1)", TColumnKind::kInt, nullptr, 0, nullptr, false},
    Column<&TCorrectionSettings::approval_limit>("approval_limit", "REAL NOT NULL DEFAULT 0"),
};

// receipt is UNIQUE, so inserting a line whose receipt is already stored fails with a constraint
// error, which Step raises, instead of storing a duplicate.
inline constexpr TColumn kMpesaStatementColumns[] = {
    Column<&TMpesaStatementLine::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TMpesaStatementLine::receipt>("receipt", "TEXT NOT NULL UNIQUE"),
    Column<&TMpesaStatementLine::completed_at>("completed_at", "TEXT NOT NULL"),
    Column<&TMpesaStatementLine::amount>("amount", "REAL NOT NULL DEFAULT 0"),
    Column<&TMpesaStatementLine::details>("details", "TEXT NOT NULL DEFAULT ''"),
    Column<&TMpesaStatementLine::other_party>("other_party", "TEXT NOT NULL DEFAULT ''"),
    Column<&TMpesaStatementLine::imported_by>("imported_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TMpesaStatementLine::imported_at>("imported_at", "TEXT NOT NULL"),
};

// receipt here is neither UNIQUE nor required, so a row may carry only a sale_ref, and several
// rows may share one receipt.
inline constexpr TColumn kMpesaExplanationColumns[] = {
    Column<&TMpesaExplanation::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TMpesaExplanation::receipt>("receipt", "TEXT NOT NULL DEFAULT ''"),
    Column<&TMpesaExplanation::sale_ref>("sale_ref", "TEXT NOT NULL DEFAULT ''"),
    Column<&TMpesaExplanation::reason>("reason", "TEXT NOT NULL"),
    Column<&TMpesaExplanation::explained_by>("explained_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TMpesaExplanation::explained_at>("explained_at", "TEXT NOT NULL"),
};

// reminder_days_ahead defaults to 2 and reminder_channel to 'sms'. authorised_brands is a single
// TEXT column, not a table of its own.
inline constexpr TColumn kRefillCareSettingsColumns[] = {
    {"id", "INTEGER PRIMARY KEY CHECK (id = 1)", TColumnKind::kInt, nullptr, 0, nullptr, false},
    Column<&TRefillCareSettings::reminders_enabled>("reminders_enabled", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TRefillCareSettings::reminder_channel>("reminder_channel", "TEXT NOT NULL DEFAULT 'sms'"),
    Column<&TRefillCareSettings::reminder_template>("reminder_template", "TEXT NOT NULL DEFAULT ''"),
    Column<&TRefillCareSettings::reminder_days_ahead>("reminder_days_ahead", "INTEGER NOT NULL DEFAULT 2"),
    Column<&TRefillCareSettings::reminders_run_on>("reminders_run_on", "TEXT NOT NULL DEFAULT ''"),
    Column<&TRefillCareSettings::licence_no>("licence_no", "TEXT NOT NULL DEFAULT ''"),
    Column<&TRefillCareSettings::authorised_brands>("authorised_brands", "TEXT NOT NULL DEFAULT ''"),
    Column<&TRefillCareSettings::require_marks>("require_marks", "INTEGER NOT NULL DEFAULT 0"),
};

// customer_phone is UNIQUE, so each phone has at most one stop row. stopped defaults to 1 when an
// insert leaves it out.
inline constexpr TColumn kReminderStopColumns[] = {
    Column<&TReminderStop::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TReminderStop::customer_phone>("customer_phone", "TEXT NOT NULL UNIQUE"),
    Column<&TReminderStop::stopped>("stopped", "INTEGER NOT NULL DEFAULT 1"),
    Column<&TReminderStop::note>("note", "TEXT NOT NULL DEFAULT ''"),
    Column<&TReminderStop::updated_by>("updated_by", "TEXT NOT NULL DEFAULT ''"),
    Column<&TReminderStop::updated_at>("updated_at", "TEXT NOT NULL"),
};

// cycle_of and status have no default; the other text columns fall back to empty text.
inline constexpr TColumn kReminderLogColumns[] = {
    Column<&TReminderLogRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TReminderLogRecord::customer_phone>("customer_phone", "TEXT NOT NULL"),
    Column<&TReminderLogRecord::customer_name>("customer_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TReminderLogRecord::cylinder_id>("cylinder_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TReminderLogRecord::cylinder_name>("cylinder_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TReminderLogRecord::cycle_of>("cycle_of", "TEXT NOT NULL"),
    Column<&TReminderLogRecord::due_on>("due_on", "TEXT NOT NULL DEFAULT ''"),
    Column<&TReminderLogRecord::channel>("channel", "TEXT NOT NULL DEFAULT ''"),
    Column<&TReminderLogRecord::status>("status", "TEXT NOT NULL"),
    Column<&TReminderLogRecord::reason>("reason", "TEXT NOT NULL DEFAULT ''"),
    Column<&TReminderLogRecord::created_at>("created_at", "TEXT NOT NULL"),
};

// order_id is UNIQUE, allowing at most one mark per deliveries row. retest_due defaults to empty
// text.
inline constexpr TColumn kCylinderMarkColumns[] = {
    Column<&TCylinderMark::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TCylinderMark::order_id>("order_id", "INTEGER NOT NULL UNIQUE REFERENCES deliveries(id)"),
    Column<&TCylinderMark::cylinder_id>("cylinder_id", "INTEGER NOT NULL REFERENCES cylinders(id)"),
    Column<&TCylinderMark::brand>("brand", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCylinderMark::serial>("serial", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCylinderMark::seal_no>("seal_no", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCylinderMark::swapped_from>("swapped_from", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCylinderMark::customer_name>("customer_name", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCylinderMark::customer_phone>("customer_phone", "TEXT NOT NULL DEFAULT ''"),
    Column<&TCylinderMark::created_at>("created_at", "TEXT NOT NULL"),
    Column<&TCylinderMark::retest_due>("retest_due", "TEXT NOT NULL DEFAULT ''"),
};

// cylinder_id is UNIQUE, so each cylinder has at most one brand row.
inline constexpr TColumn kItemBrandColumns[] = {
    Column<&TItemBrand::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TItemBrand::cylinder_id>("cylinder_id", "INTEGER NOT NULL UNIQUE REFERENCES cylinders(id)"),
    Column<&TItemBrand::brand>("brand", "TEXT NOT NULL DEFAULT ''"),
};

// environment defaults to 'sandbox'. The three tax-type columns default to empty text.
inline constexpr TColumn kEtimsSettingsColumns[] = {
    {"id", "INTEGER PRIMARY KEY CHECK (id = 1)", TColumnKind::kInt, nullptr, 0, nullptr, false},
    Column<&TEtimsSettings::enabled>("enabled", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TEtimsSettings::tin>("tin", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsSettings::branch_id>("branch_id", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsSettings::device_serial>("device_serial", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsSettings::environment>("environment", "TEXT NOT NULL DEFAULT 'sandbox'"),
    Column<&TEtimsSettings::default_tax_type>("default_tax_type", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsSettings::fee_tax_type>("fee_tax_type", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsSettings::deposit_tax_type>("deposit_tax_type", "TEXT NOT NULL DEFAULT ''"),
};

// As in item_brands, UNIQUE on cylinder_id allows at most one tax row per cylinder.
inline constexpr TColumn kEtimsItemTaxColumns[] = {
    Column<&TEtimsItemTax::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TEtimsItemTax::cylinder_id>("cylinder_id", "INTEGER NOT NULL UNIQUE REFERENCES cylinders(id)"),
    Column<&TEtimsItemTax::tax_type>("tax_type", "TEXT NOT NULL"),
};

// item_code is UNIQUE, so registering the same code twice fails on the second insert.
inline constexpr TColumn kEtimsRegistrationColumns[] = {
    Column<&TEtimsRegistration::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TEtimsRegistration::item_code>("item_code", "TEXT NOT NULL UNIQUE"),
    Column<&TEtimsRegistration::tax_type>("tax_type", "TEXT NOT NULL"),
    Column<&TEtimsRegistration::registered_at>("registered_at", "TEXT NOT NULL"),
};

// invoice_no is UNIQUE. next_try_at and queued_at are INTEGER columns read into int32_t members,
// unlike the TEXT created_at and answered_at. original_invoice_no and correction_id default to 0.
inline constexpr TColumn kEtimsInvoiceColumns[] = {
    Column<&TEtimsInvoiceRecord::id>("id", "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Column<&TEtimsInvoiceRecord::invoice_no>("invoice_no", "INTEGER NOT NULL UNIQUE"),
    Column<&TEtimsInvoiceRecord::sale_ref>("sale_ref", "TEXT NOT NULL"),
    Column<&TEtimsInvoiceRecord::receipt_type>("receipt_type", "TEXT NOT NULL"),
    Column<&TEtimsInvoiceRecord::original_invoice_no>("original_invoice_no", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TEtimsInvoiceRecord::reason_code>("reason_code", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::correction_id>("correction_id", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TEtimsInvoiceRecord::buyer_pin>("buyer_pin", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::request>("request", "TEXT NOT NULL"),
    Column<&TEtimsInvoiceRecord::status>("status", "TEXT NOT NULL DEFAULT 'pending'"),
    Column<&TEtimsInvoiceRecord::attempts>("attempts", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TEtimsInvoiceRecord::next_try_at>("next_try_at", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TEtimsInvoiceRecord::queued_at>("queued_at", "INTEGER NOT NULL DEFAULT 0"),
    Column<&TEtimsInvoiceRecord::result_code>("result_code", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::message>("message", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::receipt_no>("receipt_no", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::total_receipt_no>("total_receipt_no", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::internal_data>("internal_data", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::signature>("signature", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::sdc_id>("sdc_id", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::mrc_no>("mrc_no", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::kra_date>("kra_date", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::qr_data>("qr_data", "TEXT NOT NULL DEFAULT ''"),
    Column<&TEtimsInvoiceRecord::created_at>("created_at", "TEXT NOT NULL"),
    Column<&TEtimsInvoiceRecord::answered_at>("answered_at", "TEXT NOT NULL DEFAULT ''"),
};

// This string is the SQL table name used by CreateTableSql, AddColumnSql and InsertRowSql. The
// REFERENCES clauses above repeat some of these names by hand, so renaming a table means editing
// those definitions too.
inline constexpr TTable kSettingsTable{"settings", kSettingsColumns};
inline constexpr TTable kCylindersTable{"cylinders", kCylinderColumns};
inline constexpr TTable kRidersTable{"riders", kRiderColumns};
inline constexpr TTable kDeliveriesTable{"deliveries", kDeliveryColumns};
inline constexpr TTable kLedgerTable{"empties_ledger", kLedgerColumns};
inline constexpr TTable kRefillBatchesTable{"refill_batches", kRefillBatchColumns};
inline constexpr TTable kSalesTable{"sales", kSaleColumns};
inline constexpr TTable kSalePaymentsTable{"sale_payments", kSalePaymentColumns};
inline constexpr TTable kAuditTable{"audit_log", kAuditColumns};
inline constexpr TTable kShiftsTable{"shifts", kShiftColumns};
inline constexpr TTable kShiftCashTable{"shift_cash", kShiftCashColumns};
inline constexpr TTable kShiftCountsTable{"shift_counts", kShiftCountColumns};
inline constexpr TTable kShiftSettingsTable{"shift_settings", kShiftSettingsColumns};
inline constexpr TTable kTripsTable{"trips", kTripColumns};
inline constexpr TTable kTripOrdersTable{"trip_orders", kTripOrderColumns};
inline constexpr TTable kTripLoadsTable{"trip_loads", kTripLoadColumns};
inline constexpr TTable kTripReturnsTable{"trip_returns", kTripReturnColumns};
inline constexpr TTable kRiderLedgerTable{"rider_ledger", kRiderLedgerColumns};
inline constexpr TTable kCorrectionsTable{"corrections", kCorrectionColumns};
inline constexpr TTable kCorrectionSettingsTable{"correction_settings", kCorrectionSettingsColumns};
inline constexpr TTable kMpesaStatementTable{"mpesa_statement", kMpesaStatementColumns};
inline constexpr TTable kMpesaExplanationsTable{"mpesa_explanations", kMpesaExplanationColumns};
inline constexpr TTable kRefillCareSettingsTable{"refill_care_settings", kRefillCareSettingsColumns};
inline constexpr TTable kReminderStopsTable{"reminder_stops", kReminderStopColumns};
inline constexpr TTable kReminderLogTable{"reminder_log", kReminderLogColumns};
inline constexpr TTable kCylinderMarksTable{"cylinder_marks", kCylinderMarkColumns};
inline constexpr TTable kItemBrandsTable{"item_brands", kItemBrandColumns};
inline constexpr TTable kEtimsSettingsTable{"etims_settings", kEtimsSettingsColumns};
inline constexpr TTable kEtimsItemTaxTable{"etims_item_tax", kEtimsItemTaxColumns};
inline constexpr TTable kEtimsRegistrationsTable{"etims_registrations", kEtimsRegistrationColumns};
inline constexpr TTable kEtimsInvoicesTable{"etims_invoices", kEtimsInvoiceColumns};

// Holds each of the 31 tables once, in the order of their definitions. Every table named in a
// REFERENCES clause comes earlier in the list than the table that names it.
inline constexpr const TTable* kDepotTableList[] = {&kSettingsTable,      &kCylindersTable, &kRidersTable,
                                                    &kDeliveriesTable,    &kLedgerTable,    &kRefillBatchesTable,
                                                    &kSalesTable,         &kSalePaymentsTable,
                                                    &kAuditTable,         &kShiftsTable,    &kShiftCashTable,
                                                    &kShiftCountsTable,   &kShiftSettingsTable,
                                                    &kTripsTable,         &kTripOrdersTable, &kTripLoadsTable,
                                                    &kTripReturnsTable,   &kRiderLedgerTable,
                                                    &kCorrectionsTable,   &kCorrectionSettingsTable,
                                                    &kMpesaStatementTable, &kMpesaExplanationsTable,
                                                    &kRefillCareSettingsTable, &kReminderStopsTable,
                                                    &kReminderLogTable,   &kCylinderMarksTable, &kItemBrandsTable,
                                                    &kEtimsSettingsTable, &kEtimsItemTaxTable,
                                                    &kEtimsRegistrationsTable, &kEtimsInvoicesTable};

// --- from a record type to its table ---

template <typename TRecord>
struct TTableOf;
// Maps each readable record type to its table. The primary template is only declared, so a type
// without a specialization cannot be used with ReadRecord<TRecord>, ColumnOf or
// MapsOnlyItsOwnMembers.
template <>
struct TTableOf<TDepotSettings> {
  // A reference, not a copy, so kTable.columns is the same span the table list holds.
  static constexpr const TTable& kTable = kSettingsTable;
};
template <>
struct TTableOf<TCylinderRecord> {
  static constexpr const TTable& kTable = kCylindersTable;
};
template <>
struct TTableOf<TRiderRecord> {
  static constexpr const TTable& kTable = kRidersTable;
};
template <>
struct TTableOf<TDeliveryRecord> {
  static constexpr const TTable& kTable = kDeliveriesTable;
};
template <>
struct TTableOf<TEmptiesLedgerRecord> {
  static constexpr const TTable& kTable = kLedgerTable;
};
template <>
struct TTableOf<TRefillBatchRecord> {
  static constexpr const TTable& kTable = kRefillBatchesTable;
};
template <>
struct TTableOf<TSaleRecord> {
  static constexpr const TTable& kTable = kSalesTable;
};
template <>
struct TTableOf<TSalePaymentRecord> {
  static constexpr const TTable& kTable = kSalePaymentsTable;
};
template <>
struct TTableOf<TShiftRecord> {
  static constexpr const TTable& kTable = kShiftsTable;
};
template <>
struct TTableOf<TShiftCashRecord> {
  static constexpr const TTable& kTable = kShiftCashTable;
};
template <>
struct TTableOf<TShiftCountRecord> {
  static constexpr const TTable& kTable = kShiftCountsTable;
};
template <>
struct TTableOf<TShiftSettings> {
  static constexpr const TTable& kTable = kShiftSettingsTable;
};
template <>
struct TTableOf<TTripRecord> {
  static constexpr const TTable& kTable = kTripsTable;
};
template <>
struct TTableOf<TTripOrderRecord> {
  static constexpr const TTable& kTable = kTripOrdersTable;
};
template <>
struct TTableOf<TTripLoadRecord> {
  static constexpr const TTable& kTable = kTripLoadsTable;
};
template <>
struct TTableOf<TTripReturnRecord> {
  static constexpr const TTable& kTable = kTripReturnsTable;
};
template <>
struct TTableOf<TRiderLedgerRecord> {
  static constexpr const TTable& kTable = kRiderLedgerTable;
};
template <>
struct TTableOf<TCorrectionRecord> {
  static constexpr const TTable& kTable = kCorrectionsTable;
};
template <>
struct TTableOf<TCorrectionSettings> {
  static constexpr const TTable& kTable = kCorrectionSettingsTable;
};
template <>
struct TTableOf<TMpesaStatementLine> {
  static constexpr const TTable& kTable = kMpesaStatementTable;
};
template <>
struct TTableOf<TMpesaExplanation> {
  static constexpr const TTable& kTable = kMpesaExplanationsTable;
};
template <>
struct TTableOf<TRefillCareSettings> {
  static constexpr const TTable& kTable = kRefillCareSettingsTable;
};
template <>
struct TTableOf<TReminderStop> {
  static constexpr const TTable& kTable = kReminderStopsTable;
};
template <>
struct TTableOf<TReminderLogRecord> {
  static constexpr const TTable& kTable = kReminderLogTable;
};
template <>
struct TTableOf<TCylinderMark> {
  static constexpr const TTable& kTable = kCylinderMarksTable;
};
template <>
struct TTableOf<TItemBrand> {
  static constexpr const TTable& kTable = kItemBrandsTable;
};
template <>
struct TTableOf<TEtimsSettings> {
  static constexpr const TTable& kTable = kEtimsSettingsTable;
};
template <>
struct TTableOf<TEtimsItemTax> {
  static constexpr const TTable& kTable = kEtimsItemTaxTable;
};
template <>
struct TTableOf<TEtimsRegistration> {
  static constexpr const TTable& kTable = kEtimsRegistrationsTable;
};
// Each specialization must name the table whose columns were built from that record's members. A
// mismatch is caught by the static_assert below, since that assert lists every type specialized
// here.
template <>
struct TTableOf<TEtimsInvoiceRecord> {
  static constexpr const TTable& kTable = kEtimsInvoicesTable;
};

// True when every mapped column of the record's table fills a member of
// that record: what makes the untyped FieldOf calls below safe.
template <typename TRecord>
constexpr bool MapsOnlyItsOwnMembers() {
  // Key columns (record 0) are skipped, and each other column must carry this record's id. For
  // TShiftSettings the id is skipped, and enabled, tolerance and deposits_in_money all carry 13,
  // so the result is true.
  for (const TColumn& c : TTableOf<TRecord>::kTable.columns)
    if (c.record != 0 && c.record != kRecordId<TRecord>) return false;
  return true;
}
// Covers each type with a TTableOf specialization. Any column tagged with another record's id
// stops the build, and that is what the untyped FieldOf pointers rely on.
static_assert(MapsOnlyItsOwnMembers<TDepotSettings>() && MapsOnlyItsOwnMembers<TCylinderRecord>() &&
              MapsOnlyItsOwnMembers<TRiderRecord>() && MapsOnlyItsOwnMembers<TDeliveryRecord>() &&
              MapsOnlyItsOwnMembers<TEmptiesLedgerRecord>() && MapsOnlyItsOwnMembers<TRefillBatchRecord>() &&
              MapsOnlyItsOwnMembers<TSaleRecord>() && MapsOnlyItsOwnMembers<TSalePaymentRecord>() &&
              MapsOnlyItsOwnMembers<TShiftRecord>() && MapsOnlyItsOwnMembers<TShiftCashRecord>() &&
              MapsOnlyItsOwnMembers<TShiftCountRecord>() && MapsOnlyItsOwnMembers<TShiftSettings>() &&
              MapsOnlyItsOwnMembers<TTripRecord>() && MapsOnlyItsOwnMembers<TTripLoadRecord>() &&
              MapsOnlyItsOwnMembers<TTripReturnRecord>() && MapsOnlyItsOwnMembers<TRiderLedgerRecord>() &&
              MapsOnlyItsOwnMembers<TTripOrderRecord>() && MapsOnlyItsOwnMembers<TCorrectionRecord>() &&
              MapsOnlyItsOwnMembers<TCorrectionSettings>() && MapsOnlyItsOwnMembers<TMpesaStatementLine>() &&
              MapsOnlyItsOwnMembers<TMpesaExplanation>() &&
              MapsOnlyItsOwnMembers<TRefillCareSettings>() && MapsOnlyItsOwnMembers<TReminderStop>() &&
              MapsOnlyItsOwnMembers<TReminderLogRecord>() && MapsOnlyItsOwnMembers<TCylinderMark>() &&
              MapsOnlyItsOwnMembers<TItemBrand>() && MapsOnlyItsOwnMembers<TEtimsSettings>() &&
              MapsOnlyItsOwnMembers<TEtimsItemTax>() && MapsOnlyItsOwnMembers<TEtimsRegistration>() &&
              MapsOnlyItsOwnMembers<TEtimsInvoiceRecord>());

// The place of the column that fills kMember in its record's table, or -1.
template <auto kMember>
int ColumnOf() {
  using TRecord = typename TMemberTraits<decltype(kMember)>::Record;
  // The search is over the table of the member's own record. Example:
  // ColumnOf<&TItemBrand::brand>() scans item_brands' three columns and returns 2, while the id
  // key of a one-row table carries a null member and never matches.
  const std::span<const TColumn> columns = TTableOf<TRecord>::kTable.columns;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].member == &kMemberKey<kMember>) return static_cast<int>(i);
  // Reached only when the member's record has a table but no Column<> entry in it names this
  // member.
  return -1;
}
// The same, found once when the program loads. Not a compile-time
// constant: with the sanitizers on, GCC does not compare addresses in
// constant expressions.
template <auto kMember>
inline const int kColumnPlace = ColumnOf<kMember>();

// --- texts built from the tables once ---

// CREATE TABLE IF NOT EXISTS for the table, as stored files carry it.
std::string CreateTableSql(const TTable& table);
// ALTER TABLE ... ADD COLUMN for one of its columns.
std::string AddColumnSql(const TTable& table, const TColumn& column);
// INSERT INTO of every column but the first (the id key), bound by position.
std::string InsertRowSql(const TTable& table);

// --- record readers ---

// Copies the current row of a query that yields the table's columns by
// name (`SELECT *`) into the record; the columns a record has no member
// for are skipped. Raises TDbError when a column is missing, except one
// added later, which is then left as the cleared record has it.
void ReadRecord(TStatement& st, const TTable& table, void* record);

// Takes the table from the record's type, so the table and the record pointer passed to the
// untyped overload always agree.
template <typename TRecord>
void ReadRecord(TStatement& st, TRecord& out) {
  ReadRecord(st, TTableOf<TRecord>::kTable, &out);
}

}  // namespace tovani
