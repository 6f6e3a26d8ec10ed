// The cylinder register over real HTTP: items' brands, the licence and the
// authorised brands; required serial and seal and an unauthorised brand
// refused with nothing stored; what a refill records (a brand swap among
// it) and the receipt shows; the register, its search and the re-test list.
#include <gtest/gtest.h>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

// A 42-column slip line: the label, the value at the right edge.
std::string Kv(const std::string& label, const std::string& value) {
  return label + std::string(42 - label.size() - value.size(), ' ') + value;
}

class ApiCylinderRegisterTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    kgas_ = AddCylinder({{"sku", "KGAS-13"}, {"brand_name", "K-Gas 13kg"}, {"brand", "K-Gas"}});
    total_ = AddCylinder({{"sku", "TOTAL-13"}, {"brand_name", "Total 13kg"}, {"brand", "Total"}});
    hashi_ = AddCylinder({{"sku", "HASHI-13"}, {"brand_name", "Hashi 13kg"}, {"brand", "Hashi"}});
    water_ = AddCylinder({{"sku", "W20"}, {"brand_name", "Water 20L"}, {"category", "Water 20L"}});
    PostOk("/api/cylinder-register/settings",
           R"({"licence_no":"EPRA/LPG/1234","authorised_brands":["K-Gas"," total "],"require_serial_seal":true})");
  }

  // One refill line of `item` for Amina, with whatever else the line says.
  static TJson Refill(int item, TJson line_extra = TJson::object(), const char* phone = "0712345678") {
    TJson line = {{"cylinder_id", item}, {"qty", 1}};
    for (auto it = line_extra.begin(); it != line_extra.end(); ++it) line[it.key()] = it.value();
    return {{"customer_name", "Amina Hassan"}, {"customer_phone", phone}, {"payment_method", "Cash"},
            {"lines", TJson::array({line})}};
  }

  int kgas_ = 0, total_ = 0, hashi_ = 0, water_ = 0;
};

TEST_F(ApiCylinderRegisterTest, SettingsAnswerAsSaved) {
  TJson s = Parse(Get("/api/cylinder-register/settings"));
  EXPECT_EQ(s["licence_no"], "EPRA/LPG/1234");
  EXPECT_EQ(s["authorised_brands"], TJson::array({"K-Gas", "total"}));
  EXPECT_EQ(s["require_serial_seal"], true);
  EXPECT_EQ(s["item_brands"].size(), 3u);  // water has none
  // A member left out keeps its value.
  s = PostOk("/api/cylinder-register/settings", R"({"authorised_brands":"K-Gas, Total, Hashi"})");
  EXPECT_EQ(s["licence_no"], "EPRA/LPG/1234");
  EXPECT_EQ(s["authorised_brands"].size(), 3u);
  EXPECT_EQ(Post("/api/cylinder-register/settings", R"({"authorised_brands":[7]})").status, 400);
}

TEST_F(ApiCylinderRegisterTest, RefillsWithoutTheirMarksOrOfAnUnauthorisedBrandAreRefusedAndStoreNothing) {
  struct TCase {
    const char* name;
    TJson body;
    const char* error;
  } cases[] = {
      {"no serial", Refill(kgas_, {{"seal_no", "S-1"}}), "Scan or type the cylinder's serial or QR code."},
      {"no seal", Refill(kgas_, {{"cylinder_serial", "KG-1"}}), "Enter the seal number."},
      {"blank serial", Refill(kgas_, {{"cylinder_serial", "  "}, {"seal_no", "S-1"}}),
       "Scan or type the cylinder's serial or QR code."},
      {"unauthorised brand", Refill(hashi_, {{"cylinder_serial", "H-1"}, {"seal_no", "S-1"}}),
       "Hashi is not among the brands this depot is licensed for (K-Gas, total)."},
      {"unauthorised brand sold outright",
       Refill(hashi_, {{"sale_type", "Outright + Cylinder"}}),
       "Hashi is not among the brands this depot is licensed for (K-Gas, total)."},
  };
  const int orders_before = static_cast<int>(State()["deliveries"].size());
  for (const TCase& c : cases) {
    THttpResult r = Post("/api/sale", c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(Parse(r)["error"], std::string("Line 1: ") + c.error) << c.name;
  }
  EXPECT_EQ(static_cast<int>(State()["deliveries"].size()), orders_before);
  EXPECT_TRUE(Parse(Get("/api/cylinder-register"))["items"].empty());

  // Water has no brand: it needs neither, and sells as before.
  PostOk("/api/sale", Refill(water_));
  // Not required any more: a refill goes without, and still records its brand.
  PostOk("/api/cylinder-register/settings", R"({"require_serial_seal":false})");
  TJson sale = PostOk("/api/sale", Refill(kgas_));
  EXPECT_NE(sale["escpos"].get<std::string>().find("Brand:"), std::string::npos);
  EXPECT_EQ(sale["escpos"].get<std::string>().find("Cylinder Serial:"), std::string::npos);
}

TEST_F(ApiCylinderRegisterTest, TheReceiptShowsTheLicenceBrandSerialAndSeal) {
  TJson sale = PostOk("/api/sale", Refill(kgas_, {{"cylinder_serial", " kg-000123 "}, {"seal_no", "s-9"}}));
  const std::string html = sale["receipt_html"], text = sale["escpos"];
  for (const char* part : {"Licence No: EPRA/LPG/1234", "Cylinder Serial:", "KG-000123", "Seal No:", "S-9", "K-Gas"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  for (const std::string& line : {std::string("Licence: EPRA/LPG/1234"), Kv("Brand:", "K-Gas"),
                                  Kv("Cylinder Serial:", "KG-000123"), Kv("Seal No:", "S-9")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Read back, and printed as the order's own slip, it shows the same.
  TJson again = Parse(Get("/api/sale?ref=" + sale["sale_ref"].get<std::string>()));
  EXPECT_EQ(again["escpos"], sale["escpos"]);
  const std::string order_text = Get("/api/receipt/" + std::to_string(sale["orders"][0]["id"].get<int>()) +
                                     "?format=escpos").body;
  EXPECT_NE(order_text.find(Kv("Cylinder Serial:", "KG-000123")), std::string::npos) << order_text;
}

TEST_F(ApiCylinderRegisterTest, RegisterSearchSwapsAndTheRetestList) {
  now_ = LocalTime(2025, 3, 1, 9);
  PostOk("/api/sale", Refill(total_, {{"cylinder_serial", "T-1"}, {"seal_no", "S-1"}}));
  now_ = LocalTime(2025, 3, 5, 9);
  PostOk("/api/sale", Refill(kgas_, {{"cylinder_serial", "KG-7"}, {"seal_no", "S-2"}}, "0799000000"));
  now_ = LocalTime(2025, 3, 6, 9);
  // Amina changes from Total to K-Gas: recorded as a swap.
  PostOk("/api/sale", Refill(kgas_, {{"cylinder_serial", "KG-8"}, {"seal_no", "S-3"}}));
  now_ = LocalTime(2025, 3, 7, 9);
  // KG-7 comes back with another customer.
  PostOk("/api/sale", Refill(kgas_, {{"cylinder_serial", "kg-7"}, {"seal_no", "S-4"}}, "0788000000"));

  TJson reg = Parse(Get("/api/cylinder-register"));
  ASSERT_EQ(reg["items"].size(), 3u) << reg.dump();
  const TJson& kg7 = reg["items"][0];
  EXPECT_EQ(kg7["cylinder_serial"], "KG-7");
  EXPECT_EQ(kg7["brand"], "K-Gas");
  EXPECT_EQ(kg7["last_customer_name"], "Amina Hassan");
  EXPECT_EQ(kg7["last_customer_phone"], "0788000000");
  EXPECT_EQ(kg7["last_refill_at"], "2025-03-07 09:00:00");
  EXPECT_EQ(kg7["seal_no"], "S-4");
  EXPECT_EQ(kg7["swapped_from"], "");
  EXPECT_EQ(kg7["refills"], 2);
  EXPECT_EQ(reg["items"][1]["cylinder_serial"], "KG-8");
  EXPECT_EQ(reg["items"][1]["swapped_from"], "Total");
  EXPECT_EQ(reg["items"][2]["cylinder_serial"], "T-1");
  EXPECT_EQ(reg["items"][2]["swapped_from"], "");

  TJson amina = Parse(Get("/api/cylinder-register?q=0712345678"));
  ASSERT_EQ(amina["items"].size(), 2u);
  EXPECT_EQ(amina["items"][0]["cylinder_serial"], "KG-8");
  EXPECT_TRUE(Parse(Get("/api/cylinder-register?q=%25"))["items"].empty());  // % is a character, not a wildcard
  EXPECT_EQ(Parse(Get("/api/cylinder-register?q=total"))["items"].size(), 1u);

  // Re-test dates from the stamps; a later refill of the same cylinder keeps its date.
  PostOk("/api/cylinder-register/retest", R"({"cylinder_serial":"kg-7","retest_due":"2025-03-20"})");
  PostOk("/api/cylinder-register/retest", R"({"cylinder_serial":"T-1","retest_due":"2026-01-01"})");
  PostOk("/api/sale", Refill(kgas_, {{"cylinder_serial", "KG-7"}, {"seal_no", "S-5"}}));
  TJson due = Parse(Get("/api/cylinder-register/retest-due?days=30"));
  EXPECT_EQ(due["until"], "2025-04-06");
  ASSERT_EQ(due["items"].size(), 1u);
  EXPECT_EQ(due["items"][0]["cylinder_serial"], "KG-7");
  EXPECT_EQ(due["items"][0]["retest_due"], "2025-03-20");
  EXPECT_EQ(due["items"][0]["seal_no"], "S-5");
  EXPECT_EQ(Parse(Get("/api/cylinder-register/retest-due?days=400"))["items"].size(), 2u);

  struct TCase {
    const char* body;
    const char* error;
  } refusals[] = {
      {R"({"cylinder_serial":"NOPE","retest_due":"2025-05-01"})", "No cylinder with serial NOPE is in the register."},
      {R"({"cylinder_serial":"KG-7","retest_due":"2025-02-30"})", "Enter the re-test date as yyyy-mm-dd."},
      {R"({"cylinder_serial":"KG-7","retest_due":"next year"})", "Enter the re-test date as yyyy-mm-dd."},
      {R"({"retest_due":"2025-05-01"})", "Enter the cylinder's serial."},
  };
  for (const TCase& c : refusals) {
    THttpResult r = Post("/api/cylinder-register/retest", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(Parse(r)["error"], c.error) << c.body;
  }
}

}  // namespace
}  // namespace tovani::testing
