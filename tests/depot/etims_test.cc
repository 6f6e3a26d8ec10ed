// The eTIMS queue in the database: the tax inside a price as KRA counts
// it, and invoice numbers that follow one another across sales and credit
// notes, none taken by a sale that was refused, none given while eTIMS is off.
#include <gtest/gtest.h>

#include "depot/depot_fixture.h"
#include "depot/etims.h"

namespace tovani::testing {
namespace {

TEST(EtimsTax, TheTaxInsideATaxInclusiveAmountToTheCent) {
  struct TCase {
    double amount;
    const char* type;
    double tax;
  };
  const TCase cases[] = {
      {116, "B", 16},        {100, "B", 13.79},  {2320.5, "B", 320.07}, {0.01, "B", 0},
      {108, "E", 8},         {99.99, "E", 7.41}, {1000, "A", 0},        {1000, "C", 0},
      {1000, "D", 0},        {-116, "B", -16},
  };
  for (const TCase& c : cases)
    EXPECT_DOUBLE_EQ(EtimsTaxOf(c.amount, c.type), c.tax) << c.amount << " " << c.type;
}

class EtimsQueueTest : public TDepotTest {
 protected:
  void SetUp() override {
    Open();
    gas_ = AddItem("GAS13", "K-Gas 13kg", "LPG 13kg", 2320, 6500, 0, 2);
  }

  void TurnOn() {
    TEtimsSettings s;
    s.enabled = 1;
    s.tin = "P051234567X";
    s.branch_id = "00";
    s.device_serial = "D1";
    s.default_tax_type = "B";
    s.fee_tax_type = "B";
    std::string error;
    ASSERT_TRUE(Db().SaveEtimsSettings(s, error)) << error;
  }

  bool Sell(int qty, std::string* ref = nullptr) {
    TSaleRequest req;
    req.head = TestOrder();
    req.lines = {{.cylinder_id = gas_, .sale_type = "Refill Exchange", .qty = qty, .empties_returned = qty}};
    TSaleResult out;
    std::string error;
    const bool ok = Db().CreateSale(req, out, error);
    if (ref) *ref = out.sale.sale_ref;
    return ok;
  }

  std::vector<int> Numbers() {
    std::vector<int> out;
    for (const TEtimsInvoiceRecord& r : Db().EtimsQueue(500).items) out.insert(out.begin(), r.invoice_no);
    return out;
  }

  int32_t gas_ = 0;
};

TEST_F(EtimsQueueTest, NumbersFollowOneAnotherAndARefusedSaleTakesNone) {
  ASSERT_TRUE(Sell(1));  // eTIMS off: no invoice
  EXPECT_TRUE(Numbers().empty());
  TurnOn();
  std::string ref;
  ASSERT_TRUE(Sell(1, &ref));
  EXPECT_FALSE(Sell(5));  // not enough stock: refused, nothing queued
  TCorrectionRequest back;
  back.kind = "return";
  back.sale_ref = ref;
  back.reason_code = "wrong_item";
  back.refund_method = "cash";
  back.supervisor = "Owner";
  TCorrectionResult done;
  std::string error;
  ASSERT_TRUE(Db().CreateCorrection(back, done, error)) << error;
  ASSERT_TRUE(Sell(1));
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));

  const TEtimsQueueSummary q = Db().EtimsQueue(10);
  EXPECT_EQ(q.pending, 3);
  EXPECT_EQ(q.items[1].receipt_type, "R");
  EXPECT_EQ(q.items[1].original_invoice_no, 1);
  EXPECT_EQ(q.items[1].reason_code, "07");
  TEtimsInvoiceRecord first;
  ASSERT_TRUE(Db().NextEtimsInvoice(first));
  EXPECT_EQ(first.invoice_no, 1);
}

TEST_F(EtimsQueueTest, TheInvoiceIsWrittenWithTheSaleOrNotAtAll) {
  TurnOn();
  // The invoice cannot be written: the sale goes with it, stock and all.
  Exec("CREATE TRIGGER no_invoice BEFORE INSERT ON etims_invoices BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  EXPECT_THROW(Sell(1), TDbError);
  EXPECT_TRUE(Numbers().empty());
  EXPECT_EQ(Item(gas_).full_stock, 2);
  TSaleResult none;
  EXPECT_FALSE(Db().GetSale("SL-2025-001", none));
  Exec("DROP TRIGGER no_invoice;");
  ASSERT_TRUE(Sell(1));
  EXPECT_EQ(Numbers(), (std::vector<int>{1}));
}

}  // namespace
}  // namespace tovani::testing
