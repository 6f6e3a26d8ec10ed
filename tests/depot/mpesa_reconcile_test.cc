// M-Pesa reconciliation against a real file: a statement read by its
// header names, a day of 200 sales giving exactly the expected lists, a
// second import that changes nothing, a bad file refused with its line and
// nothing stored, and the owner's answers flowing into the sales, the audit
// history and the shift's expected M-Pesa.
#include <algorithm>

#include "depot/gas_water_db.h"
#include "depot/mpesa_statement.h"
#include "depot/vocabulary.h"
#include "depot_fixture.h"
#include "mpesa_day_fixture.h"

namespace tovani::testing {
namespace {

// A six-column header, without the portal's Balance and Other Party Info, with a bare line feed;
// every row built on it below ends in a comma because its Withdrawn value is empty.
constexpr const char* kHeader = "Receipt No.,Completion Time,Details,Transaction Status,Paid In,Withdrawn\n";

// Each case checks the reader's normalising: a lowercase receipt comes back upper-cased, money
// loses its separators or unit, a day-first time without seconds becomes "yyyy-mm-dd hh:mm:ss",
// and a lowercase "completed" still counts.
TEST(MpesaStatementReader, ReadsColumnsByTheirNamesWhateverTheSource) {
  struct TCase {
    const char* name;
    std::string text;
    // Expected rows are compared as text with the amount at two decimals, so 50.005 in the third
    // case must come back as 50.01.
    std::vector<std::string> rows;  // receipt|completed_at|amount|details
    // Rows that are not a completed payment in; in the third case, the withdrawal and the failed
    // payment make 2.
    int skipped;
  };
  const TCase cases[] = {
      {"portal order, quoted thousands, CRLF and a byte order mark",
       "\xEF\xBB\xBFStatement\r\n" + std::string(kHeader) +
           "rka0000001,2025-03-07 09:31:05,\"Pay Bill from 2547***, Acc. 1\",Completed,\"1,250.50\",\r\n",
       {"RKA0000001|2025-03-07 09:31:05|1250.50|Pay Bill from 2547***, Acc. 1"}, 0},
      {"other order and headings, day first, no seconds, a unit before the money",
       "Details,PAID IN (KES),RECEIPT NUMBER,Completion Date\n"
       "Payment,KES 2 000.00,RKA0000002,7/3/2025 9:05\n",
       {"RKA0000002|2025-03-07 09:05:00|2000.00|Payment"}, 0},
      {"a quoted line break keeps the line count; withdrawals and failures skipped",
       std::string(kHeader) + "RKA0000003,2025-03-07 10:00:00,\"two\nlines\",Completed,300,\n"
                              "RKW0000001,2025-03-07 11:00:00,Sweep,Completed,,\"5,000.00\"\n"
                              "RKF0000001,2025-03-07 11:05:00,Pay,Failed,400,\n"
                              "RKA0000004,2025-03-07T12:00:00,\"say \"\"hi\"\"\",completed,50.005,\n\n\n",
       {"RKA0000003|2025-03-07 10:00:00|300.00|two\nlines", "RKA0000004|2025-03-07 12:00:00|50.01|say \"hi\""}, 2},
  };
  // ASSERT_TRUE ends the test at the first case the reader refuses, naming the case and the
  // reader's error.
  for (const TCase& c : cases) {
    TMpesaStatementRead read;
    ASSERT_TRUE(ReadMpesaStatement(c.text, read)) << c.name << ": " << read.error;
    std::vector<std::string> rows;
    for (const TMpesaStatementRow& r : read.rows) {
      char amount[32];
      std::snprintf(amount, sizeof amount, "%.2f", r.amount);
      rows.push_back(r.receipt + "|" + r.completed_at + "|" + amount + "|" + r.details);
    }
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(read.skipped, c.skipped) << c.name;
  }
  // The line a row starts on, counted past a quoted line break.
  TMpesaStatementRead read;
  ASSERT_TRUE(ReadMpesaStatement(cases[2].text, read));
  EXPECT_EQ(read.rows[1].line, 6);
}

class MpesaReconcileTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    // 5000 full and 5000 empty units, so the 200 refill sales in the day test never run short of
    // stock.
    gas_ = AddItem("KGAS-13", "K-Gas 13kg", "13kg", 2850, 6900, 4050, 5000, 5000);
  }

  // Sets now_ to the planned time before CreateSale, because the clock was built from now_'s
  // address. Each sale is one unit at the planned price, returning one empty, so every sale's
  // total differs.
  TSaleResult Sell(const TPlannedSale& s, const std::string& till = "Till 1") {
    now_ = s.at;
    TSaleRequest req;
    req.head = TestOrder();
    // mpesa_ref is the code as typed: empty for cash and for sales whose code is to follow.
    req.head.payment_method = s.mpesa ? "M-Pesa" : "Cash";
    req.head.mpesa_ref = s.code;
    req.mpesa_to_follow = s.to_follow;
    req.lines = {{.cylinder_id = gas_, .qty = 1, .empties_returned = 1, .unit_price = s.price}};
    req.workstation = till;
    TSaleResult out;
    std::string error;
    EXPECT_TRUE(Db().CreateSale(req, out, error)) << error;
    return out;
  }

  // The expected outcome is passed in, so a refused import can also go through here; the result is
  // returned either way.
  TMpesaImportResult Import(const std::string& text, bool ok = true) {
    TMpesaImportResult out;
    std::string error;
    EXPECT_EQ(Db().ImportMpesaStatement(text, "", out, error), ok) << error;
    return out;
  }

  TMpesaReconciliation Reconcile(const std::string& from, const std::string& to) {
    TMpesaReconciliation r;
    std::string error;
    EXPECT_TRUE(Db().ReconcileMpesa(from, to, r, error)) << error;
    return r;
  }

  // Each list as sorted texts: "receipt|sale_ref|first order|action".
  static std::vector<std::string> Texts(const std::vector<TMpesaItem>& items) {
    std::vector<std::string> out;
    for (const TMpesaItem& i : items)
      out.push_back(i.receipt + "|" + i.sale_ref + "|" + (i.order_nos.empty() ? "" : i.order_nos.front()) + "|" +
                    i.action);
    std::sort(out.begin(), out.end());
    return out;
  }

  int32_t gas_ = 0;
};

TEST_F(MpesaReconcileTest, ADayOfSalesGivesExactlyTheExpectedListsAndASecondImportChangesNothing) {
  const TMpesaDay day = MakeMpesaDay(2025, 3, 7);
  std::vector<TSaleResult> sales;
  // Sales are made in index order, so sales[i] is the result for day.sales[i].
  for (const TPlannedSale& s : day.sales) sales.push_back(Sell(s));
  auto ref = [&](int i) { return sales[i].sale.sale_ref; };
  auto order = [&](int i) { return sales[i].orders.front().order_no; };

  // Every completed payment in the file is imported, including RKD0000001 and RKD0000002 from the
  // days before and after. The two withdrawals and the failed payment are skipped.
  const TMpesaImportResult first = Import(day.statement);
  EXPECT_EQ(first.imported, static_cast<int>(day.receipts.size()));
  EXPECT_EQ(first.duplicates, 0);
  EXPECT_EQ(first.skipped, day.withdrawn_or_failed);

  std::vector<std::string> matched, unrecorded, missing, suggested;
  for (auto [receipt, i] : day.matched) matched.push_back(receipt + "|" + ref(i) + "|" + order(i) + "|");
  // A payment with no sale has empty sale, order and action fields.
  for (const std::string& receipt : day.unrecorded) unrecorded.push_back(receipt + "|||");
  // Missing sales are keyed by the code recorded on the sale: empty for the two to-follow sales,
  // and "RKA000001O" for the mistyped one.
  for (int i : day.missing)
    missing.push_back(sales[i].payment.mpesa_ref + "|" + ref(i) + "|" + order(i) + "|");
  for (auto [receipt, i] : day.suggested)
    suggested.push_back(receipt + "|" + ref(i) + "|" + order(i) + "|" +
                        (day.sales[i].to_follow ? "settle" : "fix_code"));
  for (auto* list : {&matched, &unrecorded, &missing, &suggested}) std::sort(list->begin(), list->end());

  const TMpesaReconciliation r = Reconcile("2025-03-07", "2025-03-07");
  EXPECT_EQ(Texts(r.matched), matched);
  EXPECT_EQ(Texts(r.unrecorded), unrecorded);
  EXPECT_EQ(Texts(r.missing), missing);
  EXPECT_EQ(Texts(r.suggested), suggested);
  EXPECT_TRUE(r.explained.empty());
  // 150 of the 200 sales are M-Pesa (i % 4 != 0); the two to-follow sales and the mistyped one
  // leave 147.
  EXPECT_EQ(r.matched.size(), 147u);

  // Snapshot of the stored statement rows, so the second import is shown to neither add nor
  // rewrite any.
  const std::vector<std::string> stored = DumpTable(Conn(), "mpesa_statement");
  const TMpesaImportResult again = Import(day.statement);
  EXPECT_EQ(again.imported, 0);
  // On the second import every receipt counts as a duplicate. The 3 skipped lines are still
  // counted as skipped, not as duplicates.
  EXPECT_EQ(again.duplicates, first.imported);
  EXPECT_EQ(again.skipped, first.skipped);
  EXPECT_EQ(DumpTable(Conn(), "mpesa_statement"), stored);
  const TMpesaReconciliation r2 = Reconcile("2025-03-07", "2025-03-07");
  for (auto [a, b] : {std::pair{&r.matched, &r2.matched}, std::pair{&r.unrecorded, &r2.unrecorded},
                      std::pair{&r.missing, &r2.missing}, std::pair{&r.suggested, &r2.suggested}})
    EXPECT_EQ(Texts(*a), Texts(*b));

  // The three days at once: the other days' payments are unrecorded too.
  const TMpesaReconciliation wide = Reconcile("2025-03-06", "2025-03-08");
  // The widened period picks up the 06:00 payment of the day before and the 09:00 payment of the
  // day after, neither of which has a sale.
  EXPECT_EQ(wide.unrecorded.size(), day.unrecorded.size() + 2);
  EXPECT_EQ(Texts(wide.matched), matched);

  // Every code once, with its source.
  std::vector<TMpesaItem> codes;
  std::string error;
  ASSERT_TRUE(Db().ListMpesaCodes("2025-03-07", "2025-03-07", codes, error)) << error;
  // 147 matched plus 5 unrecorded plus the mistyped "RKA000001O" as typed; the to-follow sales
  // have no code, so they add nothing.
  EXPECT_EQ(codes.size(), matched.size() + unrecorded.size() + 1);  // the mistyped code as typed, too
  // Only the unrecorded receipts are listed with source "statement".
  EXPECT_EQ(std::count_if(codes.begin(), codes.end(), [](const TMpesaItem& c) { return c.source == "statement"; }),
            static_cast<long>(unrecorded.size()));
}

TEST_F(MpesaReconcileTest, ABadFileIsRefusedWithItsLineAndNothingStored) {
  const std::string good = std::string(kHeader) + "RKA0000001,2025-03-07 09:00:00,Pay,Completed,100,\n";
  struct TCase {
    std::string text;
    int line;
    const char* error_has;
  };
  const TCase cases[] = {
      {good + "RKA0000002,2025-03-07 09:01:00,Pay,Completed,1x0,\n", 3, "amount paid in \"1x0\""},
      {good + "RKA000003,2025-03-07 09:01:00,Pay,Completed,100,\n", 3, "receipt number \"RKA000003\""},
      {good + "RKA0000004,2025-02-30 09:01:00,Pay,Completed,100,\n", 3, "completion time"},
      {good + "\n\"RKA0000005,2025-03-07 09:01:00,Pay,Completed,100,\n", 4, "quoted value is not closed"},
      {good + "RKA0000006,2025-03-07 09:01:00\n", 3, "2 values where the header has 6 columns"},
      {"Just a letter,\nwith no statement in it\n", 1, "no header line"},
      {"", 1, "no header line"},
  };
  for (const TCase& c : cases) {
    TMpesaImportResult out;
    std::string error;
    EXPECT_FALSE(Db().ImportMpesaStatement(c.text, "", out, error)) << c.text;
    EXPECT_EQ(out.error_line, c.line) << error;
    EXPECT_NE(error.find("Line " + std::to_string(c.line) + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
    // Even though a valid row comes before the bad line, the whole file is refused; the count
    // check after the loop shows that row was not stored either.
    EXPECT_EQ(out.imported, 0);
  }
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM mpesa_statement;"), 0);
}

TEST_F(MpesaReconcileTest, TheOwnersAnswersSettleFixAndExplainAndReachTheShift) {
  // Tolerance 0 on Till 1, which is the workstation Sell uses by default.
  TShiftSettings on{.enabled = 1, .tolerance = 0};
  std::string error;
  ASSERT_TRUE(Db().SaveShiftSettings(on, error)) << error;
  TShiftRecord shift;
  ASSERT_TRUE(Db().OpenShift({.workstation = "Till 1", .opening_float = 0}, shift, error)) << error;
  const std::time_t t = LocalTime(2025, 3, 7, 9, 0, 0);
  // The three sales: one to follow with no code, one typed with the letter O where the statement
  // has RKA0000002, and one whose code RKA0000003 is not on the statement. RKA0000009 is a payment
  // with no sale.
  const TSaleResult follow = Sell({.at = t, .price = 1200, .mpesa = true, .to_follow = true});
  const TSaleResult typo = Sell({.at = t + 60, .price = 1300, .mpesa = true, .code = "RKA000000O"});
  const TSaleResult other = Sell({.at = t + 120, .price = 1400, .mpesa = true, .code = "RKA0000003"});
  Import(std::string(kHeader) + "RKA0000001,2025-03-07 09:04:00,Pay,Completed,\"1,200.00\",\n"
                                "RKA0000002,2025-03-07 09:01:30,Pay,Completed,\"1,300.00\",\n"
                                "RKA0000009,2025-03-07 09:30:00,Pay,Completed,90,\n");
  TShiftFigures before;
  ASSERT_TRUE(Db().OpenShiftFigures("Till 1", before));
  EXPECT_EQ(before.mpesa_to_follow_count, 1);

  // Refusals write nothing.
  struct TRefusal {
    TMpesaResolveRequest req;
    const char* error;
  };
  const TRefusal refusals[] = {
      {{.action = "ignore"}, "Action must be \"settle\", \"fix_code\" or \"explain\"."},
      {{.action = "explain", .receipt = "RKA0000009"}, "Give the reason the item is explained."},
      {{.action = "explain", .sale_ref = other.sale.sale_ref, .receipt = "RKA0000009", .reason = "x"},
       "Name either the receipt of a statement line or the sale_ref of a sale to explain."},
      {{.action = "explain", .receipt = "RKZ0000000", .reason = "x"}, "Receipt RKZ0000000 is not on an imported statement."},
      {{.action = "fix_code", .sale_ref = follow.sale.sale_ref, .receipt = "RKA0000001", .reason = "typo"},
       ""},  // to follow: settled, not fixed
      {{.action = "fix_code", .sale_ref = typo.sale.sale_ref, .receipt = "RKA0000002"}, "Give the reason for the change."},
      {{.action = "settle", .sale_ref = typo.sale.sale_ref, .receipt = "RKA0000002"}, ""},
  };
  // Bytes of the database file and its -wal captured before the refusals. The check at the end
  // shows that no refusal, including the reused-code one, changed either file.
  const std::string files = FilesBytes();
  for (const TRefusal& c : refusals) {
    TSaleResult out;
    EXPECT_FALSE(Db().ResolveMpesa(c.req, out, error)) << c.req.action;
    // An empty expected message means only the refusal is checked: fix_code on a to-follow sale,
    // and settle on a sale that already has a code.
    if (*c.error) {
      EXPECT_EQ(error, c.error);
    }
  }
  TSaleResult reused;
  // RKA0000003 is already the code of another sale, so fix_code is refused and out.reused names
  // that sale's order.
  EXPECT_FALSE(Db().ResolveMpesa({.action = "fix_code", .sale_ref = typo.sale.sale_ref, .receipt = "RKA0000003",
                                  .reason = "typo"},
                                 reused, error));
  EXPECT_EQ(reused.reused.order_no, other.orders.front().order_no);
  EXPECT_EQ(FilesBytes(), files);

  TSaleResult out;
  // The receipt is given in lowercase and still found; settling counts the sale in Till 1's open
  // shift.
  ASSERT_TRUE(Db().ResolveMpesa({.action = "settle", .sale_ref = follow.sale.sale_ref, .receipt = "rka0000001",
                                 .workstation = "Till 1"},
                                out, error))
      << error;
  EXPECT_EQ(out.payment.mpesa_status, kMpesaSettled);
  ASSERT_TRUE(Db().ResolveMpesa({.action = "fix_code", .sale_ref = typo.sale.sale_ref, .receipt = "RKA0000002",
                                 .reason = "Clerk typed O for 0", .staff_name = "Olive Owner"},
                                out, error))
      << error;
  // The new code reaches every order of the sale, from first_order_id to last_order_id.
  EXPECT_EQ(QueryRows(Conn(), "SELECT DISTINCT mpesa_ref FROM deliveries WHERE id BETWEEN " +
                                  std::to_string(typo.sale.first_order_id) + " AND " +
                                  std::to_string(typo.sale.last_order_id) + ";"),
            std::vector<std::string>{"RKA0000002"});
  // Exactly one audit row exists at this point, so settling wrote none; the code change records
  // the staff name, both codes and the reason.
  EXPECT_EQ(QueryRows(Conn(), "SELECT actor, event FROM audit_log;"),
            std::vector<std::string>{"Olive Owner|M-Pesa code of sale " + typo.sale.sale_ref +
                                     " changed from RKA000000O to RKA0000002: Clerk typed O for 0"});
  ASSERT_TRUE(Db().ResolveMpesa({.action = "explain", .receipt = "RKA0000009", .reason = "Paid a supplier's refund back"},
                                out, error))
      << error;
  ASSERT_TRUE(
      Db().ResolveMpesa({.action = "explain", .sale_ref = other.sale.sale_ref, .reason = "Customer will pay"}, out,
                        error))
      << error;
  // A statement line can be explained only once.
  EXPECT_FALSE(Db().ResolveMpesa({.action = "explain", .receipt = "RKA0000009", .reason = "again"}, out, error));
  EXPECT_EQ(error, "Receipt RKA0000009 is already explained.");

  const TMpesaReconciliation r = Reconcile("2025-03-07", "2025-03-07");
  EXPECT_EQ(Texts(r.matched), (std::vector<std::string>{
                                  "RKA0000001|" + follow.sale.sale_ref + "|" + follow.orders[0].order_no + "|",
                                  "RKA0000002|" + typo.sale.sale_ref + "|" + typo.orders[0].order_no + "|"}));
  EXPECT_TRUE(r.unrecorded.empty() && r.missing.empty() && r.suggested.empty());
  // The explanation of the receipt comes first, then the one for the sale.
  ASSERT_EQ(r.explained.size(), 2u);
  EXPECT_EQ(r.explained[0].reason, "Paid a supplier's refund back");
  EXPECT_EQ(r.explained[1].sale_ref, other.sale.sale_ref);

  // The settled code now counts in the shift's expected M-Pesa.
  TShiftFigures after;
  ASSERT_TRUE(Db().OpenShiftFigures("Till 1", after));
  EXPECT_EQ(after.mpesa_to_follow_count, 0);
  // Only the settled 1200 raises the expected figure; fixing the typo sale's code moves nothing,
  // since that sale already had a code.
  EXPECT_DOUBLE_EQ(after.methods[1].expected - before.methods[1].expected, 1200);
}

TEST_F(MpesaReconcileTest, ARidersCodeSettledFromItsOfferLeavesTheTripWithNoOrderMissingItsCode) {
  const int32_t rider = AddRider("John Kamau");
  TTripFigures trip;
  std::string error;
  // The rider's open trip loads 5 units. The delivered to-follow sale below then appears in the
  // trip's list of M-Pesa orders without a code.
  ASSERT_TRUE(Db().OpenTrip({.rider_id = rider, .load = {{.cylinder_id = gas_, .qty = 5}}}, trip, error)) << error;
  now_ = LocalTime(2025, 3, 7, 10, 0, 0);
  TSaleRequest req;
  req.head = TestOrder();
  req.head.rider_id = rider;
  req.head.status = "Delivered";
  req.head.fee_given = true;
  req.head.payment_method = "M-Pesa";
  req.mpesa_to_follow = true;
  req.lines = {{.cylinder_id = gas_, .qty = 1, .empties_returned = 1, .unit_price = 2000}};
  TSaleResult sale;
  ASSERT_TRUE(Db().CreateSale(req, sale, error)) << error;
  Import(std::string(kHeader) + "RKA0000007,2025-03-07 10:20:00,Pay,Completed,\"2,000.00\",\n");

  ASSERT_TRUE(Db().OpenTripFigures(rider, trip));
  EXPECT_EQ(trip.mpesa_without_code, std::vector<std::string>{sale.orders[0].order_no});
  const TMpesaReconciliation r = Reconcile("2025-03-07", "2025-03-07");
  ASSERT_EQ(r.suggested.size(), 1u);
  EXPECT_EQ(r.suggested[0].action, "settle");
  TSaleResult out;
  // Settling from the suggestion's own sale_ref and receipt clears the trip's list and counts the
  // 2000 in its expected M-Pesa.
  ASSERT_TRUE(Db().ResolveMpesa(
      {.action = "settle", .sale_ref = r.suggested[0].sale_ref, .receipt = r.suggested[0].receipt}, out, error))
      << error;
  ASSERT_TRUE(Db().OpenTripFigures(rider, trip));
  EXPECT_TRUE(trip.mpesa_without_code.empty());
  EXPECT_DOUBLE_EQ(trip.expected_mpesa, 2000);
}

// The sale is on 7 March at 23:58 and its payment on 8 March at 00:01. Reconciling either day
// alone must still pair them.
TEST_F(MpesaReconcileTest, ASalePaidAfterMidnightMatchesFromEitherDay) {
  const TSaleResult late = Sell({.at = LocalTime(2025, 3, 7, 23, 58, 0), .price = 1500, .mpesa = true,
                                 .code = "RKA0000042"});
  Import(std::string(kHeader) + "RKA0000042,2025-03-08 00:01:00,Pay,Completed,\"1,500.00\",\n");
  for (const char* day : {"2025-03-07", "2025-03-08"}) {
    const TMpesaReconciliation r = Reconcile(day, day);
    EXPECT_EQ(Texts(r.matched),
              std::vector<std::string>{"RKA0000042|" + late.sale.sale_ref + "|" + late.orders[0].order_no + "|"})
        << day;
    EXPECT_TRUE(r.unrecorded.empty() && r.missing.empty()) << day;
  }
}

TEST_F(MpesaReconcileTest, APeriodMustBeDaysInOrder) {
  // A period is refused if it runs backwards, has unpadded month or day, has month 13, or is
  // empty; each case gives the same message.
  for (auto [from, to] : {std::pair{"2025-03-08", "2025-03-07"}, std::pair{"2025-3-7", "2025-03-07"},
                          std::pair{"2025-13-01", "2025-13-02"}, std::pair{"", ""}}) {
    TMpesaReconciliation r;
    std::string error;
    EXPECT_FALSE(Db().ReconcileMpesa(from, to, r, error)) << from;
    EXPECT_EQ(error, "Give the dates as yyyy-mm-dd, from on or before to.");
  }
}

}  // namespace
}  // namespace tovani::testing
