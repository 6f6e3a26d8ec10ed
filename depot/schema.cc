/*
 * Builds, on first call and then keeps, the depot's CREATE TABLE statements and one ALTER TABLE
 * per column marked added later, both derived from kDepotTableList.
 */
#include "depot/schema.h"

#include "depot/tables.h"

namespace tovani {

const std::vector<std::string>& DepotTableStatements() {
  static const std::vector<std::string> statements = [] {
    std::vector<std::string> out;
    for (const TTable* table : kDepotTableList) out.push_back(CreateTableSql(*table));
    return out;
  }();
  return statements;
}

const std::vector<std::string>& DepotColumnAdditions() {
  static const std::vector<std::string> statements = [] {
    std::vector<std::string> out;
    // Walks tables in list order, then columns in table order, so additions come out grouped by
    // table.
    for (const TTable* table : kDepotTableList)
      for (const TColumn& column : table->columns)
        if (column.added_later) out.push_back(AddColumnSql(*table, column));
    return out;
  }();
  return statements;
}

}  // namespace tovani
