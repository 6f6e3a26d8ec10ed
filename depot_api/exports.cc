// CSV and spreadsheet downloads of the four report kinds. The CSV layouts
// are tables of columns, written a line at a time; the spreadsheet is the
// report paper in a workbook wrapper (report_stream.cc).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "depot/gas_water_db.h"
#include "depot_api/receipt_formatter.h"
#include "depot_api/report_parts.h"
#include "depot_api/report_query.h"
#include "depot_api/report_stream.h"
#include "base/text.h"

namespace tovani {

namespace {

// One CSV field: a column, or the sum of up to three columns of one kind,
// by their places in the kind's table; written as the first column's kind
// says (a REAL column is money).
struct TCsvField {
  // Indexes into the table's columns, filled from the first slot in the order the members are
  // given.
  int place[3];  // -1: unused slot
  bool totalled;  // the workbook adds the column up below its rows
};

// The fold expression fills the slots left to right with each member's column. For example, the
// three stock members fill all three slots, and a single member leaves slots 1 and 2 at -1.
template <auto... kMembers>
TCsvField Field() {
  static_assert(sizeof...(kMembers) >= 1 && sizeof...(kMembers) <= 3);
  TCsvField f{{-1, -1, -1}, false};
  int i = 0;
  ((f.place[i++] = ColumnOf<kMembers>()), ...);
  return f;
}

// A field whose column the report adds up.
template <auto... kMembers>
TCsvField Total() {
  TCsvField f = Field<kMembers...>();
  f.totalled = true;
  return f;
}

// The header's comma-separated names line up one for one with the fields; ExportColumns splits the
// header on its commas.
struct TCsvLayout {
  const char* header;
  const TTable& table;  // whose columns the fields' places name
  std::span<const TCsvField> fields;
};

using TOrder = TDeliveryRecord;
using TItem = TCylinderRecord;
using TLine = TEmptiesLedgerRecord;
using TRider = TRiderRecord;

// Sixteen fields, in the same order as the sixteen names in the sales header.
const TCsvField kSalesFields[] = {
    Field<&TOrder::order_no>(),       Field<&TOrder::created_at>(),
    Field<&TOrder::customer_name>(),  Field<&TOrder::customer_phone>(),
    Field<&TOrder::estate_address>(), Field<&TOrder::cylinder_name>(),
    Field<&TOrder::sale_type>(),      Total<&TOrder::qty>(),
    Total<&TOrder::empties_returned>(), Field<&TOrder::unit_price>(),
    Total<&TOrder::delivery_fee>(),   Total<&TOrder::total_amount>(),
    Field<&TOrder::payment_method>(), Field<&TOrder::mpesa_ref>(),
    Field<&TOrder::rider_name>(),     Field<&TOrder::status>(),
};

// The last field sums three counts into Total Shells. For example, 10 full, 4 empty and 3 held
// gives 17.
const TCsvField kCylinderAuditFields[] = {
    Field<&TItem::sku>(),
    Field<&TItem::brand_name>(),
    Field<&TItem::category>(),
    Field<&TItem::refill_price>(),
    Field<&TItem::outright_price>(),
    Field<&TItem::deposit_value>(),
    Total<&TItem::full_stock>(),
    Total<&TItem::empty_stock>(),
    Total<&TItem::customer_held_empties>(),
    Total<&TItem::full_stock, &TItem::empty_stock, &TItem::customer_held_empties>(),
};

const TCsvField kEmptiesOwedFields[] = {
    Field<&TLine::customer_name>(),  Field<&TLine::customer_phone>(),
    Field<&TLine::estate_address>(), Field<&TLine::cylinder_name>(),
    Total<&TLine::empties_owed>(),   Total<&TLine::deposit_held>(),
    Field<&TLine::last_updated>(),   Field<&TLine::notes>(),
};

// The last field adds cash and M-Pesa as doubles: 1200.50 and 800 give 2000.50.
const TCsvField kRidersFields[] = {
    Field<&TRider::full_name>(),
    Field<&TRider::phone>(),
    Field<&TRider::bike_plate>(),
    Field<&TRider::route_zone>(),
    Total<&TRider::deliveries_count>(),
    Total<&TRider::cash_collected>(),
    Total<&TRider::mpesa_collected>(),
    Total<&TRider::cash_collected, &TRider::mpesa_collected>(),
};

// Indexed by TReportKind.
const TCsvLayout kCsvLayouts[] = {
    {"Order No,Date,Customer Name,Customer Phone,Estate Address,Cylinder / Water SKU,Sale Type,"
     "Qty,Empties Returned,Unit Price,Delivery Fee,Total Amount,Payment Method,M-Pesa Ref,Rider,"
     "Status",
     kDeliveriesTable, kSalesFields},
    {"SKU,Brand Name,Category,Refill Price,Outright Price,Deposit Value,Full Stock,Empty Stock,"
     "Customer Held,Total Shells",
     kCylindersTable, kCylinderAuditFields},
    {"Customer Name,Phone,Estate Address,Cylinder / Bottle,Empties Owed,Deposit Held,Last Updated,"
     "Notes",
     kLedgerTable, kEmptiesOwedFields},
    {"Rider Name,Phone,Bike Plate,Route Zone,Deliveries,Cash Collected,M-Pesa Collected,"
     "Total Collected",
     kRidersTable, kRidersFields},
};

// Most texts need no quoting; they are appended as they are, which spares
// a copy per field on large exports. The rest go through CsvField.
void AppendCsvText(std::string& out, std::string_view s) {
  // A text that opens like a formula always goes through CsvField, even with no comma or quote, so
  // that it gets its leading apostrophe.
  if (TReceiptFormatter::OpensAsFormula(s)) {
    out += TReceiptFormatter::CsvField(s);
    return;
  }
  for (char c : s) {
    // CR and LF also send the text to CsvField, which turns them into blanks, so no field breaks a
    // CSV line.
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      out += TReceiptFormatter::CsvField(s);
      return;
    }
  }
  out.append(s);
}

void AppendInt(std::string& out, int64_t v) {
  // 24 bytes is more than the 20 characters that any int64_t needs, so to_chars cannot run out of
  // room.
  char buf[24];
  const std::to_chars_result res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Counts are summed in 64 bits so that large stock figures cannot wrap.
int64_t CountOf(TRowCursor& rows, const TCsvField& f) {
  // Each slot still at -1 is skipped, so a single-column field reads just its own value.
  int64_t v = 0;
  for (int place : f.place)
    if (place >= 0) v += rows.Int(place);
  return v;
}

double AmountOf(TRowCursor& rows, const TCsvField& f) {
  double v = 0;
  for (int place : f.place)
    if (place >= 0) v += rows.Real(place);
  return v;
}

// The kind is that of the field's first column. A text field reads only place[0], so text columns
// are never combined.
void AppendField(std::string& out, TRowCursor& rows, TColumnKind kind, const TCsvField& f) {
  switch (kind) {
    case TColumnKind::kText:
      AppendCsvText(out, rows.Text(f.place[0]));
      return;
    case TColumnKind::kInt:
      AppendInt(out, CountOf(rows, f));
      return;
    case TColumnKind::kReal:
      // Money is written with two decimals through FormatFixed2.
      out += FormatFixed2(AmountOf(rows, f));
      return;
  }
}

// The enum value is used as the index, so kCsvLayouts must stay in TReportKind's order.
const TCsvLayout& LayoutOf(TReportKind kind) { return kCsvLayouts[static_cast<int>(kind)]; }

}  // namespace

// The header ends with CR LF, as does every row from AppendCsvRow.
std::string CsvHeader(TReportKind kind) { return std::string(LayoutOf(kind).header) + "\r\n"; }

void CheckCsvRows(const TRowCursor& rows, TReportKind kind) {
  // Tables are compared by address. The fields' places name columns of the layout's table, so rows
  // from any other table would be read at the wrong columns.
  if (&rows.Table() != &LayoutOf(kind).table) throw std::logic_error("CSV layout for another table");
}

void AppendCsvRow(std::string& out, TRowCursor& rows, TReportKind kind) {
  const TCsvLayout& layout = LayoutOf(kind);
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (i) out += ',';
    const TCsvField& f = layout.fields[i];
    AppendField(out, rows, layout.table.columns[f.place[0]].kind, f);
  }
  out += "\r\n";
}

// Each field takes the next name from the header. If the header runs out of names, the remaining
// columns get empty names.
std::vector<TExportColumn> ExportColumns(TReportKind kind) {
  const TCsvLayout& layout = LayoutOf(kind);
  std::vector<TExportColumn> out;
  std::string_view header = layout.header;
  for (const TCsvField& f : layout.fields) {
    // For the last name, find returns npos, and min turns it into the header's length.
    const size_t comma = std::min(header.find(','), header.size());
    const TColumn& column = layout.table.columns[f.place[0]];
    const std::string_view name = column.name;
    TExportCell cell = TExportCell::kText;
    if (column.kind == TColumnKind::kInt) cell = TExportCell::kCount;
    else if (column.kind == TColumnKind::kReal) cell = TExportCell::kMoney;
    else if (name == "created_at" || name == "last_updated") cell = TExportCell::kDateTime;
    out.push_back({std::string(header.substr(0, comma)), cell, f.totalled});
    // The clamp lets the last name, which has no comma after it, empty the header without going
    // past its end.
    header.remove_prefix(std::min(comma + 1, header.size()));
  }
  return out;
}

std::string_view ExportText(TRowCursor& rows, TReportKind kind, size_t i) {
  return rows.Text(LayoutOf(kind).fields[i].place[0]);
}

double ExportNumber(TRowCursor& rows, TReportKind kind, size_t i) {
  const TCsvLayout& layout = LayoutOf(kind);
  const TCsvField& f = layout.fields[i];
  // Count fields are summed in 64 bits and only then converted to double.
  if (layout.table.columns[f.place[0]].kind == TColumnKind::kInt) return static_cast<double>(CountOf(rows, f));
  return AmountOf(rows, f);
}

std::string TReceiptFormatter::BuildExportCsv(TGasWaterDB& db, std::string_view kind,
                                              std::string_view from, std::string_view to) {
  // ReadAll gathers the whole document in memory before it is returned.
  return TReportStream(db, TDocumentForm::kCsv, kind, from, to).ReadAll();
}

std::string TReceiptFormatter::BuildExportSpreadsheet(TGasWaterDB& db, std::string_view kind,
                                                      std::string_view from,
                                                      std::string_view to) {
  return TReportStream(db, TDocumentForm::kSpreadsheet, kind, from, to).ReadAll();
}

}  // namespace tovani
