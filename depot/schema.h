// The depot database schema: the connection tuning, the tables in the
// order they are created, and the indexes the order path and the date
// filters need. Stored files depend on these exact texts.
#pragma once

#include <string>
#include <vector>

namespace tovani {

inline constexpr const char* kDepotPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
    "PRAGMA cache_size=-8000; PRAGMA mmap_size=33554432; PRAGMA busy_timeout=5000; "
    "PRAGMA foreign_keys=ON;";

// The tables' CREATE TABLE statements, in the order they are created,
// written once from the column tables (depot/tables.h).
const std::vector<std::string>& DepotTableStatements();

// Every order looks up its customer's ledger line for the item sold; on a
// year-old depot the ledger runs to thousands of lines, and without this
// index each order would read all of them. Every date filter on the orders
// (today's figures, the seven-day flow, a report's period) is a range of
// stamps; with ten years of orders a day is found in the stamp index rather
// than by reading them all. An M-Pesa code is taken once across the whole
// history: the code index answers that in one look at any size. A sale's
// payment is found from the sale, and the payments whose code is still to
// follow are listed without reading the others. The tables stay as they
// are, so files move freely between versions.
inline constexpr const char* kDepotIndexes[] = {
    "CREATE INDEX IF NOT EXISTS empties_ledger_by_item ON empties_ledger (cylinder_id);",
    "CREATE INDEX IF NOT EXISTS deliveries_by_stamp ON deliveries (created_at);",
    "CREATE INDEX IF NOT EXISTS deliveries_by_mpesa_ref ON deliveries (mpesa_ref) WHERE mpesa_ref <> '';",
    "CREATE INDEX IF NOT EXISTS sale_payments_by_sale ON sale_payments (sale_id);",
    "CREATE INDEX IF NOT EXISTS sale_payments_to_follow ON sale_payments (sale_id) WHERE mpesa_status = 'to_follow';",
    // A till has one open shift at most, and a Z number is given once.
    "CREATE UNIQUE INDEX IF NOT EXISTS shifts_open_by_till ON shifts (workstation) WHERE status = 'open';",
    "CREATE UNIQUE INDEX IF NOT EXISTS shifts_by_z_no ON shifts (z_no) WHERE z_no > 0;",
    "CREATE INDEX IF NOT EXISTS shift_cash_by_shift ON shift_cash (shift_id);",
    // A rider is out on one trip at most. A trip's orders are found by its
    // id, and the orders still out when a rider's trip was settled by the
    // rider, without reading the rest; a trip's lines and a rider's ledger
    // by their key.
    "CREATE UNIQUE INDEX IF NOT EXISTS trips_open_by_rider ON trips (rider_id) WHERE status = 'open';",
    "CREATE INDEX IF NOT EXISTS trip_orders_by_trip ON trip_orders (trip_id) WHERE trip_id > 0;",
    "CREATE INDEX IF NOT EXISTS trip_orders_carried ON trip_orders (rider_id) WHERE carried_from > 0 AND trip_id = 0;",
    "CREATE INDEX IF NOT EXISTS trip_loads_by_trip ON trip_loads (trip_id);",
    "CREATE INDEX IF NOT EXISTS trip_returns_by_trip ON trip_returns (trip_id);",
    "CREATE INDEX IF NOT EXISTS rider_ledger_by_rider ON rider_ledger (rider_id);",
    // What an order line has already given back, a shift's corrections and
    // a period's, each found by its key.
    "CREATE INDEX IF NOT EXISTS corrections_by_order ON corrections (order_id);",
    "CREATE INDEX IF NOT EXISTS corrections_by_shift ON corrections (shift_id) WHERE shift_id > 0;",
    "CREATE INDEX IF NOT EXISTS corrections_by_stamp ON corrections (created_at);",
    // A statement's period is found by its completion times at any size.
    "CREATE INDEX IF NOT EXISTS mpesa_statement_by_time ON mpesa_statement (completed_at);",
    // The ledger screen pages through 100,000 lines and more: each order it
    // offers reads its page from an index rather than sorting every line,
    // the name index (carrying the phone) is what a search reads, and the
    // debt index (carrying the deposit) what the ledger's totals read.
    "CREATE INDEX IF NOT EXISTS empties_ledger_by_debt ON empties_ledger (empties_owed, last_updated, deposit_held);",
    "CREATE INDEX IF NOT EXISTS empties_ledger_by_name ON empties_ledger (customer_name COLLATE NOCASE, customer_phone);",
    "CREATE INDEX IF NOT EXISTS empties_ledger_by_phone ON empties_ledger (customer_phone);",
    "CREATE INDEX IF NOT EXISTS empties_ledger_by_deposit ON empties_ledger (deposit_held);",
    // A slip, its reprint and a credit note find a sale's tax invoice by the
    // sale's reference.
    "CREATE INDEX IF NOT EXISTS etims_invoices_by_sale ON etims_invoices (sale_ref, receipt_type);",
};

// Added after the sales' column: on an older file it exists only once the
// column additions have run, so it is made after them.
inline constexpr const char* kSalesByShiftIndex =
    "CREATE INDEX IF NOT EXISTS sales_by_shift ON sales (shift_id) WHERE shift_id > 0;";

// What gives a file from before a column existed that column: one ALTER
// TABLE per column added later (today the settings' logo), which fails
// harmlessly on every later start.
const std::vector<std::string>& DepotColumnAdditions();

// The reader's share of the tuning; the file's journal mode is the writer's.
inline constexpr const char* kReaderPragmas =
    "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-8000; PRAGMA mmap_size=33554432; PRAGMA busy_timeout=5000;";

inline constexpr const char* kCloseDepot = "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA optimize;";

}  // namespace tovani
