// CSV and spreadsheet downloads of the four report kinds. The CSV layouts
// are tables of columns; the spreadsheet is the report paper in a workbook
// wrapper.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "depot/gas_water_db.h"
#include "depot_api/receipt_formatter.h"
#include "depot_api/report_query.h"
#include "base/text.h"

namespace tovani {

namespace {

enum class TCsvType { kText, kInt, kMoney };

// One CSV field: a column, or the sum of up to three columns.
struct TCsvField {
  TCsvType type;
  const char* column;
  const char* plus1 = nullptr;
  const char* plus2 = nullptr;
};

struct TCsvLayout {
  const char* header;
  std::span<const TCsvField> fields;
  size_t line_bytes;  // a generous typical line length, for the first reservation
};

constexpr TCsvField kSalesFields[] = {
    {TCsvType::kText, "order_no"},       {TCsvType::kText, "created_at"},
    {TCsvType::kText, "customer_name"},  {TCsvType::kText, "customer_phone"},
    {TCsvType::kText, "estate_address"}, {TCsvType::kText, "cylinder_name"},
    {TCsvType::kText, "sale_type"},      {TCsvType::kInt, "qty"},
    {TCsvType::kInt, "empties_returned"}, {TCsvType::kMoney, "unit_price"},
    {TCsvType::kMoney, "delivery_fee"},  {TCsvType::kMoney, "total_amount"},
    {TCsvType::kText, "payment_method"}, {TCsvType::kText, "mpesa_ref"},
    {TCsvType::kText, "rider_name"},     {TCsvType::kText, "status"},
};

constexpr TCsvField kCylinderAuditFields[] = {
    {TCsvType::kText, "sku"},
    {TCsvType::kText, "brand_name"},
    {TCsvType::kText, "category"},
    {TCsvType::kMoney, "refill_price"},
    {TCsvType::kMoney, "outright_price"},
    {TCsvType::kMoney, "deposit_value"},
    {TCsvType::kInt, "full_stock"},
    {TCsvType::kInt, "empty_stock"},
    {TCsvType::kInt, "customer_held_empties"},
    {TCsvType::kInt, "full_stock", "empty_stock", "customer_held_empties"},
};

constexpr TCsvField kEmptiesOwedFields[] = {
    {TCsvType::kText, "customer_name"},  {TCsvType::kText, "customer_phone"},
    {TCsvType::kText, "estate_address"}, {TCsvType::kText, "cylinder_name"},
    {TCsvType::kInt, "empties_owed"},    {TCsvType::kMoney, "deposit_held"},
    {TCsvType::kText, "last_updated"},   {TCsvType::kText, "notes"},
};

constexpr TCsvField kRidersFields[] = {
    {TCsvType::kText, "full_name"},
    {TCsvType::kText, "phone"},
    {TCsvType::kText, "bike_plate"},
    {TCsvType::kText, "route_zone"},
    {TCsvType::kInt, "deliveries_count"},
    {TCsvType::kMoney, "cash_collected"},
    {TCsvType::kMoney, "mpesa_collected"},
    {TCsvType::kMoney, "cash_collected", "mpesa_collected"},
};

// Indexed by TReportKind.
const TCsvLayout kCsvLayouts[] = {
    {"Order No,Date,Customer Name,Customer Phone,Estate Address,Cylinder / Water SKU,Sale Type,"
     "Qty,Empties Returned,Unit Price,Delivery Fee,Total Amount,Payment Method,M-Pesa Ref,Rider,"
     "Status",
     kSalesFields, 224},
    {"SKU,Brand Name,Category,Refill Price,Outright Price,Deposit Value,Full Stock,Empty Stock,"
     "Customer Held,Total Shells",
     kCylinderAuditFields, 112},
    {"Customer Name,Phone,Estate Address,Cylinder / Bottle,Empties Owed,Deposit Held,Last Updated,"
     "Notes",
     kEmptiesOwedFields, 192},
    {"Rider Name,Phone,Bike Plate,Route Zone,Deliveries,Cash Collected,M-Pesa Collected,"
     "Total Collected",
     kRidersFields, 128},
};

// Growing a large export by doubling touches about twice its size in fresh
// memory, so the first reservation is sized from the table; it stops at
// kMaxReserve, and doubling takes over beyond it.
constexpr size_t kMaxReserve = size_t{64} << 20;

constexpr const char* kSheetHead =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
    "xmlns=\"http://www.w3.org/TR/REC-html40\"><head><meta charset=\"utf-8\"><style>"
    "table{border-collapse:collapse}th,td{border:1px solid #94a3b8;padding:6px 8px;"
    "font-family:Arial,sans-serif;font-size:11pt}th{background:#cffafe;color:#0e7490;"
    "font-weight:bold}</style></head><body>";
constexpr const char* kSheetTail = "</body></html>";

// A field's column indexes, resolved once per export (-1 = unused slot).
struct TResolvedField {
  TCsvType type;
  int col[3];
};

// Most texts need no quoting; they are appended as they are, which spares
// a copy per field on large exports. The rest go through CsvField.
void AppendCsvText(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      out += TReceiptFormatter::CsvField(s);
      return;
    }
  }
  out.append(s);
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const std::to_chars_result res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void AppendField(std::string& out, TStatement& st, const TResolvedField& f) {
  switch (f.type) {
    case TCsvType::kText:
      AppendCsvText(out, st.TextView(f.col[0]));
      return;
    case TCsvType::kInt: {
      // Summed in 64 bits so that large stock figures cannot wrap.
      int64_t v = 0;
      for (int c : f.col)
        if (c >= 0) v += st.Int(c);
      AppendInt(out, v);
      return;
    }
    case TCsvType::kMoney: {
      double v = 0;
      for (int c : f.col)
        if (c >= 0) v += st.Double(c);
      out += FormatFixed2(v);
      return;
    }
  }
}

}  // namespace

std::string TReceiptFormatter::BuildExportCsv(TGasWaterDB& db, std::string_view kind,
                                              std::string_view from, std::string_view to) {
  const TReportKind k = ReportKindOf(NormalizeReportKind(kind));
  const TCsvLayout& layout = kCsvLayouts[static_cast<int>(k)];
  const int64_t row_bound = ReportRowBound(db, k);
  TReportQuery query(db, k, from, to);
  TStatement& st = query.Rows();

  std::vector<TResolvedField> fields;
  fields.reserve(layout.fields.size());
  for (const TCsvField& f : layout.fields) {
    const char* names[3] = {f.column, f.plus1, f.plus2};
    TResolvedField r{f.type, {-1, -1, -1}};
    for (int i = 0; i < 3; ++i)
      if (names[i]) r.col[i] = ReportColumn(st, names[i]);
    fields.push_back(r);
  }

  std::string out;
  const size_t lines = static_cast<size_t>(std::max<int64_t>(row_bound, 0)) + 1;
  out.reserve(lines < kMaxReserve / layout.line_bytes ? lines * layout.line_bytes : kMaxReserve);
  out += layout.header;
  out += "\r\n";
  while (st.Step()) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) out += ',';
      AppendField(out, st, fields[i]);
    }
    out += "\r\n";
  }
  // A date range may keep few of the table's rows: give back the slack.
  if (out.capacity() > 2 * out.size() + (size_t{1} << 20)) out.shrink_to_fit();
  return out;
}

std::string TReceiptFormatter::BuildExportSpreadsheet(TGasWaterDB& db, std::string_view kind,
                                                      std::string_view from,
                                                      std::string_view to) {
  std::string out = kSheetHead;
  out += BuildReportHtml(db, kind, from, to);
  out += kSheetTail;
  return out;
}

}  // namespace tovani
