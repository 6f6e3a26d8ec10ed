// Corrections against a real file: a void of every kind of sale brings
// stock, the empties ledger, the riders' counters, the takings and the
// drawer back to what they were before it; a line is corrected once for
// the quantity it had; a void after the shift closed is refused in favour
// of a return; above the limit a supervisor is needed, and the refusal is
// audited with nothing else written; a random mix keeps the books balanced.
#include <cmath>
#include <map>
#include <random>

#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// Gas and water start with 500 full and 500 empty, the grill with 50 full. The other tests measure
// from these counts.
class DepotCorrectionsTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    gas_ = AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 4050, 500, 500);
    water_ = AddItem("WTR-20", "Water 20L", "Water 20L", 250, 900, 500, 500, 500);
    grill_ = AddItem("GRILL", "Burner grill", "Accessory", 0, 1200, 0, 50);
    rider_ = AddRider("Otieno");
    // No supervisor needed but where a test says so.
    std::string error;
    // The high limit means no correction needs a supervisor unless a test lowers it.
    EXPECT_TRUE(Db().SaveCorrectionSettings({.approval_limit = 1000000}, error)) << error;
  }

  TShiftRecord OpenTill(const std::string& till) {
    TShiftRecord shift;
    std::string error;
    // The opening float is 5000, which is where the till's expected cash starts.
    EXPECT_TRUE(Db().OpenShift({.workstation = till, .opening_float = 5000}, shift, error)) << error;
    return shift;
  }

  // Each sale is built from TestOrder with the given method, M-Pesa code, rider and till, and must
  // succeed.
  TSaleResult Sell(std::vector<TSaleLine> lines, const char* method, int32_t rider = 0, const char* code = "",
                   const std::string& till = "Till 1") {
    TSaleRequest req;
    req.head = TestOrder();
    req.head.payment_method = method;
    req.head.mpesa_ref = code;
    req.head.rider_id = rider;
    req.lines = std::move(lines);
    req.workstation = till;
    TSaleResult out;
    std::string error;
    EXPECT_TRUE(Db().CreateSale(req, out, error)) << error;
    return out;
  }

  bool Correct(TCorrectionRequest req, TCorrectionResult& out, std::string& error) {
    // A default reason and till mean each case sets only the fields it tests.
    if (req.reason_code.empty()) req.reason_code = "wrong_qty";
    if (req.workstation.empty()) req.workstation = "Till 1";
    return Db().CreateCorrection(req, out, error);
  }

  // Everything a sale moves, as the owner reads it.
  std::vector<std::string> Books() {
    std::vector<std::string> all =
        QueryRows(Conn(), "SELECT id, full_stock, empty_stock, customer_held_empties FROM cylinders ORDER BY id;");
    for (auto& row : QueryRows(Conn(), "SELECT id, deliveries_count, ROUND(cash_collected, 2), "
                                       "ROUND(mpesa_collected, 2) FROM riders ORDER BY id;"))
      all.push_back("rider " + row);
    for (auto& row : QueryRows(Conn(), "SELECT customer_phone, cylinder_id, empties_owed, ROUND(deposit_held, 2) "
                                       "FROM empties_ledger WHERE empties_owed <> 0 OR deposit_held <> 0 ORDER BY id;"))
      all.push_back("ledger " + row);
    TDepotKpis k;
    Db().ComputeKpis(k);
    all.push_back("revenue " + std::to_string(k.sales_revenue) + " today " + std::to_string(k.sales_today) +
                  " deposits " + std::to_string(k.deposit_held_total));
    TShiftFigures x;
    if (Db().OpenShiftFigures("Till 1", x))
      for (size_t i = 0; i < 2; ++i)
        all.push_back("expected " + x.methods[i].payment_method + " " + std::to_string(x.methods[i].expected));
    return all;
  }

  int32_t gas_ = 0, water_ = 0, grill_ = 0, rider_ = 0;
};

TEST_F(DepotCorrectionsTest, AVoidOfEveryKindOfSaleBringsTheBooksBackToBeforeIt) {
  OpenTill("Till 1");
  struct TCase {
    const char* name;
    std::vector<TSaleLine> lines;
    const char* method;
    bool rider;
    const char* code;
    const char* refund_ref;
  };
  // The fifth field of a line, when it is not zero, sets the line's price. In the supervisor test
  // the grill is sold at 900, which stays under that test's limit of 1000.
  const std::vector<TCase> cases = {
      {"refill exchange, one shell kept", {{gas_, "Refill Exchange", 3, 2, 0}}, "Cash", false, "", ""},
      {"outright", {{gas_, "Outright + Cylinder", 1, 0, 0}}, "M-Pesa", true, "QK12AB34C1", "RV12AB34C1"},
      {"empty on credit, deposit held", {{gas_, "Credit Empty", 2, 0, 0}}, "Credit", false, "", ""},
      {"accessory", {{grill_, "Accessory", 2, 0, 0}}, "Cash", false, "", ""},
      {"water by a rider", {{water_, "Refill Exchange", 4, 1, 0}}, "Cash", true, "", ""},
      {"several lines by a rider",
       {{gas_, "Refill Exchange", 2, 0, 0}, {water_, "Credit Empty", 1, 0, 0}, {grill_, "Accessory", 1, 0, 999}},
       "Cash", true, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = Books();
    TSaleResult sale = Sell(c.lines, c.method, c.rider ? rider_ : 0, c.code);
    // The sale must change the books; otherwise getting them back after the void would prove
    // nothing.
    ASSERT_NE(Books(), before);
    TCorrectionResult out;
    std::string error;
    // The M-Pesa case passes a reversal code, which the engine asks for when refunding by M-Pesa.
    ASSERT_TRUE(Correct({.kind = "void", .sale_ref = sale.sale.sale_ref, .refund_ref = c.refund_ref}, out, error))
        << error;
    // A full void gives back the sale's whole total.
    EXPECT_EQ(out.amount, sale.sale.total_amount);
    EXPECT_EQ(out.lines.size(), c.lines.size());
    EXPECT_EQ(Books(), before);
    // The order rows stay exactly as they were sold.
    for (const TDeliveryRecord& d : sale.orders) {
      TDeliveryRecord now;
      ASSERT_TRUE(Db().GetDelivery(d.id, now));
      EXPECT_EQ(now.total_amount, d.total_amount);
      EXPECT_EQ(now.qty, d.qty);
    }
  }

  // One line of a sale, then the rest of it.
  const std::vector<std::string> before = Books();
  TSaleResult sale = Sell({{gas_, "Refill Exchange", 2, 1, 0}, {water_, "Refill Exchange", 3, 3, 0}}, "Cash", rider_);
  TCorrectionResult out;
  std::string error;
  // Voiding the water line alone gives back 3 × 250 = 750. Water returns to 500 full, and gas
  // stays at 500 − 2 = 498.
  ASSERT_TRUE(Correct({.kind = "void", .order_no = sale.orders[1].order_no}, out, error)) << error;
  EXPECT_EQ(out.amount, 750);
  EXPECT_EQ(Item(water_).full_stock, 500);
  EXPECT_EQ(Item(gas_).full_stock, 498);
  // The sale void now covers only the one line that has something left.
  ASSERT_TRUE(Correct({.kind = "void", .sale_ref = sale.sale.sale_ref}, out, error)) << error;
  EXPECT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(Books(), before);

  // The X report shows the corrections apart from the sales.
  TShiftFigures x;
  ASSERT_TRUE(Db().OpenShiftFigures("Till 1", x));
  // Seven sales: six cases plus this one. Eight corrections: six sale voids and two for the last
  // sale, although the voids covered ten lines.
  EXPECT_EQ(x.sales_count, 7);
  EXPECT_EQ(x.corrections_count, 8);
  EXPECT_GT(x.corrections_cash, 0);
  // The outright M-Pesa case alone gave back at least its 6900 price.
  EXPECT_GT(x.corrections_mpesa, 6900);
}

TEST_F(DepotCorrectionsTest, ALineIsCorrectedOnceForWhatItHadAndAClosedShiftTakesAReturn) {
  OpenTill("Till 1");
  TSaleResult sale = Sell({{gas_, "Refill Exchange", 3, 3, 0}}, "Cash");
  const std::string no = sale.orders[0].order_no, ref = sale.sale.sale_ref;
  TCorrectionResult out;
  std::string error;
  // Voiding 1 of the 3 units gives back 2850 and leaves 2 units to correct.
  ASSERT_TRUE(Correct({.kind = "void", .order_no = no, .qty = 1}, out, error)) << error;
  EXPECT_EQ(out.amount, 2850);

  struct TCase {
    TCorrectionRequest req;
    const char* error;
  };
  // Each refusal must leave the corrections table as it was.
  const TCase refusals[] = {
      {{.kind = "return", .order_no = no, .qty = 3},
       "Quantity to correct must be between 1 and 2: order GW-2025-001 has 2 unit(s) left to correct."},
      {{.kind = "cancel", .order_no = no}, "Kind must be \"void\" or \"return\"."},
      {{.kind = "void"}, "Name the order (order_no) or the sale (sale_ref) to correct."},
      {{.kind = "void", .order_no = no, .reason_code = "other"}, "Describe the reason for the correction."},
      {{.kind = "void", .order_no = no, .reason_code = "oops"},
       "Choose a reason: wrong_item, wrong_qty, wrong_price, customer_returned, duplicate or other."},
      {{.kind = "void", .order_no = "GW-2025-999"}, "Order GW-2025-999 was not found."},
      {{.kind = "void", .order_no = no, .refund_method = "mpesa", .refund_ref = "short"},
       "Enter the M-Pesa reversal code (10 letters and digits), or choose to_follow."},
      {{.kind = "void", .order_no = no, .refund_method = "cheque"}, "Refund method must be cash, mpesa, to_follow or none."},
  };
  for (const TCase& c : refusals) {
    const std::vector<std::string> before = QueryRows(Conn(), "SELECT * FROM corrections;");
    EXPECT_FALSE(Correct(c.req, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM corrections;"), before);
  }
  // The sale void takes the 2 units left: 2 × 2850 = 5700.
  ASSERT_TRUE(Correct({.kind = "void", .sale_ref = ref}, out, error)) << error;
  EXPECT_EQ(out.amount, 5700);
  // Once the line is fully corrected, any further correction of it is refused.
  EXPECT_FALSE(Correct({.kind = "void", .order_no = no}, out, error));
  EXPECT_EQ(error, "Order GW-2025-001 was already corrected in full.");

  // After the close a void is refused with a return offered; the return
  // books its money in the shift open now.
  TSaleResult later = Sell({{water_, "Refill Exchange", 2, 2, 0}}, "Cash");
  TShiftFigures z;
  bool needs = false;
  ASSERT_TRUE(Db().CloseShift(
      {.workstation = "Till 1", .counted = {{"Cash", 2000}, {"M-Pesa", 0}}, .supervisor = "Boss"}, z, needs, error))
      << error;
  // The Z report counts two corrections with 2850 + 5700 = 8550 paid out in cash.
  EXPECT_EQ(z.corrections_count, 2);
  EXPECT_EQ(z.corrections_cash, 8550);
  EXPECT_NE(z.shift.z_report.find("\"corrections\""), std::string::npos);
  // This sale's shift is now closed, so a void is refused.
  EXPECT_FALSE(Correct({.kind = "void", .order_no = later.orders[0].order_no}, out, error));
  EXPECT_EQ(error, "The shift of sale " + later.sale.sale_ref + " is closed: record a return instead.");
  const TShiftRecord next = OpenTill("Till 1");
  ASSERT_TRUE(Correct({.kind = "return", .order_no = later.orders[0].order_no, .qty = 1, .reason_code = "customer_returned"},
                      out, error))
      << error;
  // The return is booked in the shift opened after the close, not in the closed shift of the sale.
  EXPECT_EQ(out.lines[0].shift_id, next.id);
  TShiftFigures x;
  ASSERT_TRUE(Db().OpenShiftFigures("Till 1", x));
  EXPECT_EQ(x.sales_count, 0);
  EXPECT_EQ(x.corrections_count, 1);
  // Expected cash is the 5000 float less the 250 refund for one water.
  EXPECT_EQ(x.methods[0].expected, 5000 - 250);
  EXPECT_EQ(Item(water_).full_stock, 499);
  // The water sale left 498 full and 502 empty. The return brings a full unit back and takes an
  // empty out again, giving 499 and 501.
  EXPECT_EQ(Item(water_).empty_stock, 501);
}

TEST_F(DepotCorrectionsTest, AboveTheLimitASupervisorIsNeededAndTheRefusalIsAudited) {
  std::string error;
  ASSERT_TRUE(Db().SaveCorrectionSettings({.approval_limit = 1000}, error)) << error;
  // The sale is made with no till named, and this test opens no shift.
  TSaleResult sale = Sell({{gas_, "Refill Exchange", 1, 1, 0}, {grill_, "Accessory", 1, 0, 900}}, "Cash", 0, "", "");
  TCorrectionResult out;
  // Under the limit: no one else needed.
  ASSERT_TRUE(Correct({.kind = "void", .order_no = sale.orders[1].order_no, .staff_name = "Carl"}, out, error)) << error;
  EXPECT_EQ(out.lines[0].supervisor, "");

  // Every table except audit_log, so the refused void can be shown to have written the audit row
  // and nothing else.
  auto everything_but_the_log = [this] {
    std::vector<std::string> all;
    for (const char* t : {"cylinders", "riders", "deliveries", "empties_ledger", "sales", "corrections", "shift_cash"})
      for (auto& row : DumpTable(Conn(), t)) all.push_back(row);
    return all;
  };
  const std::vector<std::string> before = everything_but_the_log();
  const long long logged = QueryInt(Conn(), "SELECT COUNT(*) FROM audit_log;");
  // The remaining 2850 is above 1000, so the void is refused and needs_supervisor is set.
  EXPECT_FALSE(Correct({.kind = "void", .sale_ref = sale.sale.sale_ref, .staff_name = "Carl"}, out, error));
  EXPECT_TRUE(out.needs_supervisor);
  EXPECT_EQ(error, "A correction of KES 2,850.00 is above the limit of KES 1,000.00: a supervisor's PIN is needed.");
  EXPECT_EQ(everything_but_the_log(), before);
  EXPECT_EQ(QueryRows(Conn(), "SELECT actor, event FROM audit_log ORDER BY id DESC LIMIT 1;"),
            std::vector<std::string>{"Carl|Void of sale " + sale.sale.sale_ref +
                                     " for KES 2,850.00 refused: no supervisor's PIN"});
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM audit_log;"), logged + 1);

  ASSERT_TRUE(Correct({.kind = "void", .sale_ref = sale.sale.sale_ref, .reason_code = "other",
                       .reason_text = "Typed 13 kg for 6 kg", .staff_name = "Carl", .supervisor = "Mary"},
                      out, error))
      << error;
  EXPECT_EQ(out.lines[0].supervisor, "Mary");
  // "correction 2" refers to the second correction row; the first was the grill void.
  EXPECT_EQ(QueryRows(Conn(), "SELECT event FROM audit_log ORDER BY id DESC LIMIT 1;"),
            std::vector<std::string>{"Void of sale " + sale.sale.sale_ref +
                                     " for KES 2,850.00 (correction 2), reason other: Typed 13 kg for 6 kg, refund "
                                     "cash, approved by Mary"});
  // A sale of another day is only returned.
  now_ += 24 * 3600;
  EXPECT_FALSE(Correct({.kind = "void", .sale_ref = sale.sale.sale_ref}, out, error));
  EXPECT_EQ(error, "Sale " + sale.sale.sale_ref + " was already corrected in full.");
}

// A seeded mix of sales and corrections, every correction checked against
// a model of what each line still has to give back.
TEST_F(DepotCorrectionsTest, ARandomMixOfSalesAndCorrectionsKeepsTheBooksBalanced) {
  std::mt19937 rng(20251214);
  // Modulo of the seeded engine gives 0 to n − 1, the same on every run.
  auto pick = [&rng](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  const int32_t rider2 = AddRider("Wanjiku");
  // Enough stock that no sale is refused for want of it.
  AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 4050, 2000, 500);
  AddItem("WTR-20", "Water 20L", "Water 20L", 250, 900, 500, 2000, 500);
  AddItem("GRILL", "Burner grill", "Accessory", 0, 1200, 0, 2000);
  // Each line keeps the order as sold and the units it still has to give back.
  struct TLine {
    TDeliveryRecord order;
    int32_t left = 0;
  };
  std::vector<TLine> lines;
  std::vector<TSaleResult> sales;
  const char* const kTypes[] = {"Refill Exchange", "Credit Empty", "Outright + Cylinder"};
  const char* const kMethods[] = {"Cash", "M-Pesa", "Credit", "Bank"};
  double revenue = 0;
  int voids = 0, returns = 0, refused = 0;
  for (int step = 0; step < 240 && !HasFatalFailure(); ++step) {
    // A sale is made when there is nothing to correct yet, otherwise two times in five.
    if (lines.empty() || pick(5) < 2) {
      std::vector<TSaleLine> sale_lines;
      for (int n = 1 + pick(3); n > 0; --n) {
        const int32_t item = std::vector<int32_t>{gas_, water_, grill_}[pick(3)];
        const int32_t qty = 1 + pick(3);
        // Each line has 1 to 3 units, returns 0 to all of them, and uses the catalogue price.
        sale_lines.push_back({item, kTypes[pick(3)], qty, pick(qty + 1), 0.0});
      }
      const int32_t rider = std::vector<int32_t>{0, rider_, rider2}[pick(3)];
      const char* method = kMethods[pick(4)];
      TSaleRequest req;
      req.head = TestOrder();
      // Only three phones are used, so ledger lines are shared across sales.
      req.head.customer_phone = "07110000" + std::to_string(10 + pick(3));
      req.head.payment_method = method;
      req.head.rider_id = rider;
      // M-Pesa sales are marked to follow, so no payment code is needed.
      req.mpesa_to_follow = std::string(method) == "M-Pesa";
      req.lines = sale_lines;
      TSaleResult out;
      std::string error;
      ASSERT_TRUE(Db().CreateSale(req, out, error)) << error;
      revenue += out.sale.total_amount;
      for (const TDeliveryRecord& d : out.orders) lines.push_back({d, d.qty});
      sales.push_back(out);
      continue;
    }
    const bool whole_sale = pick(4) == 0;
    const bool is_void = pick(2) == 0;
    TCorrectionRequest req{.kind = is_void ? "void" : "return", .reason_code = "wrong_item"};
    std::vector<TLine*> touched;
    std::string refusal;
    if (whole_sale) {
      const TSaleResult& s = sales[pick(static_cast<int32_t>(sales.size()))];
      req.sale_ref = s.sale.sale_ref;
      // The sale's lines are the orders in its id range that still have units left. If there are
      // none, the engine must refuse.
      for (TLine& l : lines)
        if (l.order.id >= s.sale.first_order_id && l.order.id <= s.sale.last_order_id && l.left > 0)
          touched.push_back(&l);
      if (touched.empty()) refusal = "Sale " + s.sale.sale_ref + " was already corrected in full.";
    } else {
      TLine& l = lines[pick(static_cast<int32_t>(lines.size()))];
      req.order_no = l.order.order_no;
      // A qty of 0 asks for everything left. Up to 3 can be more than remains, which is refused.
      req.qty = pick(4);  // 0: the whole of what is left
      const int32_t qty = req.qty > 0 ? req.qty : l.left;
      if (l.left == 0) refusal = "Order " + l.order.order_no + " was already corrected in full.";
      else if (qty > l.left)
        refusal = "Quantity to correct must be between 1 and " + std::to_string(l.left) + ": order " +
                  l.order.order_no + " has " + std::to_string(l.left) + " unit(s) left to correct.";
      else touched.push_back(&l);
    }
    const std::vector<std::string> before = Books();
    TCorrectionResult out;
    std::string error;
    const bool ok = Correct(req, out, error);
    if (!refusal.empty()) {
      ++refused;
      ASSERT_FALSE(ok);
      ASSERT_EQ(error, refusal);
      ASSERT_EQ(Books(), before);
      continue;
    }
    ASSERT_TRUE(ok) << error;
    double expected = 0;
    for (TLine* l : touched) {
      const int32_t qty = req.qty > 0 ? req.qty : l->left;
      // The sum is in whole cents and is read after the correction, so it includes it.
      const long long so_far = QueryInt(Conn(), "SELECT COALESCE(SUM(CAST(ROUND(amount * 100) AS INTEGER)), 0) FROM "
                                                "corrections WHERE order_id = " + std::to_string(l->order.id) + ";");
      l->left -= qty;
      // Once a line is all given back its corrections add up to what it
      // took: with the fee when a void ends it, without after a delivery.
      if (l->left == 0) {
        // A line corrected to zero must add up to its total by a void, but only to its total less
        // the delivery fee by a return.
        ASSERT_EQ(so_far, std::llround(100 * (is_void ? l->order.total_amount
                                                      : l->order.total_amount - l->order.delivery_fee)))
            << l->order.order_no;
      } else {
        // Only partial corrections have an amount the test can predict: quantity × unit price,
        // rounded.
        expected += RoundMoney(qty * l->order.unit_price);
      }
    }
    // The amount is checked only for a single order that still has units left.
    if (!req.order_no.empty() && touched[0]->left > 0) {
      ASSERT_EQ(out.amount, expected);
    }
    revenue -= out.amount;
    (is_void ? voids : returns) += 1;

    // The books: every shell accounted for, the riders' counters what their
    // orders less their reversals add up to, revenue net of corrections.
    for (const int32_t item : {gas_, water_, grill_}) {
      const TCylinderRecord c = Item(item);
      ASSERT_EQ(QueryInt(Conn(), "SELECT COALESCE(SUM(empties_owed), 0) FROM empties_ledger WHERE cylinder_id = " +
                                     std::to_string(item) + ";"),
                c.customer_held_empties);
      const long long sold = QueryInt(Conn(), "SELECT COALESCE(SUM(qty), 0) FROM deliveries WHERE cylinder_id = " +
                                                  std::to_string(item) + ";");
      const long long back = QueryInt(Conn(), "SELECT COALESCE(SUM(c.full_back), 0) FROM corrections c JOIN deliveries d "
                                              "ON d.id = c.order_id WHERE d.cylinder_id = " + std::to_string(item) + ";");
      // Full stock equals 2000 less every unit sold plus every unit corrections brought back.
      ASSERT_EQ(c.full_stock, 2000 - sold + back);
    }
    for (const int32_t rider : {rider_, rider2}) {
      const TRiderRecord r = Rider(rider);
      const std::string id = std::to_string(rider);
      // A rider's count is their orders less the drops recorded by corrections.
      ASSERT_EQ(r.deliveries_count,
                QueryInt(Conn(), "SELECT COUNT(*) FROM deliveries WHERE rider_id = " + id + ";") -
                    QueryInt(Conn(), "SELECT COALESCE(SUM(rider_drops), 0) FROM corrections WHERE rider_id = " + id + ";"));
      // Both sums are taken in cents to avoid float drift.
      ASSERT_NEAR(r.cash_collected,
                  QueryInt(Conn(), "SELECT COALESCE(SUM(CAST(ROUND(total_amount * 100) AS INTEGER)), 0) FROM deliveries "
                                   "WHERE payment_method = 'Cash' AND rider_id = " + id + ";") / 100.0 -
                      QueryInt(Conn(), "SELECT COALESCE(SUM(CAST(ROUND(rider_cash * 100) AS INTEGER)), 0) FROM "
                                       "corrections WHERE rider_id = " + id + ";") / 100.0,
                  1e-6);
      ASSERT_GE(r.cash_collected, -1e-9);
      ASSERT_GE(r.mpesa_collected, -1e-9);
    }
    TDepotKpis k;
    Db().ComputeKpis(k);
    // Revenue is every sale's total less every correction's amount.
    ASSERT_NEAR(k.sales_revenue, RoundMoney(revenue), 1e-6);
    ASSERT_GE(k.deposit_held_total, -1e-9);
  }
  // Once every line is given back, all the stock is home and nobody owes a shell.
  for (TSaleResult& s : sales) {
    TCorrectionResult out;
    std::string error;
    // Sales already corrected in full are refused here, so the result is not checked.
    Correct({.kind = "void", .sale_ref = s.sale.sale_ref}, out, error);
  }
  for (const int32_t item : {gas_, water_, grill_}) EXPECT_EQ(Item(item).full_stock, 2000);
  EXPECT_EQ(QueryInt(Conn(), "SELECT COALESCE(SUM(empties_owed), 0) FROM empties_ledger;"), 0);
  // The 0.004 margin allows for rounding below half a cent.
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM empties_ledger WHERE deposit_held > 0.004;"), 0);
  // These counts hold for this seed.
  EXPECT_GT(voids, 20);
  EXPECT_GT(returns, 20);
  EXPECT_GT(refused, 5);
}

}  // namespace
}  // namespace tovani::testing
