// Rider trips against a real file: a day's drops reconcile to the cent and
// the unit, an order still out goes with the next trip, a short hand-over
// becomes the rider's debt until paid or written off, a settled trip never
// changes, the cash handed over lands in the till's shift, and every
// refusal leaves the file as it was.
#include <functional>

#include "depot/gas_water_db.h"
#include "depot/shift_report.h"
#include "depot/trip_report.h"
#include "depot/vocabulary.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// SetUp adds the same two items as the shift tests plus two riders. rider_ is the default in every
// helper, and other_rider_ is used for orders and trips kept apart from rider_'s.
class DepotTripsTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    gas_ = AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 4050, 500, 500);
    water_ = AddItem("WTR-20", "Water 20L", "Water 20L", 250, 900, 500, 500, 500);
    rider_ = AddRider("Juma Otieno");
    other_rider_ = AddRider("Ali Hassan");
  }

  // Opens a trip for the given rider, or for rider_ when 0 is passed. It hides the fixture's
  // Open(), which the using declaration brings back for SetUp.
  TTripFigures Open(std::vector<TTripLoadLine> load, double float_amount, int32_t rider = 0) {
    TTripFigures trip;
    std::string error;
    EXPECT_TRUE(Db().OpenTrip({.rider_id = rider ? rider : rider_, .load = std::move(load), .float_amount = float_amount},
                              trip, error))
        << error;
    return trip;
  }
  using TDepotTest::Open;

  // One rider order of `qty` refills with the shells taken back, no fee.
  TDeliveryRecord Drop(int32_t item, int32_t qty, const char* method, const char* code = "", int32_t rider = 0) {
    // The qty shells come back with the order and a zero fee is given explicitly, so the order's
    // amount is qty times the refill price.
    TDeliveryRequest o = TestOrder();
    o.cylinder_id = item;
    o.qty = qty;
    o.empties_returned = qty;
    o.payment_method = method;
    o.mpesa_ref = code;
    o.rider_id = rider ? rider : rider_;
    o.fee_given = true;
    o.delivery_fee = 0;
    const TOrderResult r = Sell(o);
    EXPECT_TRUE(r.ok) << r.error;
    return r.rec;
  }

  // The trip figures count orders by the status set here, such as Delivered and Failed.
  void Mark(const TDeliveryRecord& d, const char* status) {
    std::string error;
    EXPECT_TRUE(Db().UpdateDeliveryStatus(d.id, status, error)) << error;
  }

  // Settles a trip from the fulls and shells brought back and the counted money, received at a
  // till under one fixed staff name that the hand-over and ledger record. When preview is set, the
  // same figures are computed without writing.
  TTripFigures Close(int32_t trip_id, std::vector<TTripReturnLine> returned, double cash, double mpesa,
                     const std::string& till = "Till 1", bool preview = false) {
    TTripFigures out;
    bool shift_required = false;
    std::string error;
    EXPECT_TRUE(Db().CloseTrip({.trip_id = trip_id,
                                .returned = std::move(returned),
                                .counted_cash = cash,
                                .counted_mpesa = mpesa,
                                .workstation = till,
                                .staff_name = "Rose Receiver",
                                .preview = preview},
                               out, shift_required, error))
        << error;
    return out;
  }

  // Records a payment or write-off against rider_'s debt. The till names where the money was
  // received, which the shift test uses to land a payment in a shift.
  TRiderLedgerResult Ledger(const char* kind, double amount, const char* reason = "", bool may_write_off = false,
                            const std::string& till = "") {
    TRiderLedgerResult out;
    std::string error;
    EXPECT_TRUE(Db().RecordRiderLedger({.rider_id = rider_,
                                        .kind = kind,
                                        .amount = amount,
                                        .reason = reason,
                                        .may_write_off = may_write_off,
                                        .workstation = till},
                                       out, error))
        << error;
    return out;
  }

  // The rider's remaining debt: debts less payments and write-offs, as the ledger tests trace.
  double Balance() {
    TRiderLedger ledger;
    EXPECT_TRUE(Db().GetRiderLedger(rider_, ledger));
    return ledger.balance;
  }

  int32_t gas_ = 0, water_ = 0, rider_ = 0, other_rider_ = 0;
};

TEST_F(DepotTripsTest, TwelveDropsReconcileExactlyAndTheOneStillOutGoesWithTheNextTrip) {
  const TDeliveryRecord before = Drop(gas_, 1, "Cash");  // his order before the trip: in none
  // Only the rider's orders made while the trip is open join it. The order placed just before
  // joins none.
  const TTripFigures opened = Open({{.cylinder_id = gas_, .qty = 10}, {.cylinder_id = water_, .qty = 6}}, 1000);
  EXPECT_EQ(opened.trip.status, kTripOpen);
  EXPECT_TRUE(opened.orders.empty());

  std::vector<TDeliveryRecord> delivered;
  // Gas orders: four cash, two M-Pesa with codes and one without. Water: one two-unit cash order.
  // With the two-line sale below, that makes ten orders to deliver.
  for (int i = 0; i < 4; ++i) delivered.push_back(Drop(gas_, 1, "Cash"));
  delivered.push_back(Drop(gas_, 1, "M-Pesa", "QK12AB34C1"));
  delivered.push_back(Drop(gas_, 1, "M-Pesa", "QK12AB34C2"));
  const TDeliveryRecord no_code = delivered.emplace_back(Drop(gas_, 1, "M-Pesa"));
  delivered.push_back(Drop(water_, 2, "Cash"));
  {
    // A sale of two lines: both rows join the trip.
    TSaleRequest req;
    req.head = TestOrder();
    req.head.rider_id = rider_;
    req.head.payment_method = "M-Pesa";
    req.head.mpesa_ref = "QK12AB34C3";
    req.head.fee_given = true;
    req.lines = {{.cylinder_id = water_, .qty = 2, .empties_returned = 2},
                 {.cylinder_id = gas_, .qty = 1, .empties_returned = 1}};
    TSaleResult sale;
    std::string error;
    ASSERT_TRUE(Db().CreateSale(req, sale, error)) << error;
    // Each line of the sale becomes its own delivery order, so the sale adds two orders to the
    // trip.
    for (const TDeliveryRecord& d : sale.orders) delivered.push_back(d);
  }
  // One order left out and one failed make twelve in the trip. The other rider's order stays out
  // of it.
  const TDeliveryRecord still_out = Drop(gas_, 1, "Cash");
  const TDeliveryRecord failed = Drop(gas_, 1, "Cash");
  Drop(gas_, 1, "Cash", "", other_rider_);  // another rider's order: not in this trip
  for (const TDeliveryRecord& d : delivered) Mark(d, "Delivered");
  Mark(failed, "Failed");

  // The rider's phone while he is out.
  TTripFigures out;
  // Cash is 4 × 2850 + 500 = 11900, and with the 1000 float the expected cash is 12900. M-Pesa is
  // 3 × 2850 + 500 + 2850 = 11900, including the order without a code, which is also listed by
  // order number.
  ASSERT_TRUE(Db().OpenTripFigures(rider_, out));
  EXPECT_EQ(out.orders.size(), 12u);
  EXPECT_EQ(out.delivered_count, 10);
  EXPECT_EQ(out.failed_count, 1);
  EXPECT_EQ(out.out_count, 1);
  EXPECT_EQ(out.cash_collected, 4 * 2850 + 500);
  EXPECT_EQ(out.mpesa_collected, 3 * 2850 + 500 + 2850);
  EXPECT_EQ(out.expected_cash, 1000 + 4 * 2850 + 500);
  EXPECT_EQ(out.mpesa_without_code, std::vector<std::string>{no_code.order_no});

  // The fulls of the failed and the undelivered order come back; the shells all collected.
  const std::vector<TTripReturnLine> back = {{.cylinder_id = gas_, .full = 2, .empty = 8},
                                             {.cylinder_id = water_, .full = 2, .empty = 4}};
  const std::string file_before = FilesBytes();
  // A preview with the exact counts must leave the file bytes unchanged. The real close that
  // follows stores the hand-over JSON.
  const TTripFigures preview = Close(opened.trip.id, back, 12900, 11900, "Till 1", true);
  EXPECT_EQ(FilesBytes(), file_before);
  const TTripFigures settled = Close(opened.trip.id, back, 12900, 11900);
  const TJson doc = TJson::parse(settled.trip.handover);
  EXPECT_EQ(doc["status"], "settled");
  EXPECT_EQ(doc["expected_cash"].get<double>(), 12900);
  EXPECT_EQ(doc["expected_mpesa"].get<double>(), 11900);
  EXPECT_EQ(doc["cash_difference"].get<double>(), 0);
  EXPECT_EQ(doc["mpesa_difference"].get<double>(), 0);
  EXPECT_EQ(doc["missing"].dump(), "[]");
  // Gas: 10 loaded = 8 delivered + 2 returned full, with 8 shells owed and brought. Water: 6 = 4 +
  // 2, with 4 shells. The expected JSON is parsed and dumped so only content is compared, not
  // spacing.
  EXPECT_EQ(doc["items"].dump(),
            TJson::parse(R"([{"cylinder_id":1,"cylinder_name":"K-Gas 13kg","loaded":10,"delivered":8,
              "returned_full":2,"missing":0,"empties_expected":8,"returned_empty":8},
              {"cylinder_id":2,"cylinder_name":"Water 20L","loaded":6,"delivered":4,"returned_full":2,
              "missing":0,"empties_expected":4,"returned_empty":4}])")
                .dump());
  // The still-out order is carried to the next trip, listed by order number. The failed one is not
  // carried.
  EXPECT_EQ(doc["carried"].dump(), "[\"" + still_out.order_no + "\"]");
  EXPECT_EQ(doc["debt_added"].get<double>(), 0);
  EXPECT_EQ(doc["received_by"], "Rose Receiver");
  // The preview showed the same figures before anything was saved.
  TJson shown = TripReportJson(preview);
  // The preview's figures, turned into a report, must match the stored hand-over member by member.
  for (const char* member : {"items", "expected_cash", "expected_mpesa", "cash_difference", "carried", "missing"})
    EXPECT_EQ(shown[member], doc[member]) << member;
  EXPECT_EQ(Balance(), 0);
  // The order placed before the trip has no trip_orders row at all.
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM trip_orders WHERE order_id = " + std::to_string(before.id) + ";"),
            0);

  // The next trip takes the order still out with it; delivered, it is that trip's cash.
  const TTripFigures next = Open({{.cylinder_id = gas_, .qty = 1}}, 0);
  ASSERT_EQ(next.orders.size(), 1u);
  EXPECT_EQ(next.orders[0].order_no, still_out.order_no);
  EXPECT_EQ(next.out_count, 1);
  Mark(still_out, "Delivered");
  // Once delivered, the order is this trip's cash: 0 float + 2850. Its one loaded unit was
  // delivered, so none is missing.
  const TTripFigures second = Close(next.trip.id, {}, 2850, 0);
  EXPECT_EQ(second.expected_cash, 2850);
  EXPECT_EQ(second.items[0].missing, 0);
}

TEST_F(DepotTripsTest, AShortHandOverIsTheRidersDebtUntilPaidAndTheSettledTripNeverChanges) {
  // A float of 500 plus two cash drops of 2850 expects 6200 cash. Counting 6000 is 200 short,
  // which is booked as debt.
  const TTripFigures trip = Open({{.cylinder_id = gas_, .qty = 3}}, 500);
  const TDeliveryRecord a = Drop(gas_, 1, "Cash"), b = Drop(gas_, 1, "Cash");
  Mark(a, "Delivered");
  Mark(b, "Delivered");
  // 200 short, and one full neither delivered nor brought back.
  const TTripFigures settled = Close(trip.trip.id, {{.cylinder_id = gas_, .full = 0, .empty = 2}}, 6000, 0);
  EXPECT_EQ(settled.cash_difference, -200);
  EXPECT_EQ(settled.debt_added, 200);
  // Loaded 3, delivered 2 and none returned full, so one unit is listed missing. debt_added is
  // still only the 200 cash short.
  EXPECT_EQ(TJson::parse(settled.trip.handover)["missing"].dump(), R"([{"cylinder_id":1,"qty":1}])");

  // The debt entry is linked to the trip and recorded under the receiving staff name.
  TRiderLedger ledger;
  ASSERT_TRUE(Db().GetRiderLedger(rider_, ledger));
  ASSERT_EQ(ledger.entries.size(), 1u);
  EXPECT_EQ(ledger.entries[0].kind, kLedgerDebt);
  EXPECT_EQ(ledger.entries[0].amount, 200);
  EXPECT_EQ(ledger.entries[0].trip_id, trip.trip.id);
  EXPECT_EQ(ledger.entries[0].recorded_by, "Rose Receiver");
  EXPECT_EQ(ledger.balance, 200);

  // Payments reduce the balance: 200 - 150 = 50. Paying more than is owed is refused with the
  // balance in the message, and at 0 any payment is refused.
  EXPECT_EQ(Ledger("payment", 150).balance, 50);
  TRiderLedgerResult refused;
  std::string error;
  EXPECT_FALSE(Db().RecordRiderLedger({.rider_id = rider_, .kind = "payment", .amount = 50.01}, refused, error));
  EXPECT_EQ(error, "Juma Otieno owes KES 50.00: enter at most that.");
  EXPECT_EQ(Ledger("payment", 50).balance, 0);
  EXPECT_FALSE(Db().RecordRiderLedger({.rider_id = rider_, .kind = "payment", .amount = 1}, refused, error));
  EXPECT_EQ(error, "Juma Otieno owes nothing.");

  // Days later: more orders, a new trip settled, a status changed on an
  // order the trip counted refused. The first hand-over reads back byte for byte.
  now_ += 3 * 24 * 3600;
  // This order is made before the next trip opens, so it joins no trip.
  Drop(gas_, 2, "Cash");
  const TTripFigures later = Open({{.cylinder_id = gas_, .qty = 1}}, 0);
  Mark(Drop(gas_, 1, "Cash"), "Delivered");
  Close(later.trip.id, {}, 2850, 0);
  // Orders in a settled trip are frozen: the status change is refused, naming the order and the
  // trip.
  EXPECT_FALSE(Db().UpdateDeliveryStatus(a.id, "Dispatched", error));
  EXPECT_EQ(error, "Order " + a.order_no + " was settled with trip " + std::to_string(trip.trip.id) +
                       ": its status can no longer change.");
  TTripFigures again;
  // Read back by id, the first trip's hand-over text must be unchanged byte for byte.
  ASSERT_TRUE(Db().TripFiguresById(trip.trip.id, again));
  EXPECT_EQ(again.trip.handover, settled.trip.handover);
}

TEST_F(DepotTripsTest, AWriteOffNeedsTheSettingsRightAndAReason) {
  const TTripFigures trip = Open({{.cylinder_id = gas_, .qty = 1}}, 300);
  // One unit is loaded and returned full and nothing is counted, so the 300 float is the whole
  // shortfall and becomes 300 of debt.
  Close(trip.trip.id, {{.cylinder_id = gas_, .full = 1}}, 0, 0);  // the whole float missing
  EXPECT_EQ(Balance(), 300);
  TRiderLedgerResult out;
  std::string error;
  // Without may_write_off the write-off is refused and not_allowed is set, which tells this
  // refusal apart from bad input.
  EXPECT_FALSE(Db().RecordRiderLedger({.rider_id = rider_, .kind = "write_off", .amount = 300, .reason = "Robbed"},
                                      out, error));
  EXPECT_TRUE(out.not_allowed);
  EXPECT_EQ(error, "Only staff who may change the settings can write off a rider's debt.");
  EXPECT_FALSE(Db().RecordRiderLedger({.rider_id = rider_, .kind = "write_off", .amount = 300, .may_write_off = true},
                                      out, error));
  EXPECT_EQ(error, "Give the reason for the write-off.");
  // With both the right and a reason, the write-off clears the 300. The ledger then holds the debt
  // and the write-off in that order, with the reason kept verbatim.
  EXPECT_EQ(Ledger("write_off", 300, "Robbed on the road; police abstract 12/2025", true).balance, 0);
  TRiderLedger ledger;
  ASSERT_TRUE(Db().GetRiderLedger(rider_, ledger));
  ASSERT_EQ(ledger.entries.size(), 2u);
  EXPECT_EQ(ledger.entries[1].kind, kLedgerWriteOff);
  EXPECT_EQ(ledger.entries[1].reason, "Robbed on the road; police abstract 12/2025");
}

TEST_F(DepotTripsTest, WithShiftsOnTheHandOverIsCashInTheReceivingTillsShiftAndItsZ) {
  std::string error;
  // Shifts are on with zero tolerance, so receiving a rider's cash needs an open shift at the
  // receiving till.
  ASSERT_TRUE(Db().SaveShiftSettings({.enabled = 1, .tolerance = 0}, error)) << error;
  TShiftRecord shift;
  ASSERT_TRUE(Db().OpenShift({.workstation = "Till 1", .opening_float = 100}, shift, error)) << error;

  // A 500 float with one cash and one M-Pesa delivery: expected cash 500 + 2850 = 3350, and M-Pesa
  // 2850.
  const TTripFigures trip = Open({{.cylinder_id = gas_, .qty = 2}}, 500);
  Mark(Drop(gas_, 1, "Cash"), "Delivered");
  Mark(Drop(gas_, 1, "M-Pesa", "QK12AB34CD"), "Delivered");

  // Another till with no open shift cannot take the cash; nothing is written.
  const std::string before = FilesBytes();
  TTripFigures refused;
  bool shift_required = false;
  // Till 2 has no open shift, so the close is refused with shift_required set and nothing written.
  EXPECT_FALSE(Db().CloseTrip({.trip_id = trip.trip.id, .counted_cash = 3350, .counted_mpesa = 2850,
                               .workstation = "Till 2"},
                              refused, shift_required, error));
  EXPECT_TRUE(shift_required);
  EXPECT_EQ(error, "Open a shift at Till 2 before receiving a rider's cash.");
  EXPECT_EQ(FilesBytes(), before);

  // Counted 3300 is 50 short: the 3300 goes into Till 1's shift as rider cash and the 50 becomes
  // debt.
  Close(trip.trip.id, {}, 3300, 2850);  // 50 short: his debt, paid at the till
  // Paying the 50 at Till 1 adds a second rider-cash row to the same shift, so rider_cash totals
  // 3350.
  Ledger("payment", 50, "", false, "Till 1");
  TShiftFigures x;
  ASSERT_TRUE(Db().OpenShiftFigures("Till 1", x));
  EXPECT_EQ(x.rider_cash, 3350);
  // The drawer expects the 100 float + 3350 rider cash = 3450. The trip's M-Pesa does not enter
  // the shift's expected M-Pesa.
  EXPECT_EQ(ShiftReportJson(x)["expected"].dump(), R"({"Cash":3450.0,"M-Pesa":0.0})");
  EXPECT_EQ(QueryRows(Conn(), "SELECT direction, amount, reason FROM shift_cash ORDER BY id;"),
            (std::vector<std::string>{"rider_cash|3300.0|Hand-over of trip 1 by Juma Otieno",
                                      "rider_cash|50.0|Debt paid by Juma Otieno"}));
  TShiftFigures z;
  bool needs = false;
  // Counting 3450 and 0 closes with no difference, and the Z keeps the rider cash.
  ASSERT_TRUE(Db().CloseShift({.workstation = "Till 1", .counted = {{"Cash", 3450}, {"M-Pesa", 0}}}, z, needs, error))
      << error;
  const TJson stored = TJson::parse(z.shift.z_report);
  EXPECT_EQ(stored["rider_cash"].get<double>(), 3350);
  EXPECT_EQ(stored["difference"].dump(), R"({"Cash":0.0,"M-Pesa":0.0})");
}

TEST_F(DepotTripsTest, EveryRefusalNamesItsReasonAndLeavesTheFileAsItWas) {
  // Trip 1 stays open for rider_. Trip 2, for the other rider, is settled here so the "settled"
  // case has a target.
  const TTripFigures trip = Open({{.cylinder_id = gas_, .qty = 1}}, 0);
  const TTripFigures done = Open({{.cylinder_id = gas_, .qty = 1}}, 0, other_rider_);
  Close(done.trip.id, {{.cylinder_id = gas_, .full = 1}}, 0, 0);

  // Each case pairs a call that must fail with its exact message.
  struct TCase {
    const char* name;
    std::function<bool(std::string&)> run;
    std::string error;
  };
  // The builders capture the request by value. Results are local and discarded; only the bool and
  // the error text are checked.
  auto open = [this](TTripOpenRequest req) {
    return [this, req](std::string& e) { TTripFigures f; return Db().OpenTrip(req, f, e); };
  };
  auto close = [this](TTripCloseRequest req) {
    return [this, req](std::string& e) { TTripFigures f; bool s = false; return Db().CloseTrip(req, f, s, e); };
  };
  auto ledger = [this](TRiderLedgerRequest req) {
    return [this, req](std::string& e) { TRiderLedgerResult r; return Db().RecordRiderLedger(req, r, e); };
  };
  const std::vector<TTripLoadLine> load = {{.cylinder_id = gas_, .qty = 1}};
  // Load and return errors name the line by its 1-based position. Till "T" has no shift, but
  // shifts are off, so only the named check fails. 0.004 counts as zero, and rider_ owes nothing
  // because no debt has been booked yet.
  const std::vector<TCase> cases = {
      {"no rider", open({.rider_id = 99, .load = load}), "Selected delivery rider not found."},
      {"negative float", open({.rider_id = other_rider_, .load = load, .float_amount = -1}), "Float cannot be negative."},
      {"no load", open({.rider_id = other_rider_}), "Enter the load: at least one item and its quantity."},
      {"no quantity", open({.rider_id = other_rider_, .load = {{.cylinder_id = gas_, .qty = 0}}}),
       "Load line 1: quantity must be at least 1."},
      {"unknown item", open({.rider_id = other_rider_, .load = {{.cylinder_id = gas_, .qty = 1}, {.cylinder_id = 77, .qty = 1}}}),
       "Load line 2: item not found."},
      {"item twice", open({.rider_id = other_rider_, .load = {{.cylinder_id = gas_, .qty = 1}, {.cylinder_id = gas_, .qty = 2}}}),
       "Load line 2: K-Gas 13kg is already in the load."},
      {"already out", open({.rider_id = rider_, .load = load}),
       "Juma Otieno is already out on trip 1, opened at 2025-03-07 14:05:09. Settle it first."},
      {"negative return", close({.trip_id = trip.trip.id, .returned = {{.cylinder_id = gas_, .full = -1}}, .workstation = "T"}),
       "Returned line 1: counts cannot be negative."},
      {"returned twice",
       close({.trip_id = trip.trip.id, .returned = {{.cylinder_id = gas_, .full = 1}, {.cylinder_id = gas_, .empty = 1}},
              .workstation = "T"}),
       "Returned line 2: K-Gas 13kg is counted twice."},
      {"negative count", close({.trip_id = trip.trip.id, .counted_mpesa = -5, .workstation = "T"}),
       "Counted amounts cannot be negative."},
      {"no till", close({.trip_id = trip.trip.id, .workstation = " "}), "Name the till (workstation) that receives the cash."},
      {"no trip", close({.trip_id = 42, .workstation = "T"}), "Trip 42 was not found."},
      {"settled", close({.trip_id = done.trip.id, .workstation = "T"}),
       "Trip 2 was already settled at 2025-03-07 14:05:09 by Rose Receiver."},
      {"ledger rider", ledger({.rider_id = 99, .kind = "payment", .amount = 1}), "Selected delivery rider not found."},
      {"ledger kind", ledger({.rider_id = rider_, .kind = "debt", .amount = 1}), "Kind must be \"payment\" or \"write_off\"."},
      {"ledger amount", ledger({.rider_id = rider_, .kind = "payment", .amount = 0.004}), "Amount must be greater than zero."},
      {"owes nothing", ledger({.rider_id = rider_, .kind = "payment", .amount = 1}), "Juma Otieno owes nothing."},
  };
  // A snapshot of the file bytes, compared once after every case has run.
  const std::string before = FilesBytes();
  for (const TCase& c : cases) {
    std::string error;
    // Each case must fail with exactly its text and leave no transaction open.
    EXPECT_FALSE(c.run(error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_FALSE(Db().InTransaction()) << c.name;
  }
  EXPECT_EQ(FilesBytes(), before);
}

}  // namespace
}  // namespace tovani::testing
