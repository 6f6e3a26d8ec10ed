// Tax invoices for KRA's eTIMS over real HTTP, against a fake control unit
// on loopback: the invoice of a sale with several tax types and its slip's
// QR code read back; the queue catching up after the line was down, each
// invoice kept once and in order; a return's credit note; a refusal, its
// alert and its resend; the owner's settings and the item tax types.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "depot_api/api_fixture.h"
#include "support/fake_oscu.h"

namespace tovani::testing {
namespace {

using TModules = std::vector<std::vector<bool>>;

// Decodes a QR code drawn as modules with zbarimg, through a PBM file.
std::string DecodeQr(const TModules& modules, const std::filesystem::path& folder) {
  // Without modules there is nothing to draw, and the caller's comparison fails on this text.
  if (modules.empty()) return "<no code>";
  // Four blank modules on each side and four pixels a module, so a 21-module code becomes a 116 by
  // 116 image: (21 + 8) × 4.
  const int quiet = 4, scale = 4;
  const int w = static_cast<int>(modules.front().size()), h = static_cast<int>(modules.size());
  const std::string file = (folder / "qr.pbm").string();
  {
    // The stream lives in its own block so the file is flushed and closed before zbarimg reads it.
    std::ofstream out(file);
    out << "P1\n" << (w + 2 * quiet) * scale << " " << (h + 2 * quiet) * scale << "\n";
    // Each module row is written scale times down and each module scale times across; positions in
    // the quiet zone stay blank.
    for (int y = -quiet; y < h + quiet; ++y)
      for (int sy = 0; sy < scale; ++sy) {
        for (int x = -quiet; x < w + quiet; ++x) {
          const bool dark = y >= 0 && y < h && x >= 0 && x < w && modules[y][x];
          for (int sx = 0; sx < scale; ++sx) out << (dark ? "1 " : "0 ");
        }
        out << "\n";
      }
  }
  std::string text;
  // --raw prints only the decoded text and -q keeps zbarimg quiet; its errors are discarded, so a
  // code it cannot read leaves the text empty.
  FILE* p = popen(("zbarimg --raw -q '" + file + "' 2>/dev/null").c_str(), "r");
  if (!p) return "<zbarimg did not run>";
  char buf[512];
  while (fgets(buf, sizeof buf, p)) text += buf;
  pclose(p);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The text slip's QR code: lines of half blocks, two module rows a line,
// centred in 42 columns. A code is square with an odd side: n lines hold
// 2n - 1 rows, and as many modules to the right of the centring.
TModules QrOfTextSlip(const std::string& slip) {
  // Each half-block character is 3 bytes in UTF-8 and counts as one glyph; any other byte counts
  // as one blank glyph.
  std::vector<std::vector<int>> lines;  // per glyph: 0 blank, 1 upper, 2 lower, 3 full
  std::istringstream in(slip);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only lines with a full or upper block are taken as rows of the code; the rest of the slip is
    // skipped.
    if (line.find("\u2588") == std::string::npos && line.find("\u2580") == std::string::npos) continue;
    std::vector<int>& glyphs = lines.emplace_back();
    for (size_t i = 0; i < line.size();) {
      if (line.compare(i, 3, "\u2588") == 0) glyphs.push_back(3), i += 3;
      else if (line.compare(i, 3, "\u2580") == 0) glyphs.push_back(1), i += 3;
      else if (line.compare(i, 3, "\u2584") == 0) glyphs.push_back(2), i += 3;
      else glyphs.push_back(0), i += 1;
    }
  }
  // n lines hold 2n - 1 module rows and the code is square: 11 lines give 21 rows and 21 columns.
  const int w = 2 * static_cast<int>(lines.size()) - 1;
  TModules rows;
  for (const std::vector<int>& glyphs : lines) {
    // The code sits at the end of each line, after the centring spaces, so its modules are the
    // last w glyphs.
    const int pad = static_cast<int>(glyphs.size()) - w;
    // A line shorter than the code means the lines were misread; the empty result makes DecodeQr
    // answer "<no code>".
    if (pad < 0) return {};
    std::vector<bool> top, bottom;
    for (int x = pad; x < static_cast<int>(glyphs.size()); ++x) {
      // Bit 1 is the upper half and bit 2 the lower, so a full block is dark in both rows.
      top.push_back(glyphs[x] & 1);
      bottom.push_back(glyphs[x] & 2);
    }
    rows.push_back(top);
    // The last line's lower half lies below the code's 2n - 1 rows and is not kept.
    if (static_cast<int>(rows.size()) < w) rows.push_back(bottom);
  }
  return rows;
}

// The HTML slip's QR code: unit squares "M x y h1v1h-1z" in a view box
// with a quiet zone of 4.
TModules QrOfHtmlSlip(const std::string& html) {
  // The SVG is read from the marker on, so the viewBox and path found are the code's own.
  const size_t at = html.find("gw-etims-qr");
  if (at == std::string::npos) return {};
  const std::string svg = html.substr(at);
  int size = 0;
  // 13 skips `viewBox="0 0 ` to the side length; a side of 8 or less leaves no module inside the
  // quiet zone.
  if (std::sscanf(svg.c_str() + svg.find("viewBox=\"0 0 ") + 13, "%d", &size) != 1 || size <= 8) return {};
  // The quiet zone is 4 on each side: a view box of 29 holds a 21-module code.
  const int w = size - 8;
  TModules rows(w, std::vector<bool>(w, false));
  // Each "M" after the path's d attribute starts one unit square; the first that does not match
  // the square's pattern ends the scan.
  for (size_t p = svg.find(" d=\""); (p = svg.find('M', p + 1)) != std::string::npos;) {
    int x = 0, y = 0;
    if (std::sscanf(svg.c_str() + p, "M%d %dh1v1h-1z", &x, &y) != 2) break;
    // Coordinates include the quiet zone, so 4 is taken off each.
    rows[y - 4][x - 4] = true;
  }
  return rows;
}

// Runs the API against a fake control unit, with helpers that turn eTIMS on, sell through
// /api/sale and poll the invoice queue.
class ApiEtimsTest : public TApiTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so the server it starts sends to the fake; fake_ is a
    // member, built before SetUp, so its Base() is ready here.
    env_.SetVar("TOVANI_ETIMS_URL", fake_.Base() + "/");
    TApiTest::SetUp();
  }

  void TurnOn(TJson extra = TJson::object()) {
    // A complete set of settings that turns eTIMS on; `extra` replaces or adds single keys.
    TJson body = {{"enabled", true},          {"tin", "P051234567X"},      {"branch_id", "00"},
                  {"device_serial", "DVC-7"}, {"environment", "sandbox"}, {"default_tax_type", "B"},
                  {"fee_tax_type", "B"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    PostOk("/api/etims/settings", body);
  }

  // A limit of 500 lists all 200 invoices of the offline test in one answer.
  TJson Queue() { return Parse(Get("/api/etims/queue?limit=500")); }

  // Waits until the queue satisfies `done`, moving the clock on so that
  // every retry falls due; fails after 90 s of real time.
  TJson WaitQueue(const std::function<bool(const TJson&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    TJson q;
    while (std::chrono::steady_clock::now() < deadline) {
      q = Queue();
      if (done(q)) return q;
      // A minute of the fixture's clock per poll makes each retry fall due without real waiting;
      // the 20 ms sleep gives the sender time to run.
      now_ += 60;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the queue did not get there: " << q.dump();
    return q;
  }
  TJson WaitAccepted(int n) {
    // Accepted alone is not enough: nothing may still be pending.
    return WaitQueue([n](const TJson& q) { return q.value("accepted", 0) == n && q.value("pending", 0) == 0; });
  }

  std::string Sell(TJson lines, TJson extra = TJson::object()) {
    TJson body = {{"customer_name", "Amina Hassan"}, {"payment_method", "Cash"}, {"lines", std::move(lines)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    // The sale's reference, or an empty string if the answer had none.
    return PostOk("/api/sale", body).value("sale_ref", "");
  }

  TFakeOscu fake_;
};

TEST_F(ApiEtimsTest, ASaleOfThreeTaxTypesIsOneInvoiceAndItsSlipCarriesKrasNumbersAndQr) {
  TurnOn();
  // Three items of tax types B, A and E, sold together in one sale.
  const int gas = AddCylinder({{"sku", "GAS13"}, {"refill_price", 2320}, {"tax_type", "B"}});
  const int water = AddCylinder({{"sku", "W20"}, {"brand_name", "Water 20L"}, {"category", "Water 20L"},
                                 {"refill_price", 250}, {"deposit_value", 0}, {"tax_type", "A"}});
  const int stove = AddCylinder({{"sku", "BURNER"}, {"brand_name", "Burner"}, {"category", "Accessory"},
                                 {"refill_price", 1080}, {"deposit_value", 0}, {"tax_type", "E"}});
  // Offline first, so the slip is read while the invoice still waits.
  fake_.SetMode(TFakeOscu::TMode::kOffline);
  // The lower-case buyer PIN is sent upper-cased, as custTin shows below.
  const std::string ref = Sell({{{"cylinder_id", gas}, {"qty", 1}},
                                {{"cylinder_id", water}, {"qty", 2}, {"sale_type", "refill"}},
                                {{"cylinder_id", stove}, {"qty", 1}}},
                               {{"buyer_pin", "p052222222q"}});

  // Before KRA answers, the slip says so and carries no numbers.
  TJson pending = Parse(Get("/api/sale?ref=" + ref));
  EXPECT_NE(pending["escpos"].get<std::string>().find("*** eTIMS pending ***"), std::string::npos);
  EXPECT_EQ(pending["escpos"].get<std::string>().find("KRA receipt no."), std::string::npos);

  fake_.SetMode(TFakeOscu::TMode::kAnswer);
  TJson q = WaitAccepted(1);
  EXPECT_TRUE(fake_.Faults().empty()) << ::testing::PrintToString(fake_.Faults());
  ASSERT_EQ(fake_.Sales().size(), 1u);
  const TJson sent = fake_.Sales()[0];
  // The first invoice is number 1, receipt type S for a sale.
  EXPECT_EQ(sent["invcNo"], 1);
  EXPECT_EQ(sent["rcptTyCd"], "S");
  EXPECT_EQ(sent["custTin"], "P052222222Q");
  // Per line its own type and the tax inside its price, to the cent.
  struct TLine {
    const char* type;
    double amount;
    double tax;
  };
  // Prices include tax: B at 16% gives 2320 × 16 / 116 = 320, A on 2 × 250 = 500 gives 0, and E at
  // 8% gives 1080 × 8 / 108 = 80.
  const TLine want[] = {{"B", 2320, 320}, {"A", 500, 0}, {"E", 1080, 80}};
  ASSERT_EQ(sent["itemList"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent["itemList"][i]["taxTyCd"], want[i].type);
    EXPECT_DOUBLE_EQ(sent["itemList"][i]["taxblAmt"].get<double>(), want[i].amount);
    EXPECT_DOUBLE_EQ(sent["itemList"][i]["taxAmt"].get<double>(), want[i].tax);
  }
  EXPECT_DOUBLE_EQ(sent["taxblAmtB"].get<double>(), 2320);
  EXPECT_DOUBLE_EQ(sent["taxAmtB"].get<double>(), 320);
  EXPECT_DOUBLE_EQ(sent["taxAmtE"].get<double>(), 80);
  // 2320 + 500 + 1080 = 3900.
  EXPECT_DOUBLE_EQ(sent["totAmt"].get<double>(), 3900);
  EXPECT_EQ(fake_.Items().size(), 3u);  // each item registered before the sale

  ASSERT_EQ(q["items"].size(), 1u);
  EXPECT_EQ(q["items"][0]["sale_ref"], ref);
  EXPECT_EQ(q["items"][0]["status"], "accepted");
  // The queue keeps KRA's receipt number, here "1" for the first invoice.
  EXPECT_EQ(q["items"][0]["kra_receipt_no"], "1");

  // The reprint: KRA's numbers, both PINs, the tax per type, and a QR code
  // that reads back as KRA's check address of this receipt.
  const std::string signature = fake_.SignatureOf(1);
  // The sandbox check address followed by the owner's PIN, the branch id "00" and the fake's
  // signature of invoice 1.
  const std::string expected_qr =
      "https://etims-sbx.kra.go.ke/common/link/etims/receipt/indexEtimsReceiptData?Data=P051234567X00" + signature;
  TJson slip = Parse(Get("/api/sale?ref=" + ref));
  const std::string text = slip["escpos"];
  for (const std::string& part : {std::string("PIN:"), std::string("P051234567X"), std::string("Buyer PIN:"),
                                  std::string("P052222222Q"), std::string("KRA receipt no."),
                                  std::string("B 16% on KES 2,320.00"), std::string("E 8% on KES 1,080.00"),
                                  signature})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(text.find("eTIMS pending"), std::string::npos);
  // Both the text slip's half-block code and the HTML slip's SVG code must read back as that
  // address.
  EXPECT_EQ(DecodeQr(QrOfTextSlip(text), dir_.Path()), expected_qr);
  EXPECT_EQ(DecodeQr(QrOfHtmlSlip(slip["receipt_html"]), dir_.Path()), expected_qr);
}

TEST_F(ApiEtimsTest, TwoHundredSalesWhileOfflineAreEachKeptOnceAndInOrder) {
  TurnOn();
  const int gas = AddCylinder({{"sku", "GAS13"}, {"refill_price", 1900}});
  fake_.SetMode(TFakeOscu::TMode::kOffline);
  // Offline, so none of the 200 reaches the fake and all wait in the queue.
  for (int i = 0; i < 200; ++i) Sell({{{"cylinder_id", gas}, {"qty", 1}}});
  TJson q = Queue();
  EXPECT_EQ(q["pending"], 200);
  EXPECT_EQ(fake_.Sales().size(), 0u);

  // The line comes back, but the first answers are lost on the way: KRA
  // holds those invoices and the sender must not make them twice.
  fake_.LoseNextAnswers(3);
  fake_.SetMode(TFakeOscu::TMode::kAnswer);
  WaitAccepted(200);

  const std::vector<TJson> sales = fake_.Sales();
  ASSERT_EQ(sales.size(), 200u);
  // Numbers 1 to 200 in order, each once: each resend after a lost answer reused its invoice's
  // number.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(sales[i]["invcNo"], i + 1) << "kept out of order or twice";
  // Each of the three lost answers was followed by one resend that the fake answered as a
  // duplicate.
  EXPECT_EQ(fake_.DuplicatesAnswered(), 3);
  EXPECT_TRUE(fake_.Faults().empty()) << ::testing::PrintToString(fake_.Faults());
  // The device was initialised once for the whole catch-up.
  EXPECT_EQ(fake_.InitCalls(), 1);
  const TJson last = Queue();
  // Every queued invoice ended with a KRA receipt number.
  for (const TJson& item : last["items"]) EXPECT_NE(item["kra_receipt_no"], "") << item.dump();
}

TEST_F(ApiEtimsTest, AReturnSendsACreditNotePointingAtTheInvoiceWithItsReason) {
  // The delivery fee is taxed as C here, apart from the items.
  TurnOn({{"fee_tax_type", "C"}});
  const int gas = AddCylinder({{"sku", "GAS13"}, {"refill_price", 2320}});
  const int reg = AddCylinder({{"sku", "REG"}, {"brand_name", "Regulator"}, {"category", "Accessory"},
                               {"refill_price", 540}, {"deposit_value", 0}, {"tax_type", "E"}});
  // A 100 delivery fee on top of a B-type gas refill and an E-type regulator.
  const std::string ref = Sell({{{"cylinder_id", gas}, {"qty", 1}}, {{"cylinder_id", reg}, {"qty", 1}}},
                               {{"delivery_fee", 100}});
  WaitAccepted(1);
  PostOk("/api/correction", TJson{{"kind", "return"}, {"sale_ref", ref}, {"reason_code", "customer_returned"},
                                  {"refund_method", "cash"}});
  TJson q = WaitAccepted(2);

  const std::vector<TJson> sales = fake_.Sales();
  ASSERT_EQ(sales.size(), 2u);
  const TJson& note = sales[1];
  EXPECT_EQ(note["rcptTyCd"], "R");
  EXPECT_EQ(note["invcNo"], 2);
  // The credit note takes the next number, 2, and points at invoice 1.
  EXPECT_EQ(note["orgInvcNo"], sales[0]["invcNo"]);
  // The reason customer_returned is sent as code "05".
  EXPECT_EQ(note["rfdRsnCd"], "05");
  ASSERT_GE(note["itemList"].size(), 2u);
  EXPECT_EQ(note["itemList"][0]["taxTyCd"], "B");
  EXPECT_DOUBLE_EQ(note["itemList"][0]["taxAmt"].get<double>(), 320);
  EXPECT_EQ(note["itemList"][1]["taxTyCd"], "E");
  // The regulator's tax: 540 × 8 / 108 = 40.
  EXPECT_DOUBLE_EQ(note["itemList"][1]["taxAmt"].get<double>(), 40);
  // The note refunds the items but not the 100 delivery fee.
  EXPECT_DOUBLE_EQ(note["totAmt"].get<double>(), sales[0]["totAmt"].get<double>() - 100);
  EXPECT_TRUE(fake_.Faults().empty()) << ::testing::PrintToString(fake_.Faults());
  // The note is listed first, with its type and the invoice it credits.
  EXPECT_EQ(q["items"][0]["receipt_type"], "R");
  EXPECT_EQ(q["items"][0]["original_invoice_no"], 1);
}

TEST_F(ApiEtimsTest, ARefusalIsShownAndAlertedAndGoesAgainOnResend) {
  TurnOn();
  const int gas = AddCylinder({{"sku", "GAS13"}, {"refill_price", 1900}});
  // Invoices are now refused with code 921 and that message.
  fake_.SetMode(TFakeOscu::TMode::kRefuse, "921", "Invalid customer PIN");
  Sell({{{"cylinder_id", gas}, {"qty", 1}}});
  TJson q = WaitQueue([](const TJson& q) { return q.value("refused", 0) == 1; });
  // The queue item keeps the refusal's code and message.
  EXPECT_EQ(q["items"][0]["status"], "refused");
  EXPECT_NE(q["items"][0]["message"].get<std::string>().find("Invalid customer PIN"), std::string::npos);
  EXPECT_EQ(q["items"][0]["result_code"], "921");
  // A refused invoice does not hold the next one back.
  fake_.SetMode(TFakeOscu::TMode::kAnswer);
  Sell({{{"cylinder_id", gas}, {"qty", 1}}});
  // The second sale is accepted while the first stays refused.
  WaitQueue([](const TJson& q) { return q.value("accepted", 0) == 1 && q.value("refused", 0) == 1; });

  const std::string info = Get("/api/tovani/info").body;
  // A refusal also raises an alert in the info answer.
  EXPECT_NE(info.find("eTIMS invoice refused"), std::string::npos);

  // Invoice 2 was accepted, so a resend of it is refused.
  THttpResult bad = Post("/api/etims/resend", TJson{{"invoice_no", 2}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Parse(bad)["error"], "Invoice 2 was not refused.");
  PostOk("/api/etims/resend", TJson{{"invoice_no", 1}});
  WaitAccepted(2);
  // The fake now holds two invoices: the second sale and the resent first.
  EXPECT_EQ(fake_.Sales().size(), 2u);
}

TEST_F(ApiEtimsTest, AnInvoiceWaitingMoreThanAnHourIsAlertedOnce) {
  TurnOn();
  const int gas = AddCylinder({{"sku", "GAS13"}, {"refill_price", 1900}});
  fake_.SetMode(TFakeOscu::TMode::kOffline);
  Sell({{{"cylinder_id", gas}, {"qty", 1}}});
  // Two hours of the fixture's clock pass while the invoice waits.
  now_ += 2 * 3600;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string info;
  // Polls for up to 30 s until the waiting alert appears.
  while (std::chrono::steady_clock::now() < deadline &&
         (info = Get("/api/tovani/info").body).find("eTIMS invoices waiting") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(info.find("has waited more than an hour"), std::string::npos);
  // After a pause the alert must still appear only once: its first and last place in the text are
  // the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  info = Get("/api/tovani/info").body;
  EXPECT_EQ(info.find("eTIMS invoices waiting"), info.rfind("eTIMS invoices waiting"));
}

TEST_F(ApiEtimsTest, SettingsAreCheckedAndTheCommunicationKeyStaysInItsOwnerOnlyFile) {
  struct TCase {
    TJson body;
    const char* error;
  };
  // Each refused body gets its own message; turning eTIMS on needs the PIN, branch id and device
  // serial, and then both default tax types.
  const TCase cases[] = {
      {{{"environment", "staging"}}, "Environment must be \"sandbox\" or \"production\"."},
      {{{"default_tax_type", "F"}}, "Default tax type must be one of A, B, C, D or E."},
      {{{"deposit_tax_type", "16"}}, "Deposit tax type must be one of A, B, C, D or E."},
      {{{"enabled", true}, {"default_tax_type", "B"}, {"fee_tax_type", "B"}},
       "Enter the taxpayer PIN, the branch id and the device serial to turn eTIMS on."},
      {{{"enabled", true}, {"tin", "P051234567X"}, {"branch_id", "00"}, {"device_serial", "D1"}},
       "Choose the default tax type of items and of the delivery fee to turn eTIMS on."},
  };
  for (const TCase& c : cases) {
    THttpResult r = Post("/api/etims/settings", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(Parse(r)["error"], c.error) << c.body.dump();
  }
  // None of the refused settings was stored.
  EXPECT_EQ(Parse(Get("/api/etims/settings"))["enabled"], false);  // nothing stored by a refusal

  // Item tax types: checked, the owner's default for a new item, kept on an edit without one.
  THttpResult bad = Post("/api/cylinder", TJson{{"sku", "X1"}, {"brand_name", "X"}, {"tax_type", "F"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Parse(bad)["error"], "Tax type must be one of A, B, C, D or E.");
  // New items now default to tax type E.
  TurnOn({{"default_tax_type", "E"}});
  const int stove = AddCylinder({{"sku", "BURNER"}, {"brand_name", "Burner"}, {"category", "Accessory"},
                                 {"refill_price", 1080}, {"deposit_value", 0}});
  // This edit sends no tax_type, so the item keeps its E even after the default changes to B
  // below.
  PostOk("/api/cylinder", TJson{{"id", stove}, {"sku", "BURNER"}, {"brand_name", "Burner 2"},
                                {"category", "Accessory"}, {"refill_price", 1080}, {"full_stock", 1000}});
  TurnOn({{"default_tax_type", "B"}});
  Sell({{{"cylinder_id", stove}, {"qty", 1}}});
  WaitAccepted(1);
  // The sale sends E, the type the item got at creation.
  EXPECT_EQ(fake_.Sales()[0]["itemList"][0]["taxTyCd"], "E");

  // The key KRA gave is in an owner-only file, and in no answer.
  const std::string key_file = (dir_.Path() / "data" / "etims_device.json").string();
  struct stat st {};
  ASSERT_EQ(stat(key_file.c_str(), &st), 0);
  // 0600: read and write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The key from the fake appears in none of these answers.
  for (const char* target : {"/api/etims/settings", "/api/etims/queue", "/api/state", "/api/tovani/info"})
    EXPECT_EQ(Get(target).body.find(TFakeOscu::kKey), std::string::npos) << target;
}

TEST_F(ApiEtimsTest, WithEtimsOffSalesQueueNothingAndSlipsStayAsTheyWere) {
  const int gas = AddCylinder({{"sku", "GAS13"}, {"refill_price", 1900}});
  // eTIMS is off here, so a sale with a buyer PIN queues nothing.
  const std::string ref = Sell({{{"cylinder_id", gas}, {"qty", 1}}}, {{"buyer_pin", "P052222222Q"}});
  TJson q = Queue();
  EXPECT_EQ(q["pending"], 0);
  EXPECT_EQ(q["items"].size(), 0u);
  const std::string text = Parse(Get("/api/sale?ref=" + ref))["escpos"];
  EXPECT_EQ(text.find("KRA"), std::string::npos);
  // The slip carries neither KRA's numbers nor a pending notice.
  EXPECT_EQ(text.find("eTIMS"), std::string::npos);
  // A buyer PIN is still checked with eTIMS off: "12345" is not a letter, 9 digits and a letter.
  THttpResult bad = Post("/api/sale", TJson{{"customer_name", "A"},
                                            {"payment_method", "Cash"},
                                            {"buyer_pin", "12345"},
                                            {"lines", {{{"cylinder_id", gas}, {"qty", 1}}}}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Parse(bad)["error"], "A buyer's PIN is a letter, 9 digits and a letter, such as P051234567X.");
}

}  // namespace
}  // namespace tovani::testing
