// The depot database schema: the connection tuning, the six tables in the
// order they are created, and the one index the order path needs. Stored
// files depend on these exact texts.
#pragma once

namespace tovani {

inline constexpr const char* kDepotPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
    "PRAGMA cache_size=-8000; PRAGMA mmap_size=33554432; PRAGMA busy_timeout=5000; "
    "PRAGMA foreign_keys=ON;";

inline constexpr const char* kDepotTables[] = {
    "CREATE TABLE IF NOT EXISTS settings ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " depot_name TEXT NOT NULL,"
    " branch_name TEXT NOT NULL,"
    " currency TEXT NOT NULL DEFAULT 'KES',"
    " paybill_no TEXT NOT NULL DEFAULT '',"
    " till_no TEXT NOT NULL DEFAULT '',"
    " tax_pin TEXT NOT NULL DEFAULT '',"
    " phone TEXT NOT NULL DEFAULT '',"
    " receipt_footer TEXT NOT NULL DEFAULT '',"
    " default_delivery_fee REAL NOT NULL DEFAULT 100,"
    " low_full_alert INTEGER NOT NULL DEFAULT 10,"
    " preset_type TEXT NOT NULL DEFAULT 'lpg_depot_ke',"
    " brand_color TEXT NOT NULL DEFAULT '#0891b2',"
    " address_line TEXT NOT NULL DEFAULT '',"
    " logo_data_uri TEXT NOT NULL DEFAULT '');",

    "CREATE TABLE IF NOT EXISTS cylinders ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " sku TEXT NOT NULL UNIQUE,"
    " brand_name TEXT NOT NULL,"
    " category TEXT NOT NULL,"
    " refill_price REAL NOT NULL DEFAULT 0,"
    " outright_price REAL NOT NULL DEFAULT 0,"
    " deposit_value REAL NOT NULL DEFAULT 0,"
    " full_stock INTEGER NOT NULL DEFAULT 0,"
    " empty_stock INTEGER NOT NULL DEFAULT 0,"
    " customer_held_empties INTEGER NOT NULL DEFAULT 0,"
    " active INTEGER NOT NULL DEFAULT 1);",

    "CREATE TABLE IF NOT EXISTS riders ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " full_name TEXT NOT NULL,"
    " phone TEXT NOT NULL,"
    " bike_plate TEXT NOT NULL,"
    " route_zone TEXT NOT NULL,"
    " deliveries_count INTEGER NOT NULL DEFAULT 0,"
    " cash_collected REAL NOT NULL DEFAULT 0,"
    " mpesa_collected REAL NOT NULL DEFAULT 0,"
    " active INTEGER NOT NULL DEFAULT 1);",

    "CREATE TABLE IF NOT EXISTS deliveries ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " order_no TEXT NOT NULL UNIQUE,"
    " customer_name TEXT NOT NULL,"
    " customer_phone TEXT NOT NULL DEFAULT '',"
    " estate_address TEXT NOT NULL DEFAULT '',"
    " cylinder_id INTEGER NOT NULL REFERENCES cylinders(id),"
    " cylinder_name TEXT NOT NULL,"
    " sale_type TEXT NOT NULL,"
    " qty INTEGER NOT NULL DEFAULT 1,"
    " empties_returned INTEGER NOT NULL DEFAULT 0,"
    " unit_price REAL NOT NULL DEFAULT 0,"
    " delivery_fee REAL NOT NULL DEFAULT 0,"
    " total_amount REAL NOT NULL DEFAULT 0,"
    " payment_method TEXT NOT NULL,"
    " mpesa_ref TEXT NOT NULL DEFAULT '',"
    " rider_id INTEGER NOT NULL DEFAULT 0,"
    " rider_name TEXT NOT NULL DEFAULT 'Counter Pickup',"
    " status TEXT NOT NULL DEFAULT 'Delivered',"
    " created_at TEXT NOT NULL);",

    "CREATE TABLE IF NOT EXISTS empties_ledger ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " customer_name TEXT NOT NULL,"
    " customer_phone TEXT NOT NULL DEFAULT '',"
    " estate_address TEXT NOT NULL DEFAULT '',"
    " cylinder_id INTEGER NOT NULL REFERENCES cylinders(id),"
    " cylinder_name TEXT NOT NULL,"
    " empties_owed INTEGER NOT NULL DEFAULT 0,"
    " deposit_held REAL NOT NULL DEFAULT 0,"
    " last_updated TEXT NOT NULL,"
    " notes TEXT NOT NULL DEFAULT '');",

    "CREATE TABLE IF NOT EXISTS refill_batches ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " supplier_name TEXT NOT NULL,"
    " cylinder_id INTEGER NOT NULL REFERENCES cylinders(id),"
    " cylinder_name TEXT NOT NULL,"
    " qty_refilled INTEGER NOT NULL DEFAULT 0,"
    " unit_cost REAL NOT NULL DEFAULT 0,"
    " total_cost REAL NOT NULL DEFAULT 0,"
    " batch_date TEXT NOT NULL,"
    " notes TEXT NOT NULL DEFAULT '');",
};

// Every order looks up its customer's ledger line for the item sold; on a
// year-old depot the ledger runs to thousands of lines, and without this
// index each order would read all of them. The tables stay as they are, so
// files move freely between versions.
inline constexpr const char* kDepotIndexes[] = {
    "CREATE INDEX IF NOT EXISTS empties_ledger_by_item ON empties_ledger (cylinder_id);",
};

// Files created before the logo column existed gain it on the next start.
inline constexpr const char* kAddLogoColumn =
    "ALTER TABLE settings ADD COLUMN logo_data_uri TEXT NOT NULL DEFAULT '';";

inline constexpr const char* kCloseDepot = "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA optimize;";

}  // namespace tovani
