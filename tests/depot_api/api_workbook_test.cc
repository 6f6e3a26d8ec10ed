// The .xlsx export as a spreadsheet reader opens it (openpyxl, through
// tests/support/read_workbook.py), and the CSV with a byte-order mark as
// LibreOffice converts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "depot_api/api_fixture.h"
#include "support/db_access.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAccented = "Njoroge Kamau \xC3\x91g\xC5\xA9g\xC4\xA9";  // Njoroge Kamau Ñgũgĩ

// Debian's interpreter, which the openpyxl package is installed for.
const std::string kPython = "/usr/bin/python3";

// What a program printed on its standard output; empty when it failed.
std::string ProgramOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0 ? out : std::string();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class WorkbookTest : public TApiTest {
 protected:
  // A dozen orders over four days, texts a spreadsheet could misread, and
  // ledger lines from shells not brought back.
  void SeedDepot() {
    PostOk("/api/settings", TJson{{"depot_name", "Mama & <Sons> \"Gas\""}, {"currency", "KES"}});
    const int gas = AddCylinder({{"sku", "=K-GAS,13"}, {"brand_name", "K-Gas 13kg"}, {"full_stock", 500}});
    const int water = AddCylinder({{"sku", "WATR-20L"},
                                   {"brand_name", "Maji Safi 20L"},
                                   {"category", "Water 20L"},
                                   {"refill_price", 250.5},
                                   {"full_stock", 500}});
    const int rider = AddRider("Otieno Mwangi");
    const char* customers[] = {kAccented.c_str(), "=HYPERLINK(\"x\")", "Plain, Customer"};
    for (int i = 0; i < 12; ++i) {
      now_ = today_ - (3 - i / 3) * 86400;
      TDeliveryRequest sale;
      sale.customer_name = customers[i % 3];
      sale.customer_phone = "07110000" + std::to_string(10 + i % 3);
      sale.cylinder_id = i % 2 ? gas : water;
      sale.sale_type = "Refill Exchange";
      sale.qty = 1 + i % 3;
      sale.empties_returned = i % 2;
      sale.delivery_fee = 50.25 * (i % 3);
      sale.fee_given = true;
      sale.payment_method = i % 2 ? "M-Pesa" : "Cash";
      sale.mpesa_ref = i % 2 ? "SJK80" + std::to_string(1000 + i) : "";
      sale.rider_id = i % 2 ? rider : 0;
      TDeliveryResult done;
      std::string error;
      ASSERT_TRUE(db_.CreateDelivery(sale, done, error)) << error;
    }
    now_ = today_;
    // A text stored by an older version, with a control character the
    // workbook's XML cannot carry.
    TGasWaterDBTestAccess::Exec(db_, "UPDATE deliveries SET estate_address = 'Block' || char(1) || '7' WHERE id = 1;");
  }

  // The workbook at `target` as read_workbook.py prints it.
  TJson ReadWorkbook(const std::string& target) {
    THttpResult r = Get(target);
    EXPECT_EQ(r.status, 200) << r.body.substr(0, 300);
    EXPECT_EQ(Header(r, "content-type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    const fs::path file = dir_.Path() / "read.xlsx";
    WriteFile(file, r.body);
    const std::string out = ProgramOutput(kPython + " " + std::string(TOVANI_SOURCE_DIR) +
                                          "/tests/support/read_workbook.py " + file.string());
    EXPECT_FALSE(out.empty()) << "openpyxl could not read " << target;
    return out.empty() ? TJson::object() : TJson::parse(out);
  }
};

// The column of the sheet's header row (row 4) named `header`.
size_t ColumnNamed(const TJson& sheet, const std::string& header) {
  const TJson& head = sheet["rows"][3];
  for (size_t i = 0; i < head.size(); ++i)
    if (head[i] == header) return i;
  ADD_FAILURE() << "no column " << header;
  return 0;
}

TEST_F(WorkbookTest, EachReportOpensWithNumbersAndTheReportsOwnTotals) {
  SeedDepot();
  struct TCase {
    const char* kind;
    std::vector<std::pair<const char*, const char*>> totals;  // report summary member -> column
  } cases[] = {
      {"sales", {{"sales_revenue", "Total Amount"}}},
      {"cylinder_audit",
       {{"full_stock_total", "Full Stock"},
        {"empty_stock_total", "Empty Stock"},
        {"customer_held_total", "Customer Held"},
        {"fleet_total", "Total Shells"}}},
      {"empties_owed", {{"empties_owed_total", "Empties Owed"}, {"deposit_held_total", "Deposit Held"}}},
      {"riders",
       {{"total_deliveries", "Deliveries"},
        {"cash_collected", "Cash Collected"},
        {"mpesa_collected", "M-Pesa Collected"},
        {"total_collected", "Total Collected"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const TJson report = Parse(Get(std::string("/api/report-preview?type=") + c.kind));
    const TJson book = ReadWorkbook(std::string("/api/export/xlsx?type=") + c.kind);
    ASSERT_EQ(book["sheets"].size(), 1u);
    // Texts written in the cells as they come: a shared-strings table would
    // hold every distinct text of the export in memory until the end.
    const std::vector<std::string> parts = book["parts"];
    EXPECT_EQ(std::count(parts.begin(), parts.end(), "xl/sharedStrings.xml"), 0);
    const TJson& sheet = book["sheets"][0];
    const TJson& rows = sheet["rows"];
    EXPECT_EQ(rows[0][0], "Mama & <Sons> \"Gas\"");
    EXPECT_EQ(rows[1][0], report["title"]);
    EXPECT_EQ(rows[2][0], "All Recorded Periods (Generated 2025-03-07)");
    EXPECT_EQ(sheet["freeze"], "A5");
    // The header, the report's rows, then the totals.
    const size_t data_rows = report["rows"].size();
    ASSERT_EQ(rows.size(), 4 + data_rows + 1);
    const TJson& totals = rows.back();
    EXPECT_EQ(totals[0], "Totals");
    for (const auto& [member, header] : c.totals) {
      SCOPED_TRACE(header);
      const size_t col = ColumnNamed(sheet, header);
      for (size_t r = 4; r < 4 + data_rows; ++r) ASSERT_TRUE(rows[r][col].contains("number")) << rows[r][col];
      const std::string letter(1, static_cast<char>('A' + col));
      const std::string last = letter + std::to_string(4 + data_rows);
      EXPECT_EQ(totals[col]["formula"], "=SUM(" + (data_rows == 1 ? last : letter + "5:" + last) + ")");
      EXPECT_NEAR(totals[col]["value"].get<double>(), report["summary"][member].get<double>(), 0.005);
    }
    // Every column is wide enough for its header.
    for (const auto& [letter, width] : sheet["widths"].items())
      EXPECT_GE(width.get<double>(), rows[3][letter[0] - 'A'].get<std::string>().size() * 0.9) << letter;
  }
}

TEST_F(WorkbookTest, CellsKeepTheirKindsAndTextsStayTexts) {
  SeedDepot();
  const TJson book = ReadWorkbook("/api/export/xlsx?type=sales&from=2025-03-05&to=2025-03-06");
  const TJson& sheet = book["sheets"][0];
  const TJson& rows = sheet["rows"];
  EXPECT_EQ(rows[2][0], "Period: 2025-03-05 to 2025-03-06");
  ASSERT_EQ(rows.size(), 4u + 6 + 1);  // two days of three orders
  // Newest first: the last order of 6 March, at 14:05:09.
  const TJson& first = rows[4];
  EXPECT_EQ(first[ColumnNamed(sheet, "Date")], "date:2025-03-06T14:05:09");
  EXPECT_EQ(first[ColumnNamed(sheet, "Unit Price")]["format"], "\"KES \"#,##0.00");
  EXPECT_EQ(first[ColumnNamed(sheet, "Qty")]["number"], 3);
  // A text that reads like a formula stays the text, accents stay whole.
  std::vector<std::string> names;
  for (size_t r = 4; r < 10; ++r) names.push_back(rows[r][ColumnNamed(sheet, "Customer Name")]);
  EXPECT_NE(std::find(names.begin(), names.end(), "=HYPERLINK(\"x\")"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), kAccented), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Plain, Customer"), names.end());
}

TEST_F(WorkbookTest, ControlCharactersBecomeSpacesAndNoFileIsLeftBehind) {
  SeedDepot();
  const TJson book = ReadWorkbook("/api/export/xlsx?type=sales&to=2025-03-04");
  const TJson& sheet = book["sheets"][0];
  const TJson& oldest = sheet["rows"][sheet["rows"].size() - 2];
  EXPECT_EQ(oldest[ColumnNamed(sheet, "Estate Address")], "Block 7");
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_.Path()))
    EXPECT_EQ(e.path().filename().string().find("export-"), std::string::npos) << e.path();
}

TEST_F(WorkbookTest, AnEmptyReportHasItsHeaderAndZeroTotals) {
  SeedDepot();
  const TJson book = ReadWorkbook("/api/export/xlsx?type=sales&from=2030-01-01");
  const TJson& rows = book["sheets"][0]["rows"];
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4][0], "Totals");
  EXPECT_EQ(rows[4][ColumnNamed(book["sheets"][0], "Total Amount")]["number"], 0);
}

// Spreadsheet programs read a CSV without the mark in their own encoding.
// LibreOffice's conversion takes the encoding from its filter options
// rather than from the mark: told UTF-8 (76), it must take the mark as
// the mark, not as characters of the first cell, and keep the accents.
TEST_F(WorkbookTest, MarkedCsvIsThePlainOneBehindTheMarkAndKeepsAccentsInLibreOffice) {
  SeedDepot();
  const THttpResult plain = Get("/api/export/csv?type=sales");
  const THttpResult marked = Get("/api/export/csv?type=sales&bom=1");
  ASSERT_EQ(marked.status, 200);
  EXPECT_EQ(marked.body, "\xEF\xBB\xBF" + plain.body);
  EXPECT_EQ(Get("/api/export/csv?type=sales&bom=0").body, plain.body);

  const fs::path csv = dir_.Path() / "sales.csv";
  WriteFile(csv, marked.body);
  const std::string profile = "file://" + (dir_.Path() / "office-profile").string();
  const std::string convert = "cd " + dir_.Path().string() + " && soffice -env:UserInstallation=" + profile +
                              " --headless --infilter=CSV:44,34,76,1 --convert-to xlsx --outdir " + dir_.Path().string() + " " +
                              csv.string() + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  const std::string out = ProgramOutput(kPython + " " + std::string(TOVANI_SOURCE_DIR) +
                                        "/tests/support/read_workbook.py " + (dir_.Path() / "sales.xlsx").string());
  ASSERT_FALSE(out.empty());
  const TJson converted = TJson::parse(out);
  const TJson& rows = converted["sheets"][0]["rows"];
  EXPECT_EQ(rows[0][0], "Order No");
  int accented = 0;
  for (const TJson& row : rows) accented += row[2] == kAccented ? 1 : 0;
  EXPECT_EQ(accented, 4);
}

}  // namespace
}  // namespace tovani::testing
