// The depot's POST routes over real HTTP: every field read by its name, its
// alias and its default, as the stored rows and the answers show them.
#include <gtest/gtest.h>

#include <string>

#include "depot_api/api_fixture.h"
#include "base/text.h"

namespace tovani::testing {
namespace {

// Fills {cyl} and {rider} in a body template.
std::string Fill(std::string body, int cyl, int rider) {
  // Replaces every exact "{cyl}" token, then every "{rider}" token. Other braces in the JSON
  // bodies are left alone. For example, Fill(R"({"qty":" {rider} ","cylinder_id":{cyl}})", 7, 3)
  // gives {"qty":" 3 ","cylinder_id":7}. A placeholder written inside quotes therefore arrives as
  // integer text rather than a number.
  body = ReplaceAll(body, "{cyl}", std::to_string(cyl));
  return ReplaceAll(body, "{rider}", std::to_string(rider));
}

// Adds one helper, SavedRow, to the shared HTTP fixture. The tests post raw JSON bodies, so each
// case controls which members are sent and in what JSON type.
class ApiRoutesTest : public TApiTest {
 protected:
  // Saves through a route that answers {"ok":true,"id":N} and returns the
  // row as the dashboard lists it, without its id.
  TJson SavedRow(const char* route, const char* body, const char* listing) {
    // The status is only expected, not asserted, so a refused save still falls through to the body
    // check and the lookup below.
    THttpResult r = Post(route, body);
    EXPECT_EQ(r.status, 200) << r.body;
    // If the answer has no id, the id reads as 0 and the exact-body comparison below fails.
    int id = Parse(r).value("id", 0);
    // Compares the whole body byte for byte, so an extra member, another member order or different
    // spacing fails the case.
    EXPECT_EQ(r.body, "{\"ok\":true,\"id\":" + std::to_string(id) + "}");
    // Looks the saved row up in the dashboard state by its id. Dropping the id lets the cases
    // compare against fixed expected rows without knowing which id the server gave.
    TJson row = ById(State()[listing], id);
    row.erase("id");
    return row;
  }
};

// Each case posts one delivery and checks both the answer and the stored order. The table shows
// that empties owed are qty minus empties returned: 2 − 0 = 2 in the aliases case. Returned
// defaults to qty, except for the Credit Empty sale, where nothing was returned. A rider turns the
// status into Dispatched and adds the default fee of 100, unless a fee member is present, even as
// null.
TEST_F(ApiRoutesTest, DeliveryReadsEachFieldByNameAliasAndDefault) {
  int cyl = AddCylinder({});  // refill 1900, outright 6500
  int rider = AddRider("Brian Mwangi");
  // Holds the stored values expected after one post. owed_added is checked against the answer's
  // empties_owed_added. by_rider chooses between the test rider's id and name and rider 0 with
  // "Counter Pickup".
  struct TCase {
    const char* name;
    const char* body;
    const char* customer;
    const char* phone;
    const char* estate;
    const char* sale_type;
    const char* payment;
    const char* mpesa_ref;
    int qty;
    int returned;
    int owed_added;
    double unit_price;
    double fee;
    bool by_rider;
    const char* status;
  } cases[] = {
      {"defaults", R"({"qty":3,"cylinder_id":{cyl}})", "Walk-In Customer", "", "Depot Counter", "Refill Exchange",
       "M-Pesa", "", 3, 3, 0, 1900, 0, false, "Counter Sale"},
      {"quantity and empties aliases", R"({"quantity":2,"emptiesReturned":0,"cylinderId":{cyl}})",
       "Walk-In Customer", "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 2, 0, 2, 1900, 0, false,
       "Counter Sale"},
      {"empties default follows the aliased quantity", R"({"quantity":4,"cylinderId":{cyl}})", "Walk-In Customer",
       "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 4, 4, 0, 1900, 0, false, "Counter Sale"},
      {"every camelCase alias",
       R"({"customerName":"Amina Otieno","customerPhone":"0712345678","estateAddress":"Kilimani",)"
       R"("saleType":"Credit Empty","paymentMethod":"Cash","mpesaRef":"sjk 801","riderId":{rider},)"
       R"("deliveryFee":150,"unitPrice":1800,"quantity":2,"cylinderId":{cyl}})",
       "Amina Otieno", "0712345678", "Kilimani", "Credit Empty", "Cash", "SJK801", 2, 0, 2, 1800, 150, true,
       "Dispatched"},
      {"names win over aliases",
       R"({"customer_name":"Snake","customerName":"Camel","qty":1,"quantity":5,"cylinder_id":{cyl},"cylinderId":0})",
       "Snake", "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 0, false, "Counter Sale"},
      {"text fields sent as other JSON values read their defaults",
       R"({"customer_name":42,"customer_phone":712345678,"estate_address":true,"sale_type":["credit"],)"
       R"("payment_method":7,"mpesa_ref":{"a":1},"status":null,"cylinder_id":{cyl}})",
       "Walk-In Customer", "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 0, false,
       "Counter Sale"},
      {"integer text with blanks", R"({"qty":" 7 ","rider_id":" {rider} ","cylinder_id":"{cyl}"})",
       "Walk-In Customer", "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 7, 7, 0, 1900, 100, true,
       "Dispatched"},
      {"integer text that is not whole reads the default", R"({"qty":"2.5","cylinder_id":{cyl}})",
       "Walk-In Customer", "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 0, false,
       "Counter Sale"},
      {"true reads as 1", R"({"qty":true,"cylinder_id":{cyl}})", "Walk-In Customer", "", "Depot Counter",
       "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 0, false, "Counter Sale"},
      {"2.5 rounds to the even 2", R"({"qty":2.5,"cylinder_id":{cyl}})", "Walk-In Customer", "", "Depot Counter",
       "Refill Exchange", "M-Pesa", "", 2, 2, 0, 1900, 0, false, "Counter Sale"},
      {"3.5 rounds to the even 4", R"({"qty":3.5,"cylinder_id":{cyl}})", "Walk-In Customer", "", "Depot Counter",
       "Refill Exchange", "M-Pesa", "", 4, 4, 0, 1900, 0, false, "Counter Sale"},
      {"number text", R"({"unit_price":"12.5","cylinder_id":{cyl}})", "Walk-In Customer", "", "Depot Counter",
       "Refill Exchange", "M-Pesa", "", 1, 1, 0, 12.5, 0, false, "Counter Sale"},
      {"number text with a comma reads the default", R"({"unit_price":"12,5","cylinder_id":{cyl}})",
       "Walk-In Customer", "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 0, false,
       "Counter Sale"},
      {"a rider without a fee field gets the default fee", R"({"rider_id":{rider},"cylinder_id":{cyl}})",
       "Walk-In Customer", "", "Depot Counter", "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 100, true,
       "Dispatched"},
      {"a fee member that is null still counts as a fee given",
       R"({"rider_id":{rider},"delivery_fee":null,"cylinder_id":{cyl}})", "Walk-In Customer", "", "Depot Counter",
       "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 0, true, "Dispatched"},
      {"fee as text", R"({"riderId":{rider},"deliveryFee":" 75.5 ","cylinder_id":{cyl}})", "Walk-In Customer", "",
       "Depot Counter", "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 75.5, true, "Dispatched"},
      {"status text", R"({"status":"delivered","cylinder_id":{cyl}})", "Walk-In Customer", "", "Depot Counter",
       "Refill Exchange", "M-Pesa", "", 1, 1, 0, 1900, 0, false, "Delivered"},
  };
  // The cases run in table order on one cylinder, and each post adds a new order, so LatestOrder
  // is always the one just made.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJson answer = PostOk("/api/delivery", Fill(c.body, cyl, rider));
    // The -1 default makes a missing member fail rather than match a case expecting 0.
    EXPECT_EQ(answer.value("empties_owed_added", -1), c.owed_added);
    TJson row = LatestOrder();
    // This is asserted, so a mismatch stops the case before it compares fields of some older
    // order.
    ASSERT_EQ(row.value("id", 0), answer.value("id", -1));
    EXPECT_EQ(row["customer_name"], c.customer);
    EXPECT_EQ(row["customer_phone"], c.phone);
    EXPECT_EQ(row["estate_address"], c.estate);
    EXPECT_EQ(row["sale_type"], c.sale_type);
    EXPECT_EQ(row["payment_method"], c.payment);
    EXPECT_EQ(row["mpesa_ref"], c.mpesa_ref);
    EXPECT_EQ(row["qty"], c.qty);
    EXPECT_EQ(row["empties_returned"], c.returned);
    // Prices and fees are compared as doubles, because the text "12.5" and " 75.5 " cases store
    // fractions.
    EXPECT_DOUBLE_EQ(row["unit_price"].get<double>(), c.unit_price);
    EXPECT_DOUBLE_EQ(row["delivery_fee"].get<double>(), c.fee);
    EXPECT_EQ(row["cylinder_id"], cyl);
    EXPECT_EQ(row["rider_id"], c.by_rider ? rider : 0);
    EXPECT_EQ(row["rider_name"], c.by_rider ? "Brian Mwangi" : "Counter Pickup");
    EXPECT_EQ(row["status"], c.status);
  }
}

// All cases act on one order in table order, so each expected status follows the one before it.
// The id is read from "delivery_id" or "id", also as text. A missing status or a non-string status
// such as 5 reads as Delivered. "counter" and "dispatch" map to the stored words.
TEST_F(ApiRoutesTest, DeliveryStatusReadsIdAliasAndDefaultsToDelivered) {
  int cyl = AddCylinder({});
  int rider = AddRider("Brian Mwangi");
  // Giving a rider makes the order start as Dispatched, so the first case visibly moves it to
  // Counter Sale.
  int order = PostOk("/api/delivery", TJson{{"cylinder_id", cyl}, {"rider_id", rider}}).value("id", 0);
  ASSERT_EQ(LatestOrder()["status"], "Dispatched");
  struct TCase {
    std::string body;
    const char* status;
  } cases[] = {
      {R"({"delivery_id":)" + std::to_string(order) + R"(,"status":"counter"})", "Counter Sale"},
      {R"({"id":)" + std::to_string(order) + R"(,"status":"dispatch"})", "Dispatched"},
      {R"({"id":)" + std::to_string(order) + "}", "Delivered"},
      {R"({"delivery_id":)" + std::to_string(order) + R"(,"status":"dispatch"})", "Dispatched"},
      {R"({"id":")" + std::to_string(order) + R"(","status":5})", "Delivered"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.body);
    THttpResult r = Post("/api/delivery-status", c.body);
    EXPECT_EQ(r.status, 200);
    // The route answers with exactly {"ok":true}, with no id or row echoed back.
    EXPECT_EQ(r.body, "{\"ok\":true}");
    EXPECT_EQ(LatestOrder()["status"], c.status);
  }
}

// The table shows how fields are cleaned on save. " kgas 13 " becomes "KGAS13", so the sku is
// trimmed, uppercased and its inner spaces removed. "13 kg", "6kg" and a missing category become
// "LPG 13kg" or "LPG 6kg". Price and stock text is read as numbers. Active defaults to 1.
TEST_F(ApiRoutesTest, CylinderReadsEveryFieldByNameOrAlias) {
  struct TCase {
    const char* name;
    const char* body;
    TJson want;  // the catalogue row as the dashboard lists it, without id
  } cases[] = {
      {"names",
       R"({"sku":" kgas 13 ","brand_name":" K-Gas ","category":"13 kg","refill_price":"1900.5",)"
       R"("outright_price":6500,"deposit_value":2500,"full_stock":"12","empty_stock":3,)"
       R"("customer_held_empties":4,"active":1})",
       {{"sku", "KGAS13"}, {"brand_name", "K-Gas"}, {"category", "LPG 13kg"}, {"refill_price", 1900.5},
        {"outright_price", 6500.0}, {"deposit_value", 2500.0}, {"full_stock", 12}, {"empty_stock", 3},
        {"customer_held_empties", 4}, {"active", 1}}},
      {"aliases",
       R"({"sku":"PRO-6","brandName":"ProGas 6kg","category":"6kg","refillPrice":950,"outrightPrice":3200,)"
       R"("depositValue":1500,"fullStock":20,"emptyStock":5,"customerHeldEmpties":2,"active":0})",
       {{"sku", "PRO-6"}, {"brand_name", "ProGas 6kg"}, {"category", "LPG 6kg"}, {"refill_price", 950.0},
        {"outright_price", 3200.0}, {"deposit_value", 1500.0}, {"full_stock", 20}, {"empty_stock", 5},
        {"customer_held_empties", 2}, {"active", 0}}},
      {"defaults", R"({"sku":"REG-1","brand_name":"Regulator"})",
       {{"sku", "REG-1"}, {"brand_name", "Regulator"}, {"category", "LPG 13kg"}, {"refill_price", 0.0},
        {"outright_price", 0.0}, {"deposit_value", 0.0}, {"full_stock", 0}, {"empty_stock", 0},
        {"customer_held_empties", 0}, {"active", 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJson row = SavedRow("/api/cylinder", c.body, "cylinders");
    // The listing also carries is_low_full, which the expected rows leave out.
    row.erase("is_low_full");
    EXPECT_EQ(row, c.want);
  }
}

// Both keys run against the same row, so the second pass edits what the first already changed.
// Category "regulator" is stored as "Accessory".
TEST_F(ApiRoutesTest, CylinderIdAndItsAliasEditTheRow) {
  int id = AddCylinder({{"sku", "REG-1"}, {"brand_name", "Regulator"}});
  for (const char* key : {"id", "cylinderId"}) {
    SCOPED_TRACE(key);
    std::string brand = std::string("Regulator via ") + key;
    TJson answer = PostOk("/api/cylinder",
                          TJson{{key, id}, {"sku", "REG-2"}, {"brand_name", brand}, {"category", "regulator"}});
    EXPECT_EQ(answer.value("id", 0), id);
    TJson cylinders = State()["cylinders"];
    // There is still one row after each edit, so an id or cylinderId member updates the row
    // instead of inserting a new one.
    ASSERT_EQ(cylinders.size(), 1u);
    EXPECT_EQ(cylinders[0]["brand_name"], brand);
    EXPECT_EQ(cylinders[0]["sku"], "REG-2");
    EXPECT_EQ(cylinders[0]["category"], "Accessory");
  }
}

// Unlike the sku, the bike plate is only uppercased and keeps its spaces: "kbx 123a" becomes "KBX
// 123A". The phone is stored as sent. Active accepts the text "0". A missing plate becomes
// "MOTORBIKE". The counters start at 0 and come from deliveries, not from the body.
TEST_F(ApiRoutesTest, RiderReadsEveryFieldByNameOrAlias) {
  struct TCase {
    const char* name;
    const char* body;
    TJson want;
  } cases[] = {
      {"names",
       R"({"full_name":" Brian Mwangi ","phone":"0722 000","bike_plate":"kbx 123a","route_zone":"West","active":1})",
       {{"full_name", "Brian Mwangi"}, {"phone", "0722 000"}, {"bike_plate", "KBX 123A"}, {"route_zone", "West"},
        {"deliveries_count", 0}, {"cash_collected", 0.0}, {"mpesa_collected", 0.0}, {"active", 1}}},
      {"aliases", R"({"fullName":"Ann Njeri","bikePlate":"kmdd 9","routeZone":"East","active":"0"})",
       {{"full_name", "Ann Njeri"}, {"phone", ""}, {"bike_plate", "KMDD 9"}, {"route_zone", "East"},
        {"deliveries_count", 0}, {"cash_collected", 0.0}, {"mpesa_collected", 0.0}, {"active", 0}}},
      {"defaults", R"({"full_name":"Otis"})",
       {{"full_name", "Otis"}, {"phone", ""}, {"bike_plate", "MOTORBIKE"}, {"route_zone", ""},
        {"deliveries_count", 0}, {"cash_collected", 0.0}, {"mpesa_collected", 0.0}, {"active", 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SavedRow("/api/rider", c.body, "riders"), c.want);
  }
}

TEST_F(ApiRoutesTest, RiderIdAliasEditsTheRiderAndKeepsHisCounters) {
  int cyl = AddCylinder({});
  // One delivery by this rider gives him counters, so the edit can be shown to keep them.
  int rider = AddRider("Brian");
  // The lowercase "cash" payment still counts toward cash_collected, as the 2000 below shows.
  PostOk("/api/delivery", TJson{{"cylinder_id", cyl}, {"rider_id", rider}, {"payment_method", "cash"}});
  // Edits through the riderId alias, changing the name and setting active to 0 in one post.
  TJson answer = PostOk("/api/rider", TJson{{"riderId", rider}, {"full_name", "Brian M."}, {"active", 0}});
  EXPECT_EQ(answer.value("id", 0), rider);
  TJson riders = State()["riders"];
  ASSERT_EQ(riders.size(), 1u);
  EXPECT_EQ(riders[0]["full_name"], "Brian M.");
  EXPECT_EQ(riders[0]["active"], 0);
  EXPECT_EQ(riders[0]["deliveries_count"], 1);
  EXPECT_DOUBLE_EQ(riders[0]["cash_collected"].get<double>(), 2000);  // 1900 + the default fee 100
}

// Each case gets its own new item with 0 full and 12 empty. With the default convert mode, qty 20
// converts min(20, 12) = 12 empties, so empty stock goes 12 to 0 and full stock 0 to 20. A new
// purchase converts none and leaves the 12 empties. Only new_purchase equal to 1, as a number or
// as text, selects a new purchase, and it overrides source_mode.
TEST_F(ApiRoutesTest, RefillBatchReadsSourceAndFieldsByNameOrAlias) {
  struct TCase {
    const char* name;
    const char* body;  // {cyl}: a fresh item with 0 full and 12 empty
    int converted;
    int new_full;
    int new_empty;
    const char* supplier;
    const char* batch_date;
    const char* notes;
    double unit_cost;
    // In the aliases case the unit cost shows as 33.33 but the total shows as 100. That is 3 ×
    // 33.333 = 99.999 shown to two places, not 3 × 33.33 = 99.99.
    double total_cost;
  } cases[] = {
      {"defaults convert empties", R"({"cylinder_id":{cyl},"qty_refilled":20})", 12, 20, 0, "Bottling Plant",
       "2025-03-07", "", 0, 0},
      {"source mode in capitals", R"({"cylinderId":{cyl},"qty":20,"source_mode":"NEW_PURCHASE"})", 0, 20, 12,
       "Bottling Plant", "2025-03-07", "", 0, 0},
      {"source mode alias", R"({"cylinderId":{cyl},"qty":20,"sourceMode":"New_Purchase"})", 0, 20, 12,
       "Bottling Plant", "2025-03-07", "", 0, 0},
      {"new_purchase 1", R"({"cylinder_id":{cyl},"qty":20,"new_purchase":1})", 0, 20, 12, "Bottling Plant",
       "2025-03-07", "", 0, 0},
      {"newPurchase text 1", R"({"cylinder_id":{cyl},"qty":20,"newPurchase":"1"})", 0, 20, 12, "Bottling Plant",
       "2025-03-07", "", 0, 0},
      {"new_purchase 1 beats the convert mode",
       R"({"cylinder_id":{cyl},"qty":20,"source_mode":"convert_empties","new_purchase":1})", 0, 20, 12,
       "Bottling Plant", "2025-03-07", "", 0, 0},
      {"new_purchase other than 1 converts", R"({"cylinder_id":{cyl},"qty":20,"new_purchase":2})", 12, 20, 0,
       "Bottling Plant", "2025-03-07", "", 0, 0},
      {"aliases",
       R"({"cylinderId":{cyl},"qty":3,"supplierName":"Total Energies","batchDate":"2025-03-01",)"
       R"("notes":"night run","unitCost":"33.333"})",
       3, 3, 9, "Total Energies", "2025-03-01", "night run", 33.33, 100},
      {"names",
       R"({"cylinder_id":{cyl},"qty_refilled":2,"supplier_name":"Rubis","batch_date":"2025-02-28","unit_cost":1000})",
       2, 2, 10, "Rubis", "2025-02-28", "", 1000, 2000},
      {"an empty supplier is the operation's own default", R"({"cylinder_id":{cyl},"qty":1,"supplier_name":""})", 1,
       1, 11, "Supplier Bottling Plant", "2025-03-07", "", 0, 0},
  };
  // The counter gives each case a distinct sku, W20-1, W20-2 and so on.
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    int cyl = AddCylinder({{"sku", "W20-" + std::to_string(++n)}, {"full_stock", 0}, {"empty_stock", 12}});
    TJson answer = PostOk("/api/refill-batch", Fill(c.body, cyl, 0));
    EXPECT_EQ(answer["empties_converted"], c.converted);
    EXPECT_EQ(answer["new_full_stock"], c.new_full);
    EXPECT_EQ(answer["new_empty_stock"], c.new_empty);
    EXPECT_DOUBLE_EQ(answer["total_cost"].get<double>(), c.total_cost);
    TJson state = State();
    // Index 0 is expected to be the batch just made, because its id must equal the answer's id.
    // The listing therefore puts the newest batch first.
    TJson batch = state["refill_batches"][0];
    EXPECT_EQ(batch["id"], answer["id"]);
    EXPECT_EQ(batch["qty_refilled"], answer["qty_refilled"]);
    EXPECT_EQ(batch["supplier_name"], c.supplier);
    EXPECT_EQ(batch["batch_date"], c.batch_date);
    EXPECT_EQ(batch["notes"], c.notes);
    EXPECT_DOUBLE_EQ(batch["unit_cost"].get<double>(), c.unit_cost);
    // Checks the stock on the stored cylinder as well, so the answer and the saved row must agree.
    TJson item = ById(state["cylinders"], cyl);
    EXPECT_EQ(item["full_stock"], c.new_full);
    EXPECT_EQ(item["empty_stock"], c.new_empty);
  }
}

TEST_F(ApiRoutesTest, EmptyReturnReadsLedgerIdQuantityAndNotes) {
  // The deposit value of 2500 per shell drives the deposit_held figures checked below.
  int cyl = AddCylinder({{"deposit_value", 2500}});
  // Selling 4 with 0 returned creates one ledger row owing 4 empties.
  PostOk("/api/delivery", TJson{{"customer_name", "Amina"}, {"customer_phone", "0712"}, {"qty", 4},
                                {"empties_returned", 0}, {"cylinder_id", cyl}});
  // This is the only ledger row, read once; every case below returns against it.
  int ledger = State()["empties_ledger"][0].value("id", 0);
  struct TCase {
    std::string body;
    int owed;
    double deposit;
    int new_empty;
    int new_held;
    // The cases run in order on one ledger. Returning 1 leaves 4 − 1 = 3 owed with 3 × 2500 = 7500
    // held. Returning 2 leaves 1 owed. A body without a quantity returns 1 and clears the rest.
    // Each return adds to empty stock, giving 1, 3 and 4, and takes from the customer-held count.
    // Missing notes get a generated text.
    const char* notes;
  } cases[] = {
      {R"({"ledger_id":)" + std::to_string(ledger) + R"(,"qty_returned":1,"notes":"brought one"})", 3, 7500, 1, 3,
       "brought one"},
      {R"({"id":)" + std::to_string(ledger) + R"(,"qty":2})", 1, 2500, 3, 1,
       "Returned 2 empty shell(s) on 2025-03-07"},
      {R"({"id":)" + std::to_string(ledger) + "}", 0, 0, 4, 0, "Returned 1 empty shell(s) on 2025-03-07"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.body);
    TJson answer = PostOk("/api/empty-return", c.body);
    EXPECT_EQ(answer["ledger_id"], ledger);
    EXPECT_EQ(answer["empties_owed"], c.owed);
    EXPECT_DOUBLE_EQ(answer["deposit_held"].get<double>(), c.deposit);
    EXPECT_EQ(answer["new_empty_stock"], c.new_empty);
    EXPECT_EQ(answer["new_customer_held"], c.new_held);
    // The notes are replaced on each return, not appended to.
    EXPECT_EQ(State()["empties_ledger"][0]["notes"], c.notes);
  }
}

// The snake_case names and the camelCase aliases must give the same stored settings. Text is
// trimmed, and currency is also uppercased. The fee "49.999" is rounded to 50. The low-stock alert
// " 7 " is read as an integer. preset_type comes from the preset, not from the body. The logo
// appears under both of its keys.
TEST_F(ApiRoutesTest, SettingsReadEveryFieldByNameOrAlias) {
  struct TCase {
    const char* name;
    const char* body;
  } cases[] = {
      {"names",
       R"({"depot_name":" Mama Gas ","branch_name":"Yard 2","currency":" usd","paybill_no":"111","till_no":"222",)"
       R"("tax_pin":"P1","phone":"0700","receipt_footer":"Asante","default_delivery_fee":"49.999",)"
       R"("low_full_alert":" 7 ","brand_color":"#ff0000","address_line":"Moi Ave",)"
       R"("logo_data_uri":"data:image/png;base64,AAAA"})"},
      {"aliases",
       R"({"depotName":" Mama Gas ","branchName":"Yard 2","currency":" usd","paybillNo":"111","tillNo":"222",)"
       R"("taxPin":"P1","phone":"0700","receiptFooter":"Asante","defaultDeliveryFee":"49.999",)"
       R"("lowFullAlert":" 7 ","brandColor":"#ff0000","addressLine":"Moi Ave",)"
       R"("logoDataURI":"data:image/png;base64,AAAA"})"},
  };
  const TJson want = {{"depot_name", "Mama Gas"},
                      {"branch_name", "Yard 2"},
                      {"currency", "USD"},
                      {"paybill_no", "111"},
                      {"till_no", "222"},
                      {"tax_pin", "P1"},
                      {"phone", "0700"},
                      {"receipt_footer", "Asante"},
                      {"default_delivery_fee", 50.0},
                      {"low_full_alert", 7},
                      {"preset_type", "lpg_depot_ke"},
                      {"brand_color", "#ff0000"},
                      {"address_line", "Moi Ave"},
                      {"logo_data_uri", "data:image/png;base64,AAAA"},
                      {"logoDataURI", "data:image/png;base64,AAAA"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting to the preset first keeps the aliases case from passing on values left by the
    // names case.
    ASSERT_EQ(PostOk("/api/preset", TJson::object()), TJson({{"ok", true}}));  // back to the preset each time
    TJson answer = PostOk("/api/settings", c.body);
    // The answer holds only ok and the full settings object.
    EXPECT_EQ(Keys(answer), (std::vector<std::string>{"ok", "settings"}));
    EXPECT_EQ(answer["settings"], want);
    EXPECT_EQ(State()["settings"], want);
  }
}

TEST_F(ApiRoutesTest, SettingsKeepWhatTheBodyLeavesOut) {
  // Sets a logo and a colour first, so a body that leaves them out can be shown to keep them.
  PostOk("/api/settings", TJson{{"logoDataURI", "data:image/png;base64,AAAA"}, {"brand_color", "#123456"}});
  TJson before = State()["settings"];
  ASSERT_EQ(before["logo_data_uri"], "data:image/png;base64,AAAA");

  // An empty object, values of the wrong JSON type and the preset key change nothing.
  for (const char* body : {R"({})",
                           R"({"depot_name":5,"default_delivery_fee":"abc","low_full_alert":null,"currency":[]})",
                           R"({"preset_type":"water_refill_shop_ke","presetType":"water_refill_shop_ke"})"}) {
    // Members of the wrong JSON type are ignored, not reset to defaults. preset_type cannot be
    // changed through this route.
    SCOPED_TRACE(body);
    EXPECT_EQ(PostOk("/api/settings", body)["settings"], before);
    EXPECT_EQ(State()["settings"], before);
  }
}

// The cases run in order on the same settings. A string replaces the logo. A body without the
// member keeps it. null, or a non-string value such as 5, clears it to "". The snake_case name
// wins over the alias. Both keys always show the same value.
TEST_F(ApiRoutesTest, SettingsLogoIsReplacedOnlyWhenItsMemberIsPresent) {
  struct TCase {
    const char* body;
    const char* logo;
  } cases[] = {
      {R"({"logoDataURI":"data:image/png;base64,AAAA"})", "data:image/png;base64,AAAA"},
      {R"({"depot_name":"Mama Gas"})", "data:image/png;base64,AAAA"},
      {R"({"logoDataURI":null})", ""},
      {R"({"logo_data_uri":"data:image/gif;base64,BBBB","logoDataURI":"data:image/png;base64,CCCC"})",
       "data:image/gif;base64,BBBB"},
      {R"({"logo_data_uri":5})", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.body);
    TJson settings = PostOk("/api/settings", c.body)["settings"];
    EXPECT_EQ(settings["logo_data_uri"], c.logo);
    EXPECT_EQ(settings["logoDataURI"], c.logo);
  }
}

// The preset key is read from "preset" or "presetType". An empty body applies the default preset.
// A non-string "preset" such as 7 also gives the default, and the presetType alias is then not
// consulted.
TEST_F(ApiRoutesTest, PresetReadsItsKeyByNameOrAliasAndKeepsTheLogo) {
  PostOk("/api/settings", TJson{{"logoDataURI", "data:image/png;base64,AAAA"}});
  struct TCase {
    const char* body;
    const char* depot_name;
    const char* currency;
    double fee;
  } cases[] = {
      {R"({"preset":"water_refill_shop_ke"})", "Tovani Pure Springs Water & LPG Hub", "KES", 50},
      {R"({"presetType":"global_gas_water_usd"})", "Tovani Propane & Aqua Distribution Depot", "USD", 5},
      {R"({})", "Tovani Gas: LPG & Water", "KES", 100},
      {R"({"preset":7,"presetType":"water_refill_shop_ke"})", "Tovani Gas: LPG & Water", "KES", 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.body);
    // The preset route answers with exactly {"ok":true}, so the state is read afterwards to see
    // what it applied.
    THttpResult r = Post("/api/preset", c.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true}");
    TJson settings = State()["settings"];
    EXPECT_EQ(settings["depot_name"], c.depot_name);
    EXPECT_EQ(settings["currency"], c.currency);
    EXPECT_DOUBLE_EQ(settings["default_delivery_fee"].get<double>(), c.fee);
    // Applying a preset keeps the logo set before the loop.
    EXPECT_EQ(settings["logo_data_uri"], "data:image/png;base64,AAAA");
  }
}

}  // namespace
}  // namespace tovani::testing
