// Catalogue and rider editing, and the single-row lookups.
#include "depot/gas_water_db.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// Each test starts from an empty database.
class DepotCatalogueTest : public TDepotTest {
 protected:
  void SetUp() override { Open(); }

  // A valid catalogue row; cases change the fields they are about.
  static TCylinderSave KGas13() {
    return {.sku = "KGAS-13",
            .brand_name = "K-Gas 13kg",
            .category = "13kg",
            .refill_price = 2850,
            .outright_price = 6900,
            .deposit_value = 4050,
            .full_stock = 10,
            .empty_stock = 5,
            .customer_held_empties = 1};
  }
};

// Several cases break two fields at once. The expected message then shows which check the engine
// makes first.
TEST_F(DepotCatalogueTest, SaveCylinderRefusesInOrder) {
  struct TCase {
    const char* what;
    TCylinderSave in;
    const char* message;
  };
  // The helper copies the valid row and applies one change to it.
  auto with = [](auto change) {
    TCylinderSave in = KGas13();
    change(in);
    return in;
  };
  const TCase cases[] = {
      {"punctuation-only SKU is checked before the brand",
       with([](TCylinderSave& i) { i.sku = " --!!-- "; i.brand_name = " "; }),
       "Cylinder / Water SKU code is required."},
      {"blank brand", with([](TCylinderSave& i) { i.brand_name = " \t"; }),
       "Brand / Cylinder name is required."},
      {"negative refill price before negative stock",
       with([](TCylinderSave& i) { i.refill_price = -0.01; i.full_stock = -1; }),
       "Prices and deposit values cannot be negative."},
      {"negative outright price", with([](TCylinderSave& i) { i.outright_price = -1; }),
       "Prices and deposit values cannot be negative."},
      {"negative deposit", with([](TCylinderSave& i) { i.deposit_value = -0.01; }),
       "Prices and deposit values cannot be negative."},
      {"negative full stock", with([](TCylinderSave& i) { i.full_stock = -1; }),
       "Stock counts cannot be negative."},
      {"negative empty stock", with([](TCylinderSave& i) { i.empty_stock = -1; }),
       "Stock counts cannot be negative."},
      {"negative customer-held", with([](TCylinderSave& i) { i.customer_held_empties = -1; }),
       "Stock counts cannot be negative."},
  };
  for (const TCase& c : cases) {
    // id and error are filled beforehand to prove that a refusal sets id back to 0 and replaces
    // the message.
    int32_t id = 77;
    std::string error = "stale";
    EXPECT_FALSE(Db().SaveCylinder(c.in, id, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(id, 0) << c.what;
  }
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM cylinders;"), 0);
}

TEST_F(DepotCatalogueTest, SaveCylinderCleansAndRounds) {
  TCylinderSave in = KGas13();
  in.sku = "  kgas 13 ";
  in.brand_name = "  K-Gas 13kg Cylinder ";
  in.category = "Gas 13 KG";
  // The columns show the cleaning: the SKU "  kgas 13 " becomes KGAS13, and the brand is trimmed.
  // "Gas 13 KG" is stored as LPG 13kg. 12.345 becomes 12.34 and 12.355 becomes 12.36, and inactive
  // is stored as 0.
  in.refill_price = 12.345;  // an exact tie: to the even cent
  in.outright_price = 12.355;
  in.deposit_value = 0;  // zero is allowed
  in.active = false;
  int32_t id = 0;
  std::string error;
  ASSERT_TRUE(Db().SaveCylinder(in, id, error)) << error;
  // A successful save clears the error text.
  EXPECT_EQ(error, "");
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM cylinders;"),
            std::vector<std::string>{std::to_string(id) +
                                     "|KGAS13|K-Gas 13kg Cylinder|LPG 13kg|12.34|12.36|0.0|10|5|1|0"});
  TCylinderRecord r;
  // SKU lookups clean the key the same way as saves, so "kgas13" and " KgAs13 " both find KGAS13.
  ASSERT_TRUE(Db().GetCylinderBySku("kgas13", r));
  EXPECT_EQ(r.id, id);
  EXPECT_TRUE(Db().GetCylinderBySku(" KgAs13 ", r));
  // An unknown category text is kept as typed.
  in.id = id;
  in.category = " Gas Refill ";
  ASSERT_TRUE(Db().SaveCylinder(in, id, error));
  EXPECT_EQ(Item(id).category, "Gas Refill");
}

// A save with no id whose SKU matches an existing row, ignoring case, updates that row in place.
// Its three stock counts are replaced by the new ones, and no third row is added.
TEST_F(DepotCatalogueTest, NewItemUnderExistingSkuEditsThatRow) {
  int32_t first = AddItem("PROG-6", "ProGas 6kg", "6kg", 1300, 3600, 2300, 22, 16, 0);
  AddItem("PROG-13", "ProGas 13kg", "13kg", 2800, 6700, 3900, 18);
  TCylinderSave in = KGas13();
  in.sku = "prog-6";
  in.brand_name = "ProGas 6kg Recount";
  in.full_stock = 3;
  in.empty_stock = 4;
  in.customer_held_empties = 2;
  int32_t id = 0;
  std::string error;
  ASSERT_TRUE(Db().SaveCylinder(in, id, error)) << error;
  EXPECT_EQ(id, first);
  TCylinderRecord r = Item(first);
  EXPECT_EQ(r.brand_name, "ProGas 6kg Recount");
  EXPECT_EQ(r.full_stock, 3);
  EXPECT_EQ(r.empty_stock, 4);
  EXPECT_EQ(r.customer_held_empties, 2);
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM cylinders;"), 2);
}

// An update for an id that does not exist reports success and returns that id, but neither inserts
// nor changes a row.
TEST_F(DepotCatalogueTest, UpdateOfMissingIdSucceedsAndChangesNothing) {
  AddItem("PROG-6", "ProGas 6kg", "6kg", 1300, 3600, 2300, 22);
  auto before = DumpTable(Conn(), "cylinders");
  TCylinderSave in = KGas13();
  in.id = 42;
  int32_t id = 0;
  std::string error;
  EXPECT_TRUE(Db().SaveCylinder(in, id, error));
  EXPECT_EQ(id, 42);
  EXPECT_EQ(DumpTable(Conn(), "cylinders"), before);
}

// The refusal names the row that already owns the SKU, leaves no transaction open and changes
// nothing.
TEST_F(DepotCatalogueTest, TakingAnotherRowsSkuIsRefused) {
  AddItem("PROG-6", "ProGas 6kg", "6kg", 1300, 3600, 2300, 22);
  int32_t second = AddItem("PROG-13", "ProGas 13kg", "13kg", 2800, 6700, 3900, 18);
  auto before = DumpTable(Conn(), "cylinders");
  TCylinderSave in = KGas13();
  in.id = second;
  in.sku = "prog-6";
  int32_t id = 0;
  std::string error;
  EXPECT_FALSE(Db().SaveCylinder(in, id, error));
  EXPECT_EQ(error, "SKU PROG-6 is already used by ProGas 6kg. Choose another SKU code.");
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(DumpTable(Conn(), "cylinders"), before);
}

// A blank name is refused and id is reset from 9 to 0.
TEST_F(DepotCatalogueTest, SaveRiderCleansAndKeepsCounters) {
  int32_t id = 9;
  std::string error;
  EXPECT_FALSE(Db().SaveRider({.full_name = " \t ", .phone = "0700", .bike_plate = "KBX 1", .route_zone = "Z"},
                              id, error));
  EXPECT_EQ(error, "Rider full name is required.");
  EXPECT_EQ(id, 0);
  EXPECT_EQ(QueryInt(Conn(), "SELECT COUNT(*) FROM riders;"), 0);

  ASSERT_TRUE(Db().SaveRider(
      {.full_name = "  Otieno  ", .phone = " 0700000321 ", .bike_plate = "  ", .route_zone = " Kilimani "}, id,
      error));
  // The columns are id, name, phone, plate, zone, deliveries, cash, M-Pesa and active. Input is
  // trimmed, and a blank bike plate is stored as MOTORBIKE.
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM riders;"),
            std::vector<std::string>{std::to_string(id) +
                                     "|Otieno|0700000321|MOTORBIKE|Kilimani|0|0.0|0.0|1"});

  // The counters are set directly with SQL, so the edit below must leave them at 3, 850 and 14600.
  Exec("UPDATE riders SET deliveries_count = 3, cash_collected = 850, mpesa_collected = 14600;");
  int32_t same = 0;
  ASSERT_TRUE(Db().SaveRider({.id = id,
                              .full_name = "Otieno",
                              .phone = "0700",
                              .bike_plate = " kbx 123a ",
                              .route_zone = "Lavington",
                              .active = false},
                             same, error));
  EXPECT_EQ(same, id);
  // The plate is trimmed and uppercased: " kbx 123a " becomes KBX 123A.
  EXPECT_EQ(QueryRows(Conn(), "SELECT * FROM riders;"),
            std::vector<std::string>{std::to_string(id) +
                                     "|Otieno|0700|KBX 123A|Lavington|3|850.0|14600.0|0"});
  // Riders are never matched by name: the same name makes a second rider.
  ASSERT_TRUE(Db().SaveRider({.full_name = "Otieno"}, same, error));
  EXPECT_NE(same, id);
}

TEST_F(DepotCatalogueTest, LookupsWithoutAValidKeyClearTheRecord) {
  int32_t item = AddItem("KGAS-6", "K-Gas 6kg", "6kg", 1350, 3800, 2450, 5);
  TCylinderRecord c;
  EXPECT_TRUE(Db().GetCylinder(item, c));
  // An id of 0, a negative id or an unknown id returns false and resets the record: the brand
  // becomes empty and the id 0.
  for (int32_t id : {0, -1, item + 1}) {
    c.brand_name = "stale";
    EXPECT_FALSE(Db().GetCylinder(id, c)) << id;
    EXPECT_EQ(c.brand_name, "") << id;
    EXPECT_EQ(c.id, 0) << id;
  }
  // "---" cleans to an empty SKU, so the lookup fails.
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
  // The order row is inserted with plain SQL, so the lookup is tested apart from the sale path.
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
  // A blank key, an all-space key or an unknown number fails the lookup and clears order_no.
  for (const char* key : {"", "   ", "GW-2025-008"}) {
    d.order_no = "stale";
    EXPECT_FALSE(Db().GetDeliveryByOrderNo(key, d)) << key;
    EXPECT_EQ(d.order_no, "") << key;
  }
}

}  // namespace
}  // namespace tovani::testing
