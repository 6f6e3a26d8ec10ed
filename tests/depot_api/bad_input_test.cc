// Hostile and absurd input on every depot POST route, over real HTTP: each
// is refused with 400 and a message a clerk can act on, and the database
// files are byte for byte as they were. What is cleaned rather than refused
// (control bytes, formula-leading export cells) is checked where it lands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "depot_api/api_fixture.h"
#include "support/db_access.h"

namespace tovani::testing {
namespace {

// An unopened file extracts nothing, so a missing file, such as an absent -wal, reads as an empty
// string rather than failing the test.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The body is raw text, so a case can send JSON that does not parse as well as JSON with bad
// values.
struct TBadInput {
  const char* route;
  std::string body;
  std::string error;
};

class BadInputTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    // The default cylinder gets item_; the yard cylinder added next is taken to be item_ + 1
    // throughout, with all three stock counters at 2147483647.
    item_ = AddCylinder({});
    AddCylinder({{"sku", "FULLYARD"},
                 {"brand_name", "Full Yard"},
                 {"full_stock", 2147483647},
                 {"empty_stock", 2147483647},
                 {"customer_held_empties", 2147483647}});
    rider_ = AddRider("Otieno");
    // A refill exchange with no shells brought back opens a ledger line.
    sale_ = PostOk("/api/delivery", TJson{{"cylinder_id", item_}, {"qty", 2}, {"empties_returned", 0},
                                          {"customer_name", "Wanjiru"}, {"customer_phone", "0711000000"}});
    ledger_ = State()["empties_ledger"][0].value("id", 0);
    SeedFullCounters();
  }

  // Ledger lines and riders whose counters are at their limits: no request
  // can get them there in a test's time.
  void SeedFullCounters() {
    // Kamau owes the int maximum, Achieng's deposit sits just under the 90,000,000,000,000 cap,
    // and Muthoni owes shells of the full yard item.
    const std::string item = std::to_string(item_), yard = std::to_string(item_ + 1);
    struct TLine {
      const char* name;
      const char* phone;
      std::string item;
      const char* owed;
      const char* deposit;
    } lines[] = {{"Kamau", "0733000001", item, "2147483647", "0"},
                 {"Achieng", "0733000002", item, "1", "89999999999999"},
                 {"Muthoni", "0733000003", yard, "5", "0"}};
    // Raw SQL puts these lines straight in, past the API's own limits, which is the only way to
    // reach them.
    for (const TLine& l : lines)
      TGasWaterDBTestAccess::Exec(
          db_, std::string("INSERT INTO empties_ledger (customer_name, customer_phone, estate_address, cylinder_id, "
                           "cylinder_name, empties_owed, deposit_held, last_updated, notes) VALUES ('") +
                   l.name + "', '" + l.phone + "', 'Kilimani', " + l.item + ", 'K-Gas 13kg', " + l.owed + ", " +
                   l.deposit + ", '2025-03-07 10:00:00', '');");
    // The sale's line is ledger_, Kamau then takes ledger_ + 1, Achieng ledger_ + 2 and Muthoni
    // ledger_ + 3.
    muthoni_ = ledger_ + 3;  // the lines take the next ids in turn
    // Each rider gets one counter at its limit; the pointer names the rider, and the column picks
    // which counter is raised.
    for (auto [rider, column, value] : {std::tuple{&drops_, "deliveries_count", "2147483647"},
                                        std::tuple{&cash_, "cash_collected", "89999999999999"},
                                        std::tuple{&till_, "mpesa_collected", "89999999999999"}}) {
      *rider = AddRider(rider == &drops_ ? "Full Drops" : rider == &cash_ ? "Full Cash" : "Full Till");
      TGasWaterDBTestAccess::Exec(db_, std::string("UPDATE riders SET ") + column + " = " + value +
                                           " WHERE id = " + std::to_string(*rider) + ";");
    }
  }

  // The main file and its write-ahead log together: what a refusal must not touch.
  std::string DatabaseBytes() { return ReadBytes(db_.Path()) + "|" + ReadBytes(db_.Path() + "-wal"); }

  int item_ = 0, rider_ = 0, ledger_ = 0;
  // All four ids point at rows made at their limits, so any further sale, return or drop on them
  // overflows.
  int muthoni_ = 0, drops_ = 0, cash_ = 0, till_ = 0;  // counters at their limits
  TJson sale_;
};

std::string Repeat(char ch, size_t n) { return std::string(n, ch); }

TEST_F(BadInputTest, EveryPostRouteRefusesGarbageAndStoresNothing) {
  const std::string id = std::to_string(item_), rider = std::to_string(rider_), ledger = std::to_string(ledger_);
  // The prefix leaves the object open, and each case closes it with its own member.
  const std::string sale = "{\"cylinder_id\":" + id + ",";
  const std::string yard = "{\"cylinder_id\":" + std::to_string(item_ + 1) + ",";
  // Every money field shares this ending, so a change to the 100,000,000 cap shows up in one
  // place.
  const std::string kAmount = " is out of range: enter an amount up to 100,000,000.";
  const std::string kNotJson = "The request could not be read (it is not valid JSON). Please try again.";
  // 2147483648 is one past the int maximum; 100001 and 2147483647 pass as numbers but exceed the
  // 100,000 quantity cap, which gets its own message.
  const std::vector<TBadInput> cases = {
      // Quantities and ids that do not fit, as numbers and as text.
      {"/api/delivery", sale + "\"qty\":2147483648}", "The number given for qty is out of range."},
      {"/api/delivery", sale + "\"quantity\":9223372036854775808}", "The number given for quantity is out of range."},
      {"/api/delivery", sale + "\"qty\":1e308}", "The number given for qty is out of range."},
      {"/api/delivery", sale + "\"qty\":\"99999999999999999999\"}", "The number given for qty is out of range."},
      {"/api/delivery", sale + "\"qty\":-2147483649}", "The number given for qty is out of range."},
      {"/api/delivery", sale + "\"rider_id\":4294967296}", "The number given for rider_id is out of range."},
      {"/api/delivery", sale + "\"qty\":100001}", "Order quantity cannot be more than 100,000."},
      // Counters a sale adds to, at their limits.
      {"/api/delivery", yard + "\"empties_returned\":1}", "Empty stock would exceed 2,147,483,647."},
      {"/api/delivery", yard + "\"empties_returned\":0}", "Empties held by customers would exceed 2,147,483,647."},
      {"/api/delivery", sale + "\"customer_name\":\"Kamau\",\"customer_phone\":\"0733000001\",\"empties_returned\":0}",
       "Empties owed by Kamau would exceed 2,147,483,647."},
      {"/api/delivery", sale + "\"customer_name\":\"Achieng\",\"customer_phone\":\"0733000002\",\"empties_returned\":0}",
       "Deposit held for Achieng would exceed 90,000,000,000,000."},
      {"/api/delivery", sale + "\"rider_id\":" + std::to_string(drops_) + "}",
       "Deliveries by Full Drops would exceed 2,147,483,647."},
      {"/api/delivery", sale + "\"rider_id\":" + std::to_string(cash_) + ",\"payment_method\":\"Cash\"}",
       "Cash collected by Full Cash would exceed 90,000,000,000,000."},
      {"/api/delivery", sale + "\"rider_id\":" + std::to_string(till_) + ",\"payment_method\":\"M-Pesa\"}",
       "M-Pesa collected by Full Till would exceed 90,000,000,000,000."},
      // Money that is not finite or beyond any depot's figures.
      {"/api/delivery", sale + "\"unit_price\":1e308}", "Unit price" + kAmount},
      // Beyond a double: not readable JSON at all.
      {"/api/delivery", sale + "\"unit_price\":1e999}", kNotJson},
      {"/api/delivery", sale + "\"unit_price\":\"1e308\"}", "Unit price" + kAmount},
      {"/api/delivery", sale + "\"delivery_fee\":-1e300}", "Delivery fee" + kAmount},
      // Text too long for its use.
      {"/api/delivery", sale + "\"customer_name\":\"" + Repeat('a', 121) + "\"}",
       "Customer name is too long (at most 120 characters)."},
      {"/api/delivery", sale + "\"customer_phone\":\"" + Repeat('7', 41) + "\"}",
       "Customer phone is too long (at most 40 characters)."},
      {"/api/delivery", sale + "\"estate_address\":\"" + Repeat('b', 201) + "\"}",
       "Estate address is too long (at most 200 characters)."},
      {"/api/delivery", sale + "\"mpesa_ref\":\"" + Repeat('Q', 41) + "\"}",
       "M-Pesa reference is too long (at most 40 characters)."},
      // A type that reads as the default, which then fails its own check.
      {"/api/delivery", "{\"cylinder_id\":\"five\"}", "Selected cylinder or water SKU was not found."},

      {"/api/delivery-status", "{\"delivery_id\":2147483648}", "The number given for delivery_id is out of range."},
      {"/api/delivery-status", "{\"id\":[1]}", "Delivery order not found."},

      {"/api/cylinder", "{\"sku\":\"X1\",\"brand_name\":\"X\",\"refill_price\":1e308}", "Refill price" + kAmount},
      {"/api/cylinder", "{\"sku\":\"X1\",\"brand_name\":\"X\",\"deposit_value\":\"1e300\"}", "Deposit value" + kAmount},
      {"/api/cylinder", "{\"sku\":\"X1\",\"brand_name\":\"X\",\"full_stock\":2147483648}",
       "The number given for full_stock is out of range."},
      {"/api/cylinder", "{\"sku\":\"" + Repeat('S', 41) + "\",\"brand_name\":\"X\"}",
       "SKU code is too long (at most 40 characters)."},
      {"/api/cylinder", "{\"sku\":\"X1\",\"brand_name\":\"" + Repeat('x', 121) + "\"}",
       "Brand / Cylinder name is too long (at most 120 characters)."},
      // Another row's SKU, in a clerk's words rather than SQLite's.
      {"/api/cylinder", "{\"id\":" + id + ",\"sku\":\"fullyard\",\"brand_name\":\"K-Gas\"}",
       "SKU FULLYARD is already used by Full Yard. Choose another SKU code."},

      {"/api/refill-batch", "{\"cylinder_id\":" + id + ",\"qty\":2147483647}",
       "Refill batch quantity cannot be more than 100,000."},
      {"/api/refill-batch", "{\"cylinder_id\":" + id + ",\"qty\":2147483648}", "The number given for qty is out of range."},
      {"/api/refill-batch", "{\"cylinder_id\":" + id + ",\"qty\":5,\"unit_cost\":1e308}", "Unit cost" + kAmount},
      {"/api/refill-batch", "{\"cylinder_id\":" + id + ",\"qty\":5,\"notes\":\"" + Repeat('n', 501) + "\"}",
       "Notes is too long (at most 500 characters)."},
      {"/api/refill-batch", "{\"cylinder_id\":" + id + ",\"qty\":5,\"supplier_name\":\"" + Repeat('s', 121) + "\"}",
       "Supplier name is too long (at most 120 characters)."},

      {"/api/empty-return", "{\"ledger_id\":" + ledger + ",\"qty\":2147483648}",
       "The number given for qty is out of range."},
      {"/api/empty-return", "{\"ledger_id\":" + ledger + ",\"qty\":1,\"notes\":\"" + Repeat('n', 501) + "\"}",
       "Notes is too long (at most 500 characters)."},
      {"/api/empty-return", "{\"ledger_id\":" + std::to_string(muthoni_) + ",\"qty\":1}",
       "Empty stock of Full Yard would exceed 2,147,483,647."},

      {"/api/rider", "{\"id\":1e10,\"full_name\":\"A\"}", "The number given for id is out of range."},
      {"/api/rider", "{\"full_name\":\"" + Repeat('r', 121) + "\"}", "Rider full name is too long (at most 120 characters)."},
      {"/api/rider", "{\"full_name\":\"A\",\"phone\":\"" + Repeat('0', 41) + "\"}",
       "Rider phone is too long (at most 40 characters)."},

      {"/api/settings", "{\"default_delivery_fee\":1e308}", "Default delivery fee" + kAmount},
      {"/api/settings", "{\"low_full_alert\":2147483648}", "The number given for low_full_alert is out of range."},
      {"/api/settings", "{\"brand_color\":\"red;}body{display:none\"}",
       "Brand colour must be a colour value such as #0891b2 or #09b."},
      {"/api/settings", "{\"brand_color\":\"#12345g\"}", "Brand colour must be a colour value such as #0891b2 or #09b."},
      {"/api/settings", "{\"depot_name\":\"" + Repeat('d', 121) + "\"}", "Depot name is too long (at most 120 characters)."},
      {"/api/settings", "{\"receipt_footer\":\"" + Repeat('f', 501) + "\"}",
       "Receipt footer is too long (at most 500 characters)."},

      {"/api/preset", "{\"preset\":", kNotJson},
  };
  // The snapshot is taken once before all the refusals, so the final comparison covers every case
  // together.
  const std::string before = DatabaseBytes();
  for (const TBadInput& c : cases) {
    // Bodies run to over 500 characters, so the trace shows only the first 120.
    SCOPED_TRACE(std::string(c.route) + " " + c.body.substr(0, 120));
    THttpResult r = Post(c.route, c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(Parse(r).value("error", std::string("<none>")), c.error);
  }
  // Using EXPECT_TRUE over == keeps both database images out of the failure message.
  EXPECT_TRUE(DatabaseBytes() == before) << "a refusal changed the database";
}

TEST_F(BadInputTest, TheRefillThatWouldOverflowTheFullStockIsRefused) {
  const std::string before = DatabaseBytes();
  // The yard item's full stock is already at the int maximum, so even one refill would go past it.
  THttpResult r = Post("/api/refill-batch", TJson{{"cylinder_id", item_ + 1}, {"qty", 1}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(Parse(r).value("error", std::string()), "Full stock of Full Yard would exceed 2,147,483,647.");
  EXPECT_TRUE(DatabaseBytes() == before);
  // The stored count is still the maximum, so the refused refill really was not written.
  EXPECT_EQ(ById(State()["cylinders"], item_ + 1).value("full_stock", 0), 2147483647);
}

TEST_F(BadInputTest, ControlBytesAreStrippedFromNamesBeforeTheyReachASlip) {
  // The length is given because the name holds NUL bytes, which would otherwise end the string
  // early.
  TJson r = PostOk("/api/delivery", TJson{{"cylinder_id", item_},
                                          {"customer_name", std::string("Ma\0ry\x1b[2J\x07 K", 13)},
                                          {"estate_address", "Block\tC\r\n7"}});
  // In names, control bytes are dropped outright, and the printable rest of an escape sequence
  // ("[2J") stays.
  EXPECT_EQ(LatestOrder().value("customer_name", std::string()), "Mary[2J K");
  // In the address, the tab becomes one space and CR LF becomes two, so words are not run
  // together.
  EXPECT_EQ(LatestOrder().value("estate_address", std::string()), "Block C  7");
  // The printed slip may hold no control byte but line endings.
  for (char ch : r.value("escpos", std::string())) {
    if (static_cast<unsigned char>(ch) < 32) {
      EXPECT_TRUE(ch == '\n' || ch == '\r') << int(ch);
    }
  }
  // Notes may run over lines; other controls still go.
  PostOk("/api/refill-batch", TJson{{"cylinder_id", item_}, {"qty", 1}, {"notes", "line 1\nline\x01 2"}});
  // Notes keep their newline, but any other control byte is dropped.
  EXPECT_EQ(State()["refill_batches"][0].value("notes", std::string()), "line 1\nline 2");
}

TEST_F(BadInputTest, ColourValuesAreAcceptedInBothForms) {
  // Both the three-digit and six-digit forms are kept exactly as typed, including upper case.
  for (const char* colour : {"#09b", "#0891B2"}) {
    TJson r = PostOk("/api/settings", TJson{{"brand_color", colour}});
    EXPECT_EQ(r["settings"].value("brand_color", std::string()), colour);
  }
}

TEST_F(BadInputTest, CsvCellsThatASpreadsheetWouldRunAreNeutralised) {
  PostOk("/api/delivery", TJson{{"cylinder_id", item_},
                                {"customer_name", "=HYPERLINK(\"http://x\",\"y\")"},
                                {"estate_address", "@SUM(A1)"},
                                {"customer_phone", "+254700000001"}});
  THttpResult r = Get("/api/export/csv?type=sales");
  ASSERT_EQ(r.status, 200);
  // The name holds commas and quotes, so it is quoted with the quotes doubled and the apostrophe
  // goes inside; the phone and address take the apostrophe unquoted.
  EXPECT_NE(r.body.find(",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'+254700000001,'@SUM(A1),"), std::string::npos)
      << r.body;
  // No cell may begin with the bare formula after a comma.
  EXPECT_EQ(r.body.find(",=HYPERLINK"), std::string::npos);
}

// The spreadsheet is the report paper as HTML: the text that begins a cell
// gets the apostrophe there, while the browser's preview shows it as typed
// and amounts and second lines are left alone.
TEST_F(BadInputTest, SpreadsheetCellsThatWouldRunAreNeutralised) {
  PostOk("/api/delivery", TJson{{"cylinder_id", item_}, {"customer_name", "=HYPERLINK(\"http://x\",\"y\")"}});
  // The name, the phone and the zone each begin with a sign a spreadsheet would take as a formula.
  PostOk("/api/rider", TJson{{"full_name", "@Boda"}, {"phone", "+254722000000"}, {"route_zone", "-Zone 1"}});
  PostOk("/api/settings", TJson{{"depot_name", "+Depot"}});
  struct TCase {
    const char* type;
    std::vector<std::string> sheet_has;
    std::string preview_has;
  } cases[] = {
      {"sales",
       {"<td>'=HYPERLINK(&quot;http://x&quot;,&quot;y&quot;)<br>", "<h2 class=\"gw-title\">'+Depot</h2>"},
       "<td>=HYPERLINK(&quot;http://x&quot;,&quot;y&quot;)<br>"},
      {"riders", {"<strong>'@Boda</strong>", ">+254722000000</span>", "<td>'-Zone 1</td>"}, "<td>-Zone 1</td>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.type);
    THttpResult sheet = Get(std::string("/api/export/excel?type=") + c.type);
    ASSERT_EQ(sheet.status, 200);
    // The phone, a second line inside a span, is expected without the apostrophe, while the name,
    // zone and depot title get it.
    for (const std::string& part : c.sheet_has) EXPECT_NE(sheet.body.find(part), std::string::npos) << part;
    // The sheet must not hold the text as typed, only the form with the apostrophe.
    EXPECT_EQ(sheet.body.find(c.preview_has), std::string::npos);
    TJson preview = TJson::parse(Get(std::string("/api/report-preview?type=") + c.type).body);
    // The preview's html is the place where the text is expected as typed.
    EXPECT_NE(preview.value("html", std::string()).find(c.preview_has), std::string::npos);
  }
}

}  // namespace
}  // namespace tovani::testing
