// The schema and insert texts, written from the column tables.
#include "depot/tables.h"

namespace tovani {

// Joins " name definition" per column with commas and closes with ");". For audit_log it gives
// "CREATE TABLE IF NOT EXISTS audit_log ( id INTEGER PRIMARY KEY AUTOINCREMENT, ts TEXT NOT NULL,
// ...);".
std::string CreateTableSql(const TTable& table) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(table.name) + " (";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const TColumn& c = table.columns[i];
    sql += ' ';
    sql += c.name;
    sql += ' ';
    sql += c.definition;
    sql += i + 1 < table.columns.size() ? "," : ");";
  }
  return sql;
}

std::string AddColumnSql(const TTable& table, const TColumn& column) {
  return "ALTER TABLE " + std::string(table.name) + " ADD COLUMN " + column.name + " " +
         column.definition + ";";
}

std::string InsertRowSql(const TTable& table) {
  std::string names, values;
  // Starting at 1 leaves out the id key. item_brands gives "INSERT INTO item_brands (cylinder_id,
  // brand) VALUES (?, ?);", so position 1 binds cylinder_id.
  for (size_t i = 1; i < table.columns.size(); ++i) {
    if (i > 1) {
      names += ", ";
      values += ", ";
    }
    names += table.columns[i].name;
    values += '?';
  }
  return "INSERT INTO " + std::string(table.name) + " (" + names + ") VALUES (" + values + ");";
}

}  // namespace tovani
