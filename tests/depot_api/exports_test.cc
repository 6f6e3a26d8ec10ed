/*
 * Checks the CSV and spreadsheet exports of TReceiptFormatter against a depot seeded through
 * TReportFixture's business operations, with the clock at 2025-03-07 15:00. Most expectations are
 * whole strings, so any change to column order, number format, quoting or line ending fails a
 * test. The tests cover the header for each kind word, one CRLF-terminated line per record, the
 * quoting and folding of stored texts, date bounds, amounts under a decimal-comma locale, and
 * which items and riders are listed. SetStoredCustomerName writes straight into the deliveries
 * table, so the exporter also sees texts that never went through CreateDelivery.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "depot_api/receipt_formatter.h"
#include "depot_api/report_test_fixture.h"
#include "support/db_access.h"

namespace tovani {
namespace {

using F = TReceiptFormatter;

// Each header ends in CRLF. For an empty depot it is the whole export (see
// KindWordSelectsTheLayout).
const std::string kSalesHeader =
    "Order No,Date,Customer Name,Customer Phone,Estate Address,Cylinder / Water SKU,Sale Type,Qty,"
    "Empties Returned,Unit Price,Delivery Fee,Total Amount,Payment Method,M-Pesa Ref,Rider,"
    "Status\r\n";
const std::string kAuditHeader =
    "SKU,Brand Name,Category,Refill Price,Outright Price,Deposit Value,Full Stock,Empty Stock,"
    "Customer Held,Total Shells\r\n";
const std::string kLedgerHeader =
    "Customer Name,Phone,Estate Address,Cylinder / Bottle,Empties Owed,Deposit Held,Last Updated,"
    "Notes\r\n";
const std::string kRidersHeader =
    "Rider Name,Phone,Bike Plate,Route Zone,Deliveries,Cash Collected,M-Pesa Collected,"
    "Total Collected\r\n";

// The walk-in sale was stored with empty customer, phone and estate, no fee and payment "cash".
// The export fills in Walk-In Customer, Depot Counter and Counter Pickup, shows "Outright" as
// "Outright + Cylinder" and the payment as "Cash".
const std::string kOrder2Line =
    "GW-2025-002,2025-03-07 10:30:00,Walk-In Customer,,Depot Counter,Water 20L Bottle,"
    "Outright + Cylinder,1,0,1150.00,0.00,1150.00,Cash,,Counter Pickup,Counter Sale\r\n";

// GW-2025-001's line with `name` as the customer field.
std::string Order1Line(const std::string& name) {
  // The total of 5800.00 is 2 x 2850 + 100 fee. The stored "mpesa" and "sjk801001a" come out as
  // M-Pesa and SJK801001A, and the angle brackets in the estate stay raw because CSV is not
  // HTML-escaped.
  return "GW-2025-001,2025-03-07 09:15:00," + name +
         ",0711000001,Kilimani <B4>,K-Gas 13kg,Refill Exchange,2,1,2850.00,100.00,5800.00,M-Pesa,"
         "SJK801001A,Otieno Mwangi,Dispatched\r\n";
}

class ExportsTest : public TReportFixture {
 protected:
  // Goes through the test-only connection, bypassing CreateDelivery and its checks.
  void SetStoredCustomerName(int32_t delivery_id, const std::string& name) {
    // Texts stored by older versions or restored from a backup need not
    // have passed today's trimming, so the value is written as stored.
    TStatement(TGasWaterDBTestAccess::Connection(db_), "UPDATE deliveries SET customer_name = :v WHERE id = :id;")
        .Bind(":v", name)
        .Bind(":id", delivery_id)
        .Exec();
  }
};

// Order 002 (10:30) comes before 001 (09:15): the newest sale is listed first.
TEST_F(ExportsTest, SalesCsvHasHeaderAndOneLineEachNewestFirst) {
  SeedTwoSales();
  EXPECT_EQ(F::BuildExportCsv(db_, "sales", "", ""),
            kSalesHeader + kOrder2Line + Order1Line("Jane & Co"));
}

// A comma or a quote makes a field quoted, with inner quotes doubled. CR and LF each become one
// space, so CRLF gives two spaces. A semicolon, padding spaces and the empty text pass through
// unquoted.
TEST_F(ExportsTest, TextsAreQuotedOnlyForCommasAndQuotes) {
  SeedTwoSales();
  struct TCase {
    const char* stored;
    const char* field;
  } cases[] = {
      {"Kamau, Njeri & Sons", "\"Kamau, Njeri & Sons\""},
      {"The \"Big\" Shop", "\"The \"\"Big\"\" Shop\""},
      {"Line1\r\nLine2", "Line1  Line2"},
      {"Line1\nLine2, B", "\"Line1 Line2, B\""},
      {"Kamau; Njeri", "Kamau; Njeri"},
      {"  Kamau", "  Kamau"},
      {"Kamau  ", "Kamau  "},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case overwrites delivery 1, so only GW-2025-001's line changes between cases.
    SetStoredCustomerName(1, c.stored);
    EXPECT_EQ(F::BuildExportCsv(db_, "sales", "", ""),
              kSalesHeader + kOrder2Line + Order1Line(c.field));
  }
}

// A line break inside an address keeps the record on one line.
TEST_F(ExportsTest, EveryRecordIsOneCrLfTerminatedLine) {
  SeedTwoSales();
  // The 11:00 sale is the newest, so its line follows the header. The newline in its estate
  // becomes a single space.
  Sell(testing::LocalTime(2025, 3, 7, 11, 0, 0),
       {.estate = "Block A\nFlat 2", .item = kgas_, .unit_price = 1250});
  std::string csv = F::BuildExportCsv(db_, "sales", "", "");
  // Cuts from the end of the header through the first CRLF after it, which takes the first record
  // whole.
  EXPECT_EQ(csv.substr(kSalesHeader.size(), csv.find("\r\n", kSalesHeader.size()) + 2 -
                                                  kSalesHeader.size()),
            "GW-2025-003,2025-03-07 11:00:00,Jane & Co,0711000001,Block A Flat 2,K-Gas 13kg,"
            "Refill Exchange,1,1,1250.00,0.00,1250.00,Cash,,Counter Pickup,Counter Sale\r\n");
  // Every LF must follow a CR. The header and three records make 4 lines.
  size_t lines = 0;
  for (size_t i = 0; i < csv.size(); ++i) {
    if (csv[i] != '\n') continue;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(csv[i - 1], '\r') << "bare line feed at " << i;
    ++lines;
  }
  EXPECT_EQ(lines, 4u);
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  // The export starts with the header itself, not with a UTF-8 byte-order mark.
  EXPECT_NE(csv.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
}

// GW-2025-003 is the March 1 sale: order numbers follow creation, not the sale date. Equal bounds
// cover the whole day, and reversed bounds leave only the header.
TEST_F(ExportsTest, SalesBoundsFilterAndReversedBoundsLeaveTheHeader) {
  SeedTwoSales();
  Sell(testing::LocalTime(2025, 3, 1, 8, 0, 0), {.item = kgas_});
  std::string march7 = F::BuildExportCsv(db_, "sales", "2025-03-07", "2025-03-07");
  EXPECT_EQ(march7, kSalesHeader + kOrder2Line + Order1Line("Jane & Co"));
  EXPECT_EQ(F::BuildExportCsv(db_, "sales", "2025-03-07", "2025-03-01"), kSalesHeader);
  // This bound has dashes in the date places, so it passes the shape test. As text it sorts before
  // every stamp starting with "2", so no sale falls on or before it.
  EXPECT_EQ(F::BuildExportCsv(db_, "sales", "", "' OR-1--'x"), kSalesHeader);
  // A bound of the wrong shape is no bound at all.
  EXPECT_NE(F::BuildExportCsv(db_, "sales", "2025/03/07", "").find("GW-2025-003"),
            std::string::npos);
}

// The expected line is checked first under the C locale, then again with a decimal-comma locale
// active.
TEST_F(ExportsTest, AmountsKeepTheDotUnderADecimalCommaLocale) {
  int32_t item = AddItem("KGAS-13", "K-Gas 13kg", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1);
  Sell(testing::LocalTime(2025, 3, 7, 9, 0, 0), {.item = item, .unit_price = 1250});
  const std::string want = kSalesHeader +
                           "GW-2025-001,2025-03-07 09:00:00,Jane & Co,0711000001,Kilimani <B4>,"
                           "K-Gas 13kg,Refill Exchange,1,1,1250.00,0.00,1250.00,Cash,,"
                           "Counter Pickup,Counter Sale\r\n";
  EXPECT_EQ(F::BuildExportCsv(db_, "sales", "", ""), want);

  const char* found = testing::SetDecimalCommaLocale();
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  std::string got = F::BuildExportCsv(db_, "sales", "", "");
  // The C locale is restored before asserting, so a failure does not leave later tests under the
  // comma locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(got, want) << "under " << found;
}

// OLD-6 is inactive and left out. Total Shells is full + empty + held: 24+11+1 = 36. For BIG-1 it
// is 4000000000, which is past the 32-bit range. Reversed bounds do not empty the catalogue.
TEST_F(ExportsTest, CatalogueExportOmitsInactiveItems) {
  AddItem("KGAS-13", "K-Gas 13kg", "LPG 13kg", 2850, 6900, 4050, 24, 11, 1);
  AddItem("OLD-6", "Retired 6kg", "LPG 6kg", 1300, 3600, 2300, 5, 5, 5, /*active=*/false);
  AddItem("REG-KIT", "Regulator, Hose & Clips", "Accessory", 1200, 1200, 0, 35, 0, 0);
  AddItem("BIG-1", "Bulk One", "LPG 50kg", 1, 1, 1, 2000000000, 2000000000, 0);
  EXPECT_EQ(F::BuildExportCsv(db_, "cylinder_audit", "2025-03-07", "2025-03-01"),
            kAuditHeader +
                "REG-KIT,\"Regulator, Hose & Clips\",Accessory,1200.00,1200.00,0.00,35,0,0,35\r\n"
                "KGAS-13,K-Gas 13kg,LPG 13kg,2850.00,6900.00,4050.00,24,11,1,36\r\n"
                "BIG-1,Bulk One,LPG 50kg,1.00,1.00,1.00,2000000000,2000000000,0,4000000000\r\n");
}

// Amina is inactive but still listed, with zeros, and her zone is quoted for its comma. Brian's
// total is 0.10 cash + 1250.00 M-Pesa = 1250.10.
TEST_F(ExportsTest, RidersExportListsInactiveRidersToo) {
  int32_t water = AddItem("WATR-20L", "Water 20L Bottle", "Water 20L", 250, 1150, 900, 64, 30, 7);
  int32_t brian = AddRider("Brian Kip", "0700000323", "KMFC 309D", "Roysambu");
  AddRider("Amina Hassan", "0700000322", "KMFB 204C", "South B, Nyayo", /*active=*/false);
  std::time_t at = testing::LocalTime(2025, 3, 7, 9, 0, 0);
  Sell(at, {.item = water, .unit_price = 0.1, .payment = "Cash", .rider = brian});
  Sell(at, {.item = water, .unit_price = 1250, .payment = "M-Pesa", .rider = brian});
  EXPECT_EQ(F::BuildExportCsv(db_, "riders", "", ""),
            kRidersHeader + "Brian Kip,0700000323,KMFC 309D,Roysambu,2,0.10,1250.00,1250.10\r\n" +
                "Amina Hassan,0700000322,KMFB 204C,\"South B, Nyayo\",0,0.00,0.00,0.00\r\n");
}

// Peter took 3 and returned 1, so he owes 2 shells; the deposit is 2 x 900 = 1800. The stamp keeps
// its seconds, and the notes name the order and the sale type.
TEST_F(ExportsTest, LedgerExportCarriesWholeStampAndNotes) {
  int32_t water = AddItem("WATR-20L", "Water 20L Bottle", "Water 20L", 250, 1150, 900, 64, 30, 7);
  Sell(testing::LocalTime(2025, 3, 6, 11, 0, 0),
       {.customer = "Peter Otieno", .phone = "0722000002", .estate = "South C", .item = water,
        .qty = 3, .returned = 1});
  EXPECT_EQ(F::BuildExportCsv(db_, "empties_owed", "", ""),
            kLedgerHeader +
                "Peter Otieno,0722000002,South C,Water 20L Bottle,2,1800.00,2025-03-06 11:00:00,"
                "2 empty shell(s) owed from GW-2025-001 (Refill Exchange)\r\n");
}

// Kind words are trimmed and lower-cased. "stock" and the empty word give the sales layout. With
// an empty depot the output is the header alone.
TEST_F(ExportsTest, KindWordSelectsTheLayout) {
  struct TCase {
    const char* kind;
    const std::string& header;
  } cases[] = {
      {"RIDERS ", kRidersHeader}, {"stock", kSalesHeader},          {"", kSalesHeader},
      {"Empties_Owed", kLedgerHeader}, {" cylinder_audit", kAuditHeader},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(F::BuildExportCsv(db_, c.kind, "", ""), c.header) << "an empty depot";
  }
}

// A spreadsheet is the fixed Office HTML head, then BuildReportHtml for the same arguments, then
// the closing tags. The cases include an open riders bound and a sales range with no rows.
TEST_F(ExportsTest, SpreadsheetWrapsTheReportPaper) {
  SeedTwoSales();
  const std::string head =
      "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
      "xmlns=\"http://www.w3.org/TR/REC-html40\"><head><meta charset=\"utf-8\"><style>"
      "table{border-collapse:collapse}th,td{border:1px solid #94a3b8;padding:6px 8px;"
      "font-family:Arial,sans-serif;font-size:11pt}th{background:#cffafe;color:#0e7490;"
      "font-weight:bold}</style></head><body>";
  struct TCase {
    const char* kind;
    const char* from;
    const char* to;
  } cases[] = {{"sales", "", ""}, {"riders", "2025-03-01", ""}, {"sales", "2025-03-08", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(F::BuildExportSpreadsheet(db_, c.kind, c.from, c.to),
              head + F::BuildReportHtml(db_, c.kind, c.from, c.to) + "</body></html>");
  }
  std::string sheet = F::BuildExportSpreadsheet(db_, "sales", "", "");
  // With no bounds, the period line carries the fixture's "today".
  EXPECT_NE(sheet.find("All Recorded Periods (Generated 2025-03-07)"), std::string::npos);
  EXPECT_NE(F::BuildExportSpreadsheet(db_, "sales", "2025-03-08", "")
                .find("No sales recorded for the selected date range."),
            std::string::npos);
}

}  // namespace
}  // namespace tovani
