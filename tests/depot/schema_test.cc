// The database file itself: creation, tuning, the tables, restarts, the
// logo-column migration and a clean close.
#include <algorithm>
#include <filesystem>

#include "depot/gas_water_db.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

using DepotSchemaTest = TDepotTest;

// One expected table: its name and its columns in the pipe-joined form ColumnsOf returns, compared
// in cid order, so a renamed, retyped, reordered or re-defaulted column fails the test.
struct TTableShape {
  const char* table;
  std::vector<std::string> columns;  // PRAGMA table_info: name|type|notnull|default|pk
};

// The whole expected schema. Its table names are also compared with sqlite_master, so a table
// added to the database but not here fails the first test. Defaults appear as SQLite keeps the
// DEFAULT text, with string quotes, and a column without one shows as <null>. The id primary keys
// report notnull 0 because INTEGER PRIMARY KEY is not declared NOT NULL. Keep settings first,
// since the migration test reads kShapes[0].
const TTableShape kShapes[] = {
    {"settings",
     {"id|INTEGER|0|<null>|1", "depot_name|TEXT|1|<null>|0", "branch_name|TEXT|1|<null>|0",
      "currency|TEXT|1|'KES'|0", "paybill_no|TEXT|1|''|0", "till_no|TEXT|1|''|0",
      "tax_pin|TEXT|1|''|0", "phone|TEXT|1|''|0", "receipt_footer|TEXT|1|''|0",
      "default_delivery_fee|REAL|1|100|0", "low_full_alert|INTEGER|1|10|0",
      "preset_type|TEXT|1|'lpg_depot_ke'|0", "brand_color|TEXT|1|'#0891b2'|0",
      "address_line|TEXT|1|''|0", "logo_data_uri|TEXT|1|''|0"}},
    {"cylinders",
     {"id|INTEGER|0|<null>|1", "sku|TEXT|1|<null>|0", "brand_name|TEXT|1|<null>|0",
      "category|TEXT|1|<null>|0", "refill_price|REAL|1|0|0", "outright_price|REAL|1|0|0",
      "deposit_value|REAL|1|0|0", "full_stock|INTEGER|1|0|0", "empty_stock|INTEGER|1|0|0",
      "customer_held_empties|INTEGER|1|0|0", "active|INTEGER|1|1|0"}},
    {"riders",
     {"id|INTEGER|0|<null>|1", "full_name|TEXT|1|<null>|0", "phone|TEXT|1|<null>|0",
      "bike_plate|TEXT|1|<null>|0", "route_zone|TEXT|1|<null>|0",
      "deliveries_count|INTEGER|1|0|0", "cash_collected|REAL|1|0|0",
      "mpesa_collected|REAL|1|0|0", "active|INTEGER|1|1|0"}},
    {"deliveries",
     {"id|INTEGER|0|<null>|1", "order_no|TEXT|1|<null>|0", "customer_name|TEXT|1|<null>|0",
      "customer_phone|TEXT|1|''|0", "estate_address|TEXT|1|''|0",
      "cylinder_id|INTEGER|1|<null>|0", "cylinder_name|TEXT|1|<null>|0",
      "sale_type|TEXT|1|<null>|0", "qty|INTEGER|1|1|0", "empties_returned|INTEGER|1|0|0",
      "unit_price|REAL|1|0|0", "delivery_fee|REAL|1|0|0", "total_amount|REAL|1|0|0",
      "payment_method|TEXT|1|<null>|0", "mpesa_ref|TEXT|1|''|0", "rider_id|INTEGER|1|0|0",
      "rider_name|TEXT|1|'Counter Pickup'|0", "status|TEXT|1|'Delivered'|0",
      "created_at|TEXT|1|<null>|0"}},
    {"empties_ledger",
     {"id|INTEGER|0|<null>|1", "customer_name|TEXT|1|<null>|0", "customer_phone|TEXT|1|''|0",
      "estate_address|TEXT|1|''|0", "cylinder_id|INTEGER|1|<null>|0",
      "cylinder_name|TEXT|1|<null>|0", "empties_owed|INTEGER|1|0|0",
      "deposit_held|REAL|1|0|0", "last_updated|TEXT|1|<null>|0", "notes|TEXT|1|''|0"}},
    {"refill_batches",
     {"id|INTEGER|0|<null>|1", "supplier_name|TEXT|1|<null>|0", "cylinder_id|INTEGER|1|<null>|0",
      "cylinder_name|TEXT|1|<null>|0", "qty_refilled|INTEGER|1|0|0", "unit_cost|REAL|1|0|0",
      "total_cost|REAL|1|0|0", "batch_date|TEXT|1|<null>|0", "notes|TEXT|1|''|0"}},
    {"sales",
     {"id|INTEGER|0|<null>|1", "sale_ref|TEXT|1|<null>|0", "first_order_id|INTEGER|1|<null>|0",
      "last_order_id|INTEGER|1|<null>|0", "line_count|INTEGER|1|1|0", "total_amount|REAL|1|0|0",
      "delivery_fee|REAL|1|0|0", "workstation|TEXT|1|''|0", "staff_name|TEXT|1|''|0",
      "created_at|TEXT|1|<null>|0", "shift_id|INTEGER|1|0|0", "deposit_booked|REAL|1|0|0",
      "deposit_paid|REAL|1|0|0"}},
    {"sale_payments",
     {"id|INTEGER|0|<null>|1", "sale_id|INTEGER|1|<null>|0", "payment_method|TEXT|1|<null>|0",
      "amount|REAL|1|0|0", "cash_tendered|REAL|1|0|0", "change_given|REAL|1|0|0", "mpesa_ref|TEXT|1|''|0",
      "mpesa_status|TEXT|1|''|0", "reused_code|INTEGER|1|0|0", "reuse_confirmed_by|TEXT|1|''|0",
      "settled_by|TEXT|1|''|0", "settled_at|TEXT|1|''|0"}},
    {"shifts",
     {"id|INTEGER|0|<null>|1", "workstation|TEXT|1|<null>|0", "status|TEXT|1|'open'|0", "z_no|INTEGER|1|0|0",
      "opened_by|TEXT|1|''|0", "opened_at|TEXT|1|<null>|0", "opening_float|REAL|1|0|0",
      "expected_float|REAL|1|0|0", "closed_by|TEXT|1|''|0", "closed_at|TEXT|1|''|0", "supervisor|TEXT|1|''|0",
      "cash_left|REAL|1|0|0", "z_report|TEXT|1|''|0"}},
    {"shift_cash",
     {"id|INTEGER|0|<null>|1", "shift_id|INTEGER|1|<null>|0", "direction|TEXT|1|<null>|0", "amount|REAL|1|0|0",
      "reason|TEXT|1|''|0", "sale_ref|TEXT|1|''|0", "staff_name|TEXT|1|''|0", "created_at|TEXT|1|<null>|0"}},
    {"shift_counts",
     {"id|INTEGER|0|<null>|1", "shift_id|INTEGER|1|<null>|0", "payment_method|TEXT|1|<null>|0",
      "expected|REAL|1|0|0", "counted|REAL|1|0|0", "difference|REAL|1|0|0"}},
    {"shift_settings",
     {"id|INTEGER|0|<null>|1", "enabled|INTEGER|1|0|0", "tolerance|REAL|1|0|0", "deposits_in_money|INTEGER|1|0|0"}},
    {"audit_log",
     {"id|INTEGER|0|<null>|1", "ts|TEXT|1|<null>|0", "actor|TEXT|1|''|0", "event|TEXT|1|''|0"}},
    {"trips",
     {"id|INTEGER|0|<null>|1", "rider_id|INTEGER|1|<null>|0", "rider_name|TEXT|1|''|0", "status|TEXT|1|'open'|0",
      "opened_by|TEXT|1|''|0", "opened_at|TEXT|1|<null>|0", "float_amount|REAL|1|0|0", "received_by|TEXT|1|''|0",
      "workstation|TEXT|1|''|0", "settled_at|TEXT|1|''|0", "handover|TEXT|1|''|0"}},
    {"trip_orders",
     {"id|INTEGER|0|<null>|1", "order_id|INTEGER|1|<null>|0", "trip_id|INTEGER|1|0|0", "rider_id|INTEGER|1|0|0",
      "carried_from|INTEGER|1|0|0"}},
    {"trip_loads",
     {"id|INTEGER|0|<null>|1", "trip_id|INTEGER|1|<null>|0", "cylinder_id|INTEGER|1|<null>|0",
      "cylinder_name|TEXT|1|''|0", "qty|INTEGER|1|0|0"}},
    {"trip_returns",
     {"id|INTEGER|0|<null>|1", "trip_id|INTEGER|1|<null>|0", "cylinder_id|INTEGER|1|<null>|0",
      "cylinder_name|TEXT|1|''|0", "full|INTEGER|1|0|0", "empty|INTEGER|1|0|0"}},
    {"rider_ledger",
     {"id|INTEGER|0|<null>|1", "rider_id|INTEGER|1|<null>|0", "kind|TEXT|1|<null>|0", "amount|REAL|1|0|0",
      "trip_id|INTEGER|1|0|0", "reason|TEXT|1|''|0", "recorded_by|TEXT|1|''|0", "workstation|TEXT|1|''|0",
      "created_at|TEXT|1|<null>|0"}},
    {"corrections",
     {"id|INTEGER|0|<null>|1", "correction_id|INTEGER|1|<null>|0", "kind|TEXT|1|<null>|0", "sale_ref|TEXT|1|''|0",
      "order_id|INTEGER|1|<null>|0", "order_no|TEXT|1|<null>|0", "qty|INTEGER|1|0|0", "amount|REAL|1|0|0",
      "full_back|INTEGER|1|0|0", "empties_back|INTEGER|1|0|0", "held_back|INTEGER|1|0|0",
      "deposit_back|REAL|1|0|0", "ledger_id|INTEGER|1|0|0", "rider_id|INTEGER|1|0|0",
      "rider_drops|INTEGER|1|0|0", "rider_cash|REAL|1|0|0", "rider_mpesa|REAL|1|0|0",
      "refund_method|TEXT|1|''|0", "refund_ref|TEXT|1|''|0", "reason_code|TEXT|1|<null>|0",
      "reason_text|TEXT|1|''|0", "staff_name|TEXT|1|''|0", "supervisor|TEXT|1|''|0", "workstation|TEXT|1|''|0",
      "shift_id|INTEGER|1|0|0", "created_at|TEXT|1|<null>|0"}},
    {"correction_settings", {"id|INTEGER|0|<null>|1", "approval_limit|REAL|1|0|0"}},
    {"mpesa_statement",
     {"id|INTEGER|0|<null>|1", "receipt|TEXT|1|<null>|0", "completed_at|TEXT|1|<null>|0", "amount|REAL|1|0|0",
      "details|TEXT|1|''|0", "other_party|TEXT|1|''|0", "imported_by|TEXT|1|''|0", "imported_at|TEXT|1|<null>|0"}},
    {"mpesa_explanations",
     {"id|INTEGER|0|<null>|1", "receipt|TEXT|1|''|0", "sale_ref|TEXT|1|''|0", "reason|TEXT|1|<null>|0",
      "explained_by|TEXT|1|''|0", "explained_at|TEXT|1|<null>|0"}},
    {"refill_care_settings",
     {"id|INTEGER|0|<null>|1", "reminders_enabled|INTEGER|1|0|0", "reminder_channel|TEXT|1|'sms'|0",
      "reminder_template|TEXT|1|''|0", "reminder_days_ahead|INTEGER|1|2|0", "reminders_run_on|TEXT|1|''|0",
      "licence_no|TEXT|1|''|0", "authorised_brands|TEXT|1|''|0", "require_marks|INTEGER|1|0|0"}},
    {"reminder_stops",
     {"id|INTEGER|0|<null>|1", "customer_phone|TEXT|1|<null>|0", "stopped|INTEGER|1|1|0", "note|TEXT|1|''|0",
      "updated_by|TEXT|1|''|0", "updated_at|TEXT|1|<null>|0"}},
    {"reminder_log",
     {"id|INTEGER|0|<null>|1", "customer_phone|TEXT|1|<null>|0", "customer_name|TEXT|1|''|0",
      "cylinder_id|INTEGER|1|0|0", "cylinder_name|TEXT|1|''|0", "cycle_of|TEXT|1|<null>|0", "due_on|TEXT|1|''|0",
      "channel|TEXT|1|''|0", "status|TEXT|1|<null>|0", "reason|TEXT|1|''|0", "created_at|TEXT|1|<null>|0"}},
    {"cylinder_marks",
     {"id|INTEGER|0|<null>|1", "order_id|INTEGER|1|<null>|0", "cylinder_id|INTEGER|1|<null>|0", "brand|TEXT|1|''|0",
      "serial|TEXT|1|''|0", "seal_no|TEXT|1|''|0", "swapped_from|TEXT|1|''|0", "customer_name|TEXT|1|''|0",
      "customer_phone|TEXT|1|''|0", "created_at|TEXT|1|<null>|0", "retest_due|TEXT|1|''|0"}},
    {"item_brands", {"id|INTEGER|0|<null>|1", "cylinder_id|INTEGER|1|<null>|0", "brand|TEXT|1|''|0"}},
    {"etims_settings",
     {"id|INTEGER|0|<null>|1", "enabled|INTEGER|1|0|0", "tin|TEXT|1|''|0", "branch_id|TEXT|1|''|0",
      "device_serial|TEXT|1|''|0", "environment|TEXT|1|'sandbox'|0", "default_tax_type|TEXT|1|''|0",
      "fee_tax_type|TEXT|1|''|0", "deposit_tax_type|TEXT|1|''|0"}},
    {"etims_item_tax", {"id|INTEGER|0|<null>|1", "cylinder_id|INTEGER|1|<null>|0", "tax_type|TEXT|1|<null>|0"}},
    {"etims_registrations",
     {"id|INTEGER|0|<null>|1", "item_code|TEXT|1|<null>|0", "tax_type|TEXT|1|<null>|0",
      "registered_at|TEXT|1|<null>|0"}},
    {"etims_invoices",
     {"id|INTEGER|0|<null>|1", "invoice_no|INTEGER|1|<null>|0", "sale_ref|TEXT|1|<null>|0",
      "receipt_type|TEXT|1|<null>|0", "original_invoice_no|INTEGER|1|0|0", "reason_code|TEXT|1|''|0",
      "correction_id|INTEGER|1|0|0", "buyer_pin|TEXT|1|''|0", "request|TEXT|1|<null>|0",
      "status|TEXT|1|'pending'|0", "attempts|INTEGER|1|0|0", "next_try_at|INTEGER|1|0|0",
      "queued_at|INTEGER|1|0|0", "result_code|TEXT|1|''|0", "message|TEXT|1|''|0", "receipt_no|TEXT|1|''|0",
      "total_receipt_no|TEXT|1|''|0", "internal_data|TEXT|1|''|0", "signature|TEXT|1|''|0",
      "sdc_id|TEXT|1|''|0", "mrc_no|TEXT|1|''|0", "kra_date|TEXT|1|''|0", "qr_data|TEXT|1|''|0",
      "created_at|TEXT|1|<null>|0", "answered_at|TEXT|1|''|0"}},
};

std::vector<std::string> ColumnsOf(sqlite3* db, const std::string& table) {
  return QueryRows(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                           table + "') ORDER BY cid;");
}

// The assert proves the fixture starts with no data folder, so the existence check afterwards
// shows that Open itself created both the folder and the file.
TEST_F(DepotSchemaTest, FirstStartCreatesFolderFileAndTables) {
  ASSERT_FALSE(fs::exists(dir_.Path() / "data"));
  Open();
  EXPECT_TRUE(fs::exists(DbPath()));

  // journal_mode reads back in lowercase; busy_timeout is in milliseconds, so 5000 is five seconds
  // of waiting on a locked file.
  EXPECT_EQ(QueryRows(Conn(), "PRAGMA journal_mode;"), std::vector<std::string>{"wal"});
  EXPECT_EQ(QueryInt(Conn(), "PRAGMA foreign_keys;"), 1);
  EXPECT_EQ(QueryInt(Conn(), "PRAGMA busy_timeout;"), 5000);
  EXPECT_EQ(QueryInt(Conn(), "PRAGMA synchronous;"), 1);  // NORMAL

  // Collects the names while checking each table's columns; the streamed name labels whichever
  // table fails.
  std::vector<std::string> tables;
  for (const TTableShape& shape : kShapes) {
    tables.push_back(shape.table);
    EXPECT_EQ(ColumnsOf(Conn(), shape.table), shape.columns) << shape.table;
  }
  // Sorted to match the ORDER BY name below. sqlite_sequence is excluded because SQLite creates it
  // on its own for AUTOINCREMENT tables, so kShapes does not list it.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(QueryRows(Conn(),
                      "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                      "'sqlite_sequence' ORDER BY name;"),
            tables);
  // The indexes the UNIQUE columns imply, the ledger's item index and its
  // four the ledger's pages are read through, the
  // orders' stamp and M-Pesa code indexes, the payments' two, the sales'
  // shift index, a shift's cash and the one open shift per till and one
  // Z number, one open trip per rider, a trip's orders by order, by trip
  // and those carried to the rider's next trip, a trip's lines and a
  // rider's ledger, a line's, a shift's and a period's corrections, a
  // statement's receipts and completion times, the invoices' numbers, the
  // items' tax types and the item codes KRA has; no
  // triggers, no views.
  EXPECT_EQ(QueryRows(Conn(),
                      "SELECT tbl_name FROM sqlite_master WHERE type IN ('index', 'trigger', "
                      "'view') ORDER BY tbl_name;"),
            (std::vector<std::string>{"corrections", "corrections", "corrections", "cylinder_marks", "cylinders", "deliveries", "deliveries", "deliveries", "empties_ledger",
                                      "empties_ledger", "empties_ledger", "empties_ledger", "empties_ledger",
                                      "etims_invoices", "etims_invoices", "etims_item_tax", "etims_registrations",
                                      "item_brands", "mpesa_statement", "mpesa_statement", "reminder_stops", "rider_ledger", "sale_payments", "sale_payments", "sales", "sales", "sales",
                                      "shift_cash", "shifts", "shifts", "trip_loads", "trip_orders", "trip_orders",
                                      "trip_orders", "trip_returns", "trips"}));
  // First start seeds exactly one settings row; the CHECK (id = 1) tested next keeps it the only
  // one.
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM settings;"), 1);
}

// Each case runs raw SQL through Exec and expects a TDbError whose what() equals SQLite's message
// word for word. ADD_FAILURE records a statement that was accepted, and the loop still goes on to
// the remaining cases.
TEST_F(DepotSchemaTest, ConstraintsHold) {
  Open();
  // The returned id feeds the deliveries insert below so its foreign key holds. The refill and
  // ledger cases use cylinder_id 99, which must not match the single item added here.
  int32_t item = AddItem("KGAS-6", "K-Gas 6kg", "6kg", 1350, 3800, 2450, 5);

  struct TCase {
    const char* sql;
    const char* error;
  };
  // Covers the single settings row, a duplicate of the SKU just added, and two foreign keys. The
  // last two fail only because foreign_keys is on, as the first test checks.
  const TCase cases[] = {
      {"INSERT INTO settings (id, depot_name, branch_name) VALUES (2, 'x', 'y');",
       "CHECK constraint failed: id = 1"},
      {"INSERT INTO cylinders (sku, brand_name, category) VALUES ('KGAS-6', 'x', 'y');",
       "UNIQUE constraint failed: cylinders.sku"},
      {"INSERT INTO refill_batches (supplier_name, cylinder_id, cylinder_name, batch_date) "
       "VALUES ('s', 99, 'x', '2025-03-07');",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO empties_ledger (customer_name, cylinder_id, cylinder_name, last_updated) "
       "VALUES ('c', 99, 'x', '2025-03-07');",
       "FOREIGN KEY constraint failed"},
  };
  for (const TCase& c : cases) {
    try {
      Exec(c.sql);
      ADD_FAILURE() << "accepted: " << c.sql;
    } catch (const TDbError& e) {
      // The whole message is compared, so both the constraint kind and the named column must
      // match.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // Supplies only the NOT NULL columns that have no default, so everything else comes from the
  // schema's defaults.
  std::string sale = "INSERT INTO deliveries (order_no, customer_name, cylinder_id, cylinder_name, "
                     "sale_type, payment_method, created_at) VALUES ('GW-2025-001', 'c', " +
                     std::to_string(item) + ", 'x', 'Accessory', 'Cash', '2025-03-07 10:00:00');";
  Exec(sale);
  // EXPECT_THROW checks only the exception type, not the message; the second identical insert
  // clashes on order_no.
  EXPECT_THROW(Exec(sale), TDbError);  // order numbers are unique
  // Traces the defaults from kShapes: rider_id 0, rider_name 'Counter Pickup', status 'Delivered',
  // qty 1.
  EXPECT_EQ(QueryRows(Conn(), "SELECT rider_id, rider_name, status, qty FROM deliveries;"),
            std::vector<std::string>{"0|Counter Pickup|Delivered|1"});
}

// Puts non-seed data in place, including an edited settings row with a logo and one item,
// snapshots every table, then reopens. Reopening must neither re-seed settings nor add rows nor
// alter any column.
TEST_F(DepotSchemaTest, SecondStartChangesNothing) {
  Open();
  TDepotSettings s;
  Db().GetSettings(s);
  s.depot_name = "Edited Depot";
  s.logo_data_uri = "data:image/png;base64,AAAA";
  std::string error;
  // SaveSettings fills error on failure, and it is printed with the assertion.
  ASSERT_TRUE(Db().SaveSettings(s, error)) << error;
  AddItem("KGAS-6", "K-Gas 6kg", "6kg", 1350, 3800, 2450, 5);
  std::vector<std::vector<std::string>> before;
  // before[i] lines up with kShapes[i], which the loop after reopening relies on.
  for (const TTableShape& shape : kShapes) before.push_back(DumpTable(Conn(), shape.table));
  Close();

  Open();
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    EXPECT_EQ(DumpTable(Conn(), kShapes[i].table), before[i]) << kShapes[i].table;
    EXPECT_EQ(ColumnsOf(Conn(), kShapes[i].table), kShapes[i].columns) << kShapes[i].table;
  }
  // Reading through GetSettings checks the values through the settings object as well as the raw
  // rows compared above.
  Db().GetSettings(s);
  EXPECT_EQ(s.depot_name, "Edited Depot");
  EXPECT_EQ(s.logo_data_uri, "data:image/png;base64,AAAA");
}

// Builds an older settings table without logo_data_uri before Open runs, so the folder must be
// created by hand. The inner scope closes the raw connection before Open touches the file.
TEST_F(DepotSchemaTest, SettingsTableWithoutLogoColumnGainsIt) {
  fs::create_directories(dir_.Path() / "data");
  {
    TRawConnection raw(DbPath());
    // Currency UGX, fee 75 and alert 4 differ from the seed values KES, 100 and 10, so a re-seeded
    // row would be caught below.
    raw.Exec(
        "CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), depot_name TEXT NOT NULL,"
        " branch_name TEXT NOT NULL, currency TEXT NOT NULL DEFAULT 'KES',"
        " paybill_no TEXT NOT NULL DEFAULT '', till_no TEXT NOT NULL DEFAULT '',"
        " tax_pin TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '',"
        " receipt_footer TEXT NOT NULL DEFAULT '', default_delivery_fee REAL NOT NULL DEFAULT 100,"
        " low_full_alert INTEGER NOT NULL DEFAULT 10,"
        " preset_type TEXT NOT NULL DEFAULT 'lpg_depot_ke',"
        " brand_color TEXT NOT NULL DEFAULT '#0891b2', address_line TEXT NOT NULL DEFAULT '');"
        "INSERT INTO settings (id, depot_name, branch_name, currency, default_delivery_fee,"
        " low_full_alert) VALUES (1, 'Old Depot', 'Old Branch', 'UGX', 75, 4);");
  }
  // After Open the columns must equal kShapes[0] exactly, so the new column ends up last with NOT
  // NULL and default ''.
  Open();
  EXPECT_EQ(ColumnsOf(Conn(), "settings"), kShapes[0].columns);
  TDepotSettings s;
  Db().GetSettings(s);
  EXPECT_EQ(s.depot_name, "Old Depot");  // the existing row is kept, not re-seeded
  EXPECT_EQ(s.branch_name, "Old Branch");
  EXPECT_EQ(s.currency, "UGX");
  EXPECT_EQ(s.default_delivery_fee, 75);
  EXPECT_EQ(s.low_full_alert, 4);
  // The existing row takes the new column's default of ''.
  EXPECT_EQ(s.logo_data_uri, "");
  // The failed migration on the next start leaves nothing behind.
  Close();
  // Opens again on the already widened table; the old row must still read back, and no transaction
  // may be left open afterwards.
  Open();
  Db().GetSettings(s);
  EXPECT_EQ(s.depot_name, "Old Depot");
  EXPECT_FALSE(Db().InTransaction());
}

// Open(true) leaves a non-empty -wal file and, as the final count shows, ten delivery rows.
TEST_F(DepotSchemaTest, CloseFoldsTheLogBack) {
  Open(true);
  // SQLite names the write-ahead log by appending -wal to the database path.
  std::string wal = DbPath() + "-wal";
  ASSERT_TRUE(fs::exists(wal));
  EXPECT_GT(fs::file_size(wal), 0u);
  Close();
  // A missing log and an emptied log both count, since either way the log no longer holds pages
  // the main file lacks.
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0u);
  // Everything reached the main file.
  TRawConnection raw(DbPath());
  // A fresh raw connection opens after Close, so the ten rows must already be in the main file.
  EXPECT_EQ(QueryInt(raw.Get(), "SELECT COUNT(*) FROM deliveries;"), 10);
}

}  // namespace
}  // namespace tovani::testing
