// Shifts against a real file: the X and the Z of the same data agree to the
// cent, change is never cash taken, a closed shift's Z never changes, a
// second shift counts only its own, every refusal leaves the file as it
// was, and with shifts on a till must open one before it sells.
#include <functional>

#include "depot/gas_water_db.h"
#include "depot/shift_report.h"
#include "depot/vocabulary.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// SetUp opens the fixture's file and adds two items, and the helpers below wrap each database call
// so that a refusal fails the test with the returned error text while the test goes on.
class DepotShiftsTest : public TDepotTest {
 protected:
  // The gas refill sells at 2850 and carries a deposit of 4050, and the water refill sells at 250.
  // Every figure asserted in these tests is built from those three prices.
  void SetUp() override {
    Open();
    gas_ = AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 4050, 500, 500);
    water_ = AddItem("WTR-20", "Water 20L", "Water 20L", 250, 900, 500, 500, 500);
  }

  // Uses EXPECT rather than ASSERT, so a refused open is reported and the test continues with a
  // default-constructed record.
  TShiftRecord OpenTill(const std::string& till, double float_amount, const std::string& staff = "") {
    TShiftRecord shift;
    std::string error;
    EXPECT_TRUE(Db().OpenShift({.workstation = till, .opening_float = float_amount, .staff_name = staff}, shift,
                               error))
        << error;
    return shift;
  }

  // Direction is passed as the raw string that the database checks: "in" and "out" pass, and the
  // refusal test shows that any other value fails.
  void Cash(const std::string& till, const char* direction, double amount, const char* reason) {
    TShiftCashRecord out;
    std::string error;
    EXPECT_TRUE(Db().ShiftCash(
        {.workstation = till, .direction = direction, .amount = amount, .reason = reason}, out, error))
        << error;
  }

  // A counter sale of `qty` gas refills (full exchange) at `till`.
  TSaleResult Sell(const std::string& till, const char* method, int32_t qty, double tendered = 0,
                   const char* code = "", bool to_follow = false) {
    TSaleRequest req;
    req.head = TestOrder();
    req.head.payment_method = method;
    req.head.mpesa_ref = code;
    // empties_returned equals qty, so no shell is owed and no deposit is booked. The deposit tests
    // build their own requests to owe shells.
    req.lines = {{.cylinder_id = gas_, .sale_type = "Refill Exchange", .qty = qty, .empties_returned = qty}};
    // tendered_given is set only for a positive amount, so passing 0 means an exact sale with no
    // change.
    req.tendered_given = tendered > 0;
    req.cash_tendered = tendered;
    // A to-follow M-Pesa sale counts in sales_total but not in the expected M-Pesa until its code
    // is settled, as the first test checks.
    req.mpesa_to_follow = to_follow;
    req.workstation = till;
    TSaleResult out;
    std::string error;
    EXPECT_TRUE(Db().CreateSale(req, out, error)) << error;
    return out;
  }

  // Reads the live figures of the till's open shift without closing it. ShiftReportJson turns them
  // into the report that is compared with a stored Z.
  TShiftFigures X(const std::string& till) {
    TShiftFigures f;
    EXPECT_TRUE(Db().OpenShiftFigures(till, f)) << till;
    return f;
  }

  // Counts exactly two methods. The M-Pesa key is written lower-case here yet lands under "M-Pesa"
  // in the Z, so method names in counts match regardless of case. The needs flag is discarded.
  TShiftFigures Close(const std::string& till, double cash, double mpesa, const std::string& supervisor = "") {
    TShiftFigures z;
    bool needs = false;
    std::string error;
    EXPECT_TRUE(Db().CloseShift({.workstation = till,
                                 .counted = {{"Cash", cash}, {"m-pesa", mpesa}},
                                 .supervisor = supervisor},
                                z, needs, error))
        << error;
    return z;
  }

  // Also writes the enabled flag and defaults it to off, so passing only an amount leaves shifts
  // optional for sales.
  void Tolerance(double amount, bool enabled = false) {
    std::string error;
    ASSERT_TRUE(Db().SaveShiftSettings({.enabled = enabled ? 1 : 0, .tolerance = amount}, error)) << error;
  }

  // These are the ids returned by AddItem. Sale lines refer to items by them.
  int32_t gas_ = 0, water_ = 0;
};

TEST_F(DepotShiftsTest, TheXAndTheZAgreeToTheCentAndTheClosedZNeverChanges) {
  // A tolerance of 100 lets the 50.006 short below close without a supervisor.
  Tolerance(100);
  OpenTill("Till 1", 1000);
  Sell("Till 1", "Cash", 1, 3000);  // 2850, 150 change handed back
  Sell("Till 1", "Cash", 2);        // 5700, exact
  Sell("Till 1", "M-Pesa", 1, 0, "QK12AB34CD");
  // Kept so its sale_ref can be checked in the to-follow list and settled later, in another shift.
  const TSaleResult later = Sell("Till 1", "M-Pesa", 1, 0, "", true);
  Cash("Till 1", "in", 500, "Float top-up");
  Cash("Till 1", "out", 199.99, "Fuel for the rider");

  // Expected cash is the 1000 float + 2850 + 5700 + 500 paid in - 199.99 paid out = 9850.01; the
  // 3000 tendered never enters. M-Pesa expects only the coded sale's 2850.
  const TShiftFigures x = X("Till 1");
  // Cash: float + cash sales (net of change) + in - out; never the tendered amounts.
  EXPECT_EQ(ShiftReportJson(x)["expected"].dump(), R"({"Cash":9850.01,"M-Pesa":2850.0})");
  EXPECT_EQ(x.change_given, 150);
  // The 8550 is net of the 150 change: 2850 + 5700.
  EXPECT_EQ(x.cash_sales, 8550);
  EXPECT_EQ(x.sales_count, 4);
  // All five refills at 2850 count here, the to-follow sale included, even though it is absent
  // from the expected M-Pesa.
  EXPECT_EQ(x.sales_total, 14250);
  EXPECT_EQ(x.items_sold, 5);
  EXPECT_EQ(x.mpesa_to_follow_count, 1);
  EXPECT_EQ(x.mpesa_to_follow_total, 2850);
  EXPECT_EQ(x.mpesa_to_follow_refs, std::vector<std::string>{later.sale.sale_ref});

  // Short by 50.006 as typed: within the tolerance, kept exactly as entered.
  const TShiftFigures z = Close("Till 1", 9800.004, 2850);
  // Z numbers run across the whole file, not per till, as the second test shows with Till 2.
  EXPECT_EQ(z.shift.z_no, 1);
  EXPECT_EQ(z.shift.status, kShiftClosed);
  // The stored Z is parsed from text and the X is rebuilt from figures, so equal members show both
  // come from the same computation.
  TJson x_doc = ShiftReportJson(x), z_doc = TJson::parse(z.shift.z_report);
  EXPECT_EQ(z_doc["expected"], x_doc["expected"]);
  EXPECT_EQ(z_doc["sales_total"], x_doc["sales_total"]);
  // The counted cash keeps the typed 9800.004 unrounded, while the difference is rounded: 9800.004
  // - 9850.01 = -50.006, stored as -50.01.
  EXPECT_EQ(z_doc["counted"]["Cash"].get<double>(), 9800.004);
  EXPECT_EQ(z_doc["difference"].dump(), R"({"Cash":-50.01,"M-Pesa":0.0})");
  // With no cash_left given, the cash left for the next shift is the counted cash rounded to the
  // cent: 9800.
  EXPECT_EQ(z.shift.cash_left, 9800);
  // Each method gets its own shift_counts row carrying the same three figures as the JSON.
  EXPECT_EQ(QueryRows(Conn(), "SELECT payment_method, expected, counted, difference FROM shift_counts ORDER BY id;"),
            (std::vector<std::string>{"Cash|9850.01|9800.004|-50.01", "M-Pesa|2850.0|2850.0|0.0"}));

  // A week later, after more sales on a new shift and the late code settled
  // there: the first Z reads back byte for byte.
  now_ += 7 * 24 * 3600;
  // The new shift opens with the 9800 left and sells three refills for 8550 cash, so its expected
  // cash is 18350.
  OpenTill("Till 1", 9800);
  Sell("Till 1", "Cash", 3);
  TSaleResult settled;
  std::string error;
  // Settling the earlier to-follow sale at this till books its 2850 into the shift open now, not
  // into the closed shift that made the sale.
  ASSERT_TRUE(Db().SettleMpesa({.sale_ref = later.sale.sale_ref, .mpesa_ref = "QK99ZZ88YY", .workstation = "Till 1"},
                               settled, error))
      << error;
  TShiftFigures again;
  // The closed shift is read back by id. Its z_report must be byte-identical even though later
  // activity touched the same sale.
  ASSERT_TRUE(Db().ShiftFiguresById(z.shift.id, again));
  EXPECT_EQ(again.shift.z_report, z.shift.z_report);
  // The late code is the open shift's M-Pesa, naming its sale.
  const TShiftFigures x2 = X("Till 1");
  EXPECT_EQ(x2.mpesa_late, 2850);
  EXPECT_EQ(ShiftReportJson(x2)["expected"].dump(), R"({"Cash":18350.0,"M-Pesa":2850.0})");
  // The late-payment row belongs to shift 2, the shift that was open when the code arrived.
  EXPECT_EQ(QueryRows(Conn(), "SELECT shift_id, direction, sale_ref FROM shift_cash WHERE direction = 'mpesa_late';"),
            std::vector<std::string>{"2|mpesa_late|" + later.sale.sale_ref});
}

TEST_F(DepotShiftsTest, ASecondShiftTheSameDayCountsOnlyItsOwnSalesAndStartsFromTheCashLeft) {
  OpenTill("Till 1", 500, "Carl");
  Sell("Till 1", "Cash", 1);
  TShiftFigures z1;
  bool needs = false;
  std::string error;
  // Counted 3350 is the 500 float + 2850. Giving cash_left 500 sets the float this till's next
  // shift is expected to open with. The closer's name matches the opener's, so no manager right is
  // needed.
  ASSERT_TRUE(Db().CloseShift({.workstation = "Till 1",
                               .counted = {{"Cash", 3350}, {"M-Pesa", 0}},
                               .cash_left = 500,
                               .cash_left_given = true,
                               .staff_name = "Carl"},
                              z1, needs, error))
      << error;
  // Another till's shift in between takes the next Z number.
  OpenTill("Till 2", 0);
  Sell("Till 2", "M-Pesa", 1, 0, "QK12AB34CD");
  // Because Z numbers are shared across tills, this close takes 2 and Till 1's next close takes 3.
  EXPECT_EQ(Close("Till 2", 0, 2850).shift.z_no, 2);

  // The float counted in differs from what the last close left: kept beside it.
  const TShiftRecord second = OpenTill("Till 1", 450, "Dora");
  // expected_float is the 500 the last close at this till left, not the 450 counted in. The gap
  // shows as float_difference: 450 - 500 = -50.
  EXPECT_EQ(second.expected_float, 500);
  Sell("Till 1", "Cash", 2);
  // Only this shift's one sale counts, not the first shift's or Till 2's. Cash is the 450 float
  // actually counted in + 5700 = 6150.
  const TShiftFigures x = X("Till 1");
  EXPECT_EQ(x.sales_count, 1);
  EXPECT_EQ(ShiftReportJson(x)["expected"].dump(), R"({"Cash":6150.0,"M-Pesa":0.0})");
  EXPECT_EQ(ShiftReportJson(x)["float_difference"].get<double>(), -50);
  const TShiftFigures z3 = Close("Till 1", 6150, 0);
  EXPECT_EQ(z3.shift.z_no, 3);
  EXPECT_EQ(z3.sales_count, 1);
  // opened_by is the name given at this opening, whoever ran the earlier shift.
  EXPECT_EQ(z3.shift.opened_by, "Dora");
}

TEST_F(DepotShiftsTest, EveryRefusalNamesItsReasonAndLeavesTheFileAsItWas) {
  // A tolerance of 10 makes a Cash short of 10.01 and an M-Pesa over of 10.01 the two refusals
  // that ask for a supervisor. Exactly 10 short passes at the end.
  Tolerance(10);
  // Till 1 expects 100 float + 2850 = 2950 cash, the figure the cash-out and count cases are set
  // against.
  OpenTill("Till 1", 100, "Carl");
  Sell("Till 1", "Cash", 1);
  // Till 3 gets a shift opened and closed, so it exists but has none open, for the two no-shift
  // cases.
  OpenTill("Till 3", 0);
  Close("Till 3", 0, 0);

  // Each case pairs a call that must fail with its exact error text and whether it sets the
  // supervisor flag. Only close calls can set that flag.
  struct TCase {
    const char* name;
    std::function<bool(std::string&, bool&)> run;
    const char* error;
    bool needs_supervisor;
  };
  // The builders capture the request by value, so the loop later runs exactly that request. The
  // result object is local and discarded; only the bool, the error and the flag are checked.
  auto open = [this](TShiftOpenRequest req) {
    return [this, req](std::string& e, bool&) { TShiftRecord s; return Db().OpenShift(req, s, e); };
  };
  auto cash = [this](TShiftCashRequest req) {
    return [this, req](std::string& e, bool&) { TShiftCashRecord r; return Db().ShiftCash(req, r, e); };
  };
  auto close = [this](TShiftCloseRequest req) {
    return [this, req](std::string& e, bool& needs) { TShiftFigures f; return Db().CloseShift(req, f, needs, e); };
  };
  // These counts match Till 1 exactly, so the cases that use them fail only for the reason they
  // name.
  const std::vector<TShiftCount> exact = {{"Cash", 2950}, {"M-Pesa", 0}};
  // An amount of 0.001 fails as zero, and blank till names or reasons count as empty. Cash and
  // cash are the same method. 2939.99 is 10.01 short, and a 2950.01 cash-out exceeds the 2950
  // drawer by a cent.
  const std::vector<TCase> cases = {
      {"no till", open({.workstation = "  ", .opening_float = 5}), "Name the till (workstation) the shift is for.", false},
      {"negative float", open({.workstation = "Till 2", .opening_float = -1}), "Opening float cannot be negative.", false},
      {"second open shift", open({.workstation = "Till 1", .opening_float = 0}),
       "Till 1 already has an open shift, opened by Carl at 2025-03-07 14:05:09.", false},
      {"direction", cash({.workstation = "Till 1", .direction = "sideways", .amount = 5, .reason = "x"}),
       "Direction must be \"in\" or \"out\".", false},
      {"no amount", cash({.workstation = "Till 1", .direction = "in", .amount = 0.001, .reason = "x"}),
       "Amount must be greater than zero.", false},
      {"no reason", cash({.workstation = "Till 1", .direction = "out", .amount = 5, .reason = " "}),
       "Give a reason for the cash paid in or out.", false},
      {"no shift for cash", cash({.workstation = "Till 3", .direction = "in", .amount = 5, .reason = "x"}),
       "Till 3 has no open shift. Open a shift first.", false},
      {"more out than in the drawer", cash({.workstation = "Till 1", .direction = "out", .amount = 2950.01, .reason = "bank"}),
       "Cash out (KES 2,950.01) is more than the cash expected in the drawer (KES 2,950.00).", false},
      {"no M-Pesa count", close({.workstation = "Till 1", .counted = {{"Cash", 2950}}, .staff_name = "Carl"}),
       "Enter the counted amount for Cash and M-Pesa.", false},
      {"misspelt method", close({.workstation = "Till 1", .counted = {{"Cashh", 1}, {"M-Pesa", 0}}}),
       "Unknown payment method in the counts: Cashh.", false},
      {"counted twice", close({.workstation = "Till 1", .counted = {{"Cash", 1}, {"cash", 1}, {"M-Pesa", 0}}}),
       "Cash is counted twice.", false},
      {"negative count", close({.workstation = "Till 1", .counted = {{"Cash", -1}, {"M-Pesa", 0}}}),
       "Counted amounts cannot be negative.", false},
      {"more left than counted",
       close({.workstation = "Till 1", .counted = exact, .cash_left = 3000, .cash_left_given = true}),
       "Cash left in the drawer must be between 0 and the cash counted.", false},
      {"no shift to close", close({.workstation = "Till 3", .counted = exact}),
       "Till 3 has no open shift. Open a shift first.", false},
      {"another's shift", close({.workstation = "Till 1", .counted = exact, .staff_name = "Dora"}),
       "Only a manager can close a shift someone else opened.", false},
      {"short beyond the tolerance",
       close({.workstation = "Till 1", .counted = {{"Cash", 2939.99}, {"M-Pesa", 0}}, .staff_name = "Carl"}),
       "The count is over or short by more than the tolerance: a supervisor's PIN is needed.", true},
      {"over beyond the tolerance",
       close({.workstation = "Till 1", .counted = {{"Cash", 2950}, {"M-Pesa", 10.01}}, .staff_name = "Carl"}),
       "The count is over or short by more than the tolerance: a supervisor's PIN is needed.", true},
  };
  // A byte snapshot of the database files, taken before any case runs.
  const std::string before = FilesBytes();
  for (const TCase& c : cases) {
    std::string error;
    bool needs = false;
    // Each case must fail, report exactly its message, set needs only where listed, and leave no
    // transaction open.
    EXPECT_FALSE(c.run(error, needs)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(needs, c.needs_supervisor) << c.name;
    EXPECT_FALSE(Db().InTransaction()) << c.name;
  }
  // Checked once after all cases, so the whole run of refusals together must have written nothing.
  EXPECT_EQ(FilesBytes(), before);

  // Exactly at the tolerance, and a manager closing another's shift, pass.
  TShiftFigures z;
  bool needs = false;
  std::string error;
  // Counted 2940 is exactly 10 short, equal to the tolerance, so no supervisor is needed. A name
  // other than the opener's may close because may_close_others is set.
  ASSERT_TRUE(Db().CloseShift({.workstation = "Till 1",
                               .counted = {{"Cash", 2940}, {"M-Pesa", 0}},
                               .staff_name = "Mary",
                               .may_close_others = true},
                              z, needs, error))
      << error;
  // No supervisor was needed, so none is recorded. closed_by holds the closing staff name.
  EXPECT_EQ(z.shift.supervisor, "");
  EXPECT_EQ(z.shift.closed_by, "Mary");
}

TEST_F(DepotShiftsTest, ASupervisorAllowsAShortBeyondTheToleranceAndIsRecorded) {
  // With a tolerance of 0 any difference needs a supervisor. Naming one in the close lets 2800
  // against the expected 2850 through and stores the name on the shift.
  Tolerance(0);
  OpenTill("Till 1", 0);
  Sell("Till 1", "Cash", 1);
  const TShiftFigures z = Close("Till 1", 2800, 0, "Mary Manager");
  EXPECT_EQ(z.shift.supervisor, "Mary Manager");
  EXPECT_EQ(TJson::parse(z.shift.z_report)["difference"]["Cash"].get<double>(), -50);
}

TEST_F(DepotShiftsTest, WithShiftsOnATillSellsOnlyInAnOpenShift) {
  TSaleRequest req;
  req.head = TestOrder();
  // A water sale with its shell returned and no sale_type given.
  req.lines = {{.cylinder_id = water_, .qty = 1, .empties_returned = 1}};
  req.workstation = "Till 1";
  TSaleResult out;
  std::string error;

  // Off: a till without a shift sells as before, in no shift.
  ASSERT_TRUE(Db().CreateSale(req, out, error)) << error;
  EXPECT_EQ(out.sale.shift_id, 0);

  // Enables shifts with no tolerance. From here, a till sale with no open shift at that till is
  // refused.
  Tolerance(0, true);
  const std::string before = FilesBytes();
  // The refusal sets shift_required, and the file bytes show that no part of the sale was written.
  EXPECT_FALSE(Db().CreateSale(req, out, error));
  EXPECT_EQ(error, "Open a shift at Till 1 before selling.");
  EXPECT_TRUE(out.shift_required);
  EXPECT_EQ(FilesBytes(), before);

  // A sale with no till (an integration, a replay) belongs to no shift.
  req.workstation = "";
  ASSERT_TRUE(Db().CreateSale(req, out, error)) << error;
  EXPECT_EQ(out.sale.shift_id, 0);

  // Once a shift is open, the same request is stamped with the shift's id and counted by the X.
  const TShiftRecord shift = OpenTill("Till 1", 0);
  req.workstation = "Till 1";
  ASSERT_TRUE(Db().CreateSale(req, out, error)) << error;
  EXPECT_EQ(out.sale.shift_id, shift.id);
  EXPECT_EQ(X("Till 1").sales_count, 1);
}

TEST_F(DepotShiftsTest, DepositsTakenAndReleasedAtTheTillShowApartFromTheDrawer) {
  OpenTill("Till 1", 0);
  // Two refills with one shell brought: one deposit of 4,050 booked to Jane.
  TSaleRequest req;
  req.head = TestOrder();
  req.head.payment_method = "Cash";
  req.lines = {{.cylinder_id = gas_, .sale_type = "Refill Exchange", .qty = 2, .empties_returned = 1}};
  req.workstation = "Till 1";
  TSaleResult sale;
  std::string error;
  ASSERT_TRUE(Db().CreateSale(req, sale, error)) << error;
  // Two refills with one shell returned leave one shell owed, so one 4050 deposit is booked. With
  // deposits in money off, it is recorded, not taken as cash.
  EXPECT_EQ(sale.sale.deposit_booked, 4050);
  // A sale books the deposit of its day, whatever the catalogue says later.
  int32_t id = 0;
  // Raising the catalogue deposit to 9999 affects only later sales. The second identical sale
  // books 9999, so deposits_taken is 4050 + 9999 = 14049.
  ASSERT_TRUE(Db().SaveCylinder({.id = gas_, .sku = "KGAS-13", .brand_name = "K-Gas 13kg", .category = "13kg",
                                 .refill_price = 2850, .outright_price = 6900, .deposit_value = 9999,
                                 .full_stock = 498, .empty_stock = 501},
                                id, error))
      << error;
  ASSERT_TRUE(Db().CreateSale(req, sale, error)) << error;

  int32_t ledger_id = 0;
  {
    // The ledger row owing two shells is the one both sales added to; the test finds it by that
    // count.
    TStatement st = Db().Prepare("SELECT id FROM empties_ledger WHERE empties_owed = 2;");
    ASSERT_TRUE(st.Step());
    ledger_id = st.Int(0);
  }
  // One shell back at another till, one at Till 1: half of the 14,049 held each.
  for (const char* till : {"Till 2", "Till 1"}) {
    TEmptiesReturnResult back;
    ASSERT_TRUE(Db().ReturnEmpties({.ledger_id = ledger_id, .qty = 1, .workstation = till}, back, error)) << error;
  }
  const TShiftFigures x = X("Till 1");
  // Each returned shell releases half of the 14049 held, 7024.5. Only the shell returned at Till 1
  // counts in Till 1's shift; the Till 2 return is not counted here.
  EXPECT_EQ(x.deposits_taken, 4050 + 9999);
  EXPECT_EQ(x.deposits_released, 7024.5);
  // Neither is drawer cash: the expected cash is the sales' own.
  EXPECT_EQ(ShiftReportJson(x)["expected"]["Cash"].get<double>(), x.sales_total);
  // Counting exactly the sales total closes with no difference, and the stored Z keeps both
  // deposit figures.
  const TShiftFigures z = Close("Till 1", x.sales_total, 0);
  const TJson stored = TJson::parse(z.shift.z_report);
  EXPECT_EQ(stored["deposits_taken"].get<double>(), 14049);
  EXPECT_EQ(stored["deposits_released"].get<double>(), 7024.5);
}

// Where the depot takes deposits in money the customer pays the deposit
// with the sale and gets it back from the drawer with the shells: the
// drawer holds it meanwhile, the sales total never does.
TEST_F(DepotShiftsTest, WithDepositsInMoneyTheDrawerTakesThemAndPaysThemBack) {
  std::string error;
  // deposits_in_money makes deposits money that is collected with the sale and paid back at the
  // till. enabled stays 0, so shifts remain optional.
  ASSERT_TRUE(Db().SaveShiftSettings({.enabled = 0, .tolerance = 0, .deposits_in_money = 1}, error)) << error;
  OpenTill("Till 1", 1000);
  TSaleRequest req;
  req.head = TestOrder();
  req.head.payment_method = "Cash";
  req.lines = {{.cylinder_id = gas_, .sale_type = "Refill Exchange", .qty = 2, .empties_returned = 1}};
  req.workstation = "Till 1";
  req.tendered_given = true;
  req.cash_tendered = 9000;  // the two refills (5,700) but not the deposit (4,050)
  TSaleResult sale;
  // 9000 is short of 5700 + 4050 = 9750, so the sale is refused with a message naming the total
  // with the deposit.
  EXPECT_FALSE(Db().CreateSale(req, sale, error));
  EXPECT_NE(error.find("is less than the total (KES 9,750.00 with the deposit)"), std::string::npos) << error;
  // With 10000 tendered, total_amount stays 5700 (sales only), the payment is 9750 including the
  // deposit, and the change is 250.
  req.cash_tendered = 10000;
  ASSERT_TRUE(Db().CreateSale(req, sale, error)) << error;
  EXPECT_EQ(sale.sale.total_amount, 5700);
  EXPECT_EQ(sale.sale.deposit_paid, 4050);
  EXPECT_EQ(sale.payment.amount, 9750);
  EXPECT_EQ(sale.payment.change_given, 250);
  // While the deposit is held, the drawer expects the 1000 float + the full 9750 payment.
  EXPECT_EQ(X("Till 1").methods.at(0).expected, 1000 + 9750);

  int32_t ledger_id = 0;
  {
    TStatement st = Db().Prepare("SELECT id FROM empties_ledger WHERE empties_owed = 1;");
    ASSERT_TRUE(st.Step());
    ledger_id = st.Int(0);
  }
  TEmptiesReturnResult back;
  // Returning the one owed shell at Till 1 pays the 4050 back out of the drawer, as
  // deposit_paid_back shows.
  ASSERT_TRUE(Db().ReturnEmpties({.ledger_id = ledger_id, .qty = 1, .workstation = "Till 1"}, back, error)) << error;
  EXPECT_TRUE(back.deposit_paid_back);
  EXPECT_EQ(back.deposit_released, 4050);

  // After the return, taken, paid, paid back and released are all 4050, and the drawer expects
  // 1000 + 5700 because the deposit went in and out.
  const TShiftFigures x = X("Till 1");
  EXPECT_EQ(x.sales_total, 5700);
  EXPECT_EQ(x.deposits_taken, 4050);
  EXPECT_EQ(x.deposits_paid, 4050);
  EXPECT_EQ(x.deposits_paid_back, 4050);
  EXPECT_EQ(x.deposits_released, 4050);
  EXPECT_EQ(x.methods.at(0).payment_method, "Cash");
  EXPECT_EQ(x.methods.at(0).expected, 1000 + 5700) << "the deposit came in and went out again";

  // Switched back to recording only: a sale's payment is its own total again.
  ASSERT_TRUE(Db().SaveShiftSettings({.enabled = 0, .tolerance = 0, .deposits_in_money = 0}, error)) << error;
  // With money deposits off, the payment covers only the sale, so tendering 5700 suffices. The
  // deposit is booked but not paid.
  req.cash_tendered = 5700;
  ASSERT_TRUE(Db().CreateSale(req, sale, error)) << error;
  EXPECT_EQ(sale.sale.deposit_booked, 4050);
  EXPECT_EQ(sale.sale.deposit_paid, 0);
  EXPECT_EQ(sale.payment.amount, 5700);
}

TEST_F(DepotShiftsTest, TheDayHoldsTheShiftsOpenedThatDayInOrder) {
  // The first shift opens on the fixture's current day and closes as Z 1.
  OpenTill("Till 1", 0, "Carl");
  Sell("Till 1", "Cash", 1);
  Close("Till 1", 2850, 0);
  now_ += 24 * 3600;  // the next day: a closed shift and one still open
  OpenTill("Till 1", 0, "Dora");
  Close("Till 1", 0, 0);
  OpenTill("Till 2", 100, "Eve");
  Sell("Till 2", "Cash", 2);

  // Shifts are grouped by the day they were opened: none the day before, one on the first day, two
  // on the next.
  EXPECT_EQ(Db().ShiftsOfDay("2025-03-06").size(), 0u);
  EXPECT_EQ(Db().ShiftsOfDay("2025-03-07").size(), 1u);
  const std::vector<TShiftFigures> day = Db().ShiftsOfDay("2025-03-08");
  ASSERT_EQ(day.size(), 2u);
  // Listed in opening order: first the closed shift with its Z number and stored report, then the
  // open one, whose figures are computed live as the 100 float + 2 × 2850 cash.
  EXPECT_EQ(day[0].shift.opened_by, "Dora");
  EXPECT_EQ(day[0].shift.z_no, 2);
  EXPECT_FALSE(day[0].shift.z_report.empty());
  EXPECT_EQ(day[1].shift.status, kShiftOpen);
  EXPECT_EQ(day[1].sales_count, 1);
  EXPECT_EQ(day[1].methods.front().expected, 100 + 2 * 2850);
}

}  // namespace
}  // namespace tovani::testing
