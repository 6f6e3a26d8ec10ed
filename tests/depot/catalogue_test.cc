// Catalogue and rider editing, and the single-row lookups.
#include "depot/gas_water_db.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

class DepotCatalogueTest : public TDepotTest {
 protected:
  void SetUp() override { Open(); }

  // SaveCylinder with the fields a case varies.
  struct TItemInput {
    int32_t id = 0;
    std::string sku = "KGAS-13";
    std::string brand = "K-Gas 13kg";
    std::string category = "13kg";
    double refill = 2850, outright = 6900, deposit = 4050;
    int32_t full = 10, empty = 5, held = 1;
    bool active = true;
  };
  bool Save(const TItemInput& in, int32_t& id, std::string& error) {
    return Db().SaveCylinder(in.id, in.sku, in.brand, in.category, in.refill, in.outright,
                             in.deposit, in.full, in.empty, in.held, in.active, id, error);
  }
};

TEST_F(DepotCatalogueTest, SaveCylinderRefusesInOrder) {
  struct TCase {
    const char* what;
    TItemInput in;
    const char* message;
  };
  auto with = [](auto change) {
    TItemInput in;
    change(in);
    return in;
  };
  const TCase cases[] = {
      {"punctuation-only SKU is checked before the brand",
       with([](TItemInput& i) { i.sku = " --!!-- "; i.brand = " "; }),
       "Cylinder / Water SKU code is required."},
      {"blank brand", with([](TItemInput& i) { i.brand = " \t"; }),
       "Brand / Cylinder name is required."},
      {"negative refill price before negative stock",
       with([](TItemInput& i) { i.refill = -0.01; i.full = -1; }),
       "Prices and deposit values cannot be negative."},
      {"negative outright price", with([](TItemInput& i) { i.outright = -1; }),
       "Prices and deposit values cannot be negative."},
      {"negative deposit", with([](TItemInput& i) { i.deposit = -0.01; }),
       "Prices and deposit values cannot be negative."},
      {"negative full stock", with([](TItemInput& i) { i.full = -1; }),
       "Stock counts cannot be negative."},
      {"negative empty stock", with([](TItemInput& i) { i.empty = -1; }),
       "Stock counts cannot be negative."},
      {"negative customer-held", with([](TItemInput& i) { i.held = -1; }),
       "Stock counts cannot be negative."},
  };
  for (const TCase& c : cases) {
    int32_t id = 77;
    std::string error = "stale";
    EXPECT_FALSE(Save(c.in, id, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(id, 0) << c.what;
  }
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM cylinders;"), 0);
}

TEST_F(DepotCatalogueTest, SaveCylinderCleansAndRounds) {
  TItemInput in;
  in.sku = "  kgas 13 ";
  in.brand = "  K-Gas 13kg Cylinder ";
  in.category = "Gas 13 KG";
  in.refill = 12.345;   // an exact tie: to the even cent
  in.outright = 12.355;
  in.deposit = 0;       // zero is allowed
  in.active = false;
  int32_t id = 0;
  std::string error;
  ASSERT_TRUE(Save(in, id, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM cylinders;"),
            std::vector<std::string>{std::to_string(id) +
                                     "|KGAS13|K-Gas 13kg Cylinder|LPG 13kg|12.34|12.36|0.0|10|5|1|0"});
  TCylinderRecord r;
  ASSERT_TRUE(Db().GetCylinderBySku("kgas13", r));
  EXPECT_EQ(r.id, id);
  EXPECT_TRUE(Db().GetCylinderBySku(" KgAs13 ", r));
  // An unknown category text is kept as typed.
  in.id = id;
  in.category = " Gas Refill ";
  ASSERT_TRUE(Save(in, id, error));
  EXPECT_EQ(Item(id).category, "Gas Refill");
}

TEST_F(DepotCatalogueTest, NewItemUnderExistingSkuEditsThatRow) {
  int32_t first = AddItem("PROG-6", "ProGas 6kg", "6kg", 1300, 3600, 2300, 22, 16, 0);
  AddItem("PROG-13", "ProGas 13kg", "13kg", 2800, 6700, 3900, 18);
  TItemInput in;
  in.sku = "prog-6";
  in.brand = "ProGas 6kg Recount";
  in.full = 3;
  in.empty = 4;
  in.held = 2;
  int32_t id = 0;
  std::string error;
  ASSERT_TRUE(Save(in, id, error)) << error;
  EXPECT_EQ(id, first);
  TCylinderRecord r = Item(first);
  EXPECT_EQ(r.brand_name, "ProGas 6kg Recount");
  EXPECT_EQ(r.full_stock, 3);
  EXPECT_EQ(r.empty_stock, 4);
  EXPECT_EQ(r.customer_held_empties, 2);
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM cylinders;"), 2);
}

TEST_F(DepotCatalogueTest, UpdateOfMissingIdSucceedsAndChangesNothing) {
  AddItem("PROG-6", "ProGas 6kg", "6kg", 1300, 3600, 2300, 22);
  auto before = DumpTable(Conn(), "cylinders");
  TItemInput in;
  in.id = 42;
  int32_t id = 0;
  std::string error;
  EXPECT_TRUE(Save(in, id, error));
  EXPECT_EQ(id, 42);
  EXPECT_EQ(DumpTable(Conn(), "cylinders"), before);
}

TEST_F(DepotCatalogueTest, TakingAnotherRowsSkuRaises) {
  AddItem("PROG-6", "ProGas 6kg", "6kg", 1300, 3600, 2300, 22);
  int32_t second = AddItem("PROG-13", "ProGas 13kg", "13kg", 2800, 6700, 3900, 18);
  auto before = DumpTable(Conn(), "cylinders");
  TItemInput in;
  in.id = second;
  in.sku = "PROG-6";
  int32_t id = 0;
  std::string error;
  try {
    Save(in, id, error);
    ADD_FAILURE() << "a duplicate SKU was accepted";
  } catch (const TDbError& e) {
    EXPECT_EQ(std::string(e.what()), "UNIQUE constraint failed: cylinders.sku");
  }
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(DumpTable(Conn(), "cylinders"), before);
}

TEST_F(DepotCatalogueTest, SaveRiderCleansAndKeepsCounters) {
  int32_t id = 9;
  std::string error;
  EXPECT_FALSE(Db().SaveRider(0, " \t ", "0700", "KBX 1", "Z", true, id, error));
  EXPECT_EQ(error, "Rider full name is required.");
  EXPECT_EQ(id, 0);
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM riders;"), 0);

  ASSERT_TRUE(Db().SaveRider(0, "  Otieno  ", " 0700000321 ", "  ", " Kilimani ", true, id, error));
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM riders;"),
            std::vector<std::string>{std::to_string(id) +
                                     "|Otieno|0700000321|MOTORBIKE|Kilimani|0|0.0|0.0|1"});

  Exec("UPDATE riders SET deliveries_count = 3, cash_collected = 850, mpesa_collected = 14600;");
  int32_t same = 0;
  ASSERT_TRUE(Db().SaveRider(id, "Otieno", "0700", " kbx 123a ", "Lavington", false, same, error));
  EXPECT_EQ(same, id);
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM riders;"),
            std::vector<std::string>{std::to_string(id) +
                                     "|Otieno|0700|KBX 123A|Lavington|3|850.0|14600.0|0"});
  // Riders are never matched by name: the same name makes a second rider.
  ASSERT_TRUE(Db().SaveRider(0, "Otieno", "", "", "", true, same, error));
  EXPECT_NE(same, id);
}

TEST_F(DepotCatalogueTest, LookupsWithoutAValidKeyClearTheRecord) {
  int32_t item = AddItem("KGAS-6", "K-Gas 6kg", "6kg", 1350, 3800, 2450, 5);
  TCylinderRecord c;
  EXPECT_TRUE(Db().GetCylinder(item, c));
  for (int32_t id : {0, -1, item + 1}) {
    c.brand_name = "stale";
    EXPECT_FALSE(Db().GetCylinder(id, c)) << id;
    EXPECT_EQ(c.brand_name, "") << id;
    EXPECT_EQ(c.id, 0) << id;
  }
  EXPECT_FALSE(Db().GetCylinderBySku("---", c));

  TRiderRecord r;
  r.full_name = "stale";
  EXPECT_FALSE(Db().GetRider(0, r));
  EXPECT_EQ(r.full_name, "");
  TEmptiesLedgerRecord l;
  l.notes = "stale";
  EXPECT_FALSE(Db().GetLedgerEntry(-3, l));
  EXPECT_EQ(l.notes, "");
}

TEST_F(DepotCatalogueTest, OrderNumberLookupIgnoresCase) {
  int32_t item = AddItem("KGAS-6", "K-Gas 6kg", "6kg", 1350, 3800, 2450, 5);
  Exec(
      "INSERT INTO deliveries (order_no, customer_name, cylinder_id, cylinder_name, sale_type, "
      "payment_method, created_at) VALUES ('GW-2025-007', 'Amina', " +
      std::to_string(item) + ", 'K-Gas 6kg', 'Refill Exchange', 'Cash', '2025-03-07 10:00:00');");
  TDeliveryRecord d;
  ASSERT_TRUE(Db().GetDeliveryByOrderNo("  gw-2025-007 ", d));
  EXPECT_EQ(d.order_no, "GW-2025-007");
  EXPECT_EQ(d.customer_name, "Amina");
  TDeliveryRecord by_id;
  ASSERT_TRUE(Db().GetDelivery(d.id, by_id));
  EXPECT_EQ(by_id.created_at, "2025-03-07 10:00:00");
  for (const char* key : {"", "   ", "GW-2025-008"}) {
    d.order_no = "stale";
    EXPECT_FALSE(Db().GetDeliveryByOrderNo(key, d)) << key;
    EXPECT_EQ(d.order_no, "") << key;
  }
}

}  // namespace
}  // namespace tovani::testing
