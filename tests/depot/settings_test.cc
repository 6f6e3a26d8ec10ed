// The settings row: first-run seeding, saving, presets and its JSON form.
#include "depot/gas_water_db.h"
#include "depot/settings_json.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// Open runs in SetUp, so each test starts from the first-run seeded row. Row returns the settings
// row as one pipe-joined string in column order, and Read loads the same row through GetSettings.
class DepotSettingsTest : public TDepotTest {
 protected:
  void SetUp() override { Open(); }
  std::vector<std::string> Row() { return QueryRows(Conn(), "SELECT * FROM settings;"); }
  TDepotSettings Read() {
    TDepotSettings s;
    Db().GetSettings(s);
    return s;
  }
};

const std::string kLpgRow =
    "1|Tovani Gas: LPG & Water|Main Depot|KES|||||Safety First \xE2\x80\x94 Verify cylinder seal "
    "before accepting.|100.0|10|lpg_depot_ke|#0891b2||";

TEST_F(DepotSettingsTest, FirstStartWritesTheLpgPreset) {
  EXPECT_EQ(Row(), std::vector<std::string>{kLpgRow});
  TDepotSettings s = Read();
  EXPECT_EQ(s.depot_name, "Tovani Gas: LPG & Water");
  EXPECT_EQ(s.default_delivery_fee, 100.0);
  EXPECT_EQ(s.low_full_alert, 10);
  EXPECT_EQ(s.logo_data_uri, "");
}

// Traced: text fields lose surrounding whitespace, including the tab on till_no; currency is
// upper-cased; 49.999 is stored as 50.0; a blank brand_color falls back to #0891b2; preset_type is
// trimmed but not checked against the known presets; logo_data_uri keeps its spaces. error starts
// as "stale" to show that success clears it.
TEST_F(DepotSettingsTest, SaveCleansTheValues) {
  TDepotSettings s = Read();
  s.depot_name = "  Kilimani Gas  ";
  s.branch_name = " Yard ";
  s.currency = "  usd ";
  s.paybill_no = " 522000 ";
  s.till_no = " 800281\t";
  s.tax_pin = " P1 ";
  s.phone = " 0700 ";
  s.receipt_footer = " Thanks ";
  s.default_delivery_fee = 49.999;
  s.low_full_alert = 7;
  s.preset_type = " my_own ";
  s.brand_color = "  ";
  s.address_line = " Rd 1 ";
  s.logo_data_uri = " data:image/png;base64,QUJD ";
  std::string error = "stale";
  ASSERT_TRUE(Db().SaveSettings(s, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(Row(), std::vector<std::string>{"1|Kilimani Gas|Yard|USD|522000|800281|P1|0700|Thanks|"
                                            "50.0|7|my_own|#0891b2|Rd 1| data:image/png;base64,QUJD "});

  struct TCase {
    const char* currency;
    double fee;
    int32_t threshold;
    const char* stored;  // currency|fee|threshold
  };
  // An empty currency becomes KES, a negative fee or threshold is stored as 0, and 12.345 is
  // stored as 12.34.
  const TCase cases[] = {
      {"", -5, -3, "KES|0.0|0"},
      {" kes ", 0, 0, "KES|0.0|0"},
      {"Ugx", 12.345, 25, "UGX|12.34|25"},
  };
  for (const TCase& c : cases) {
    s.currency = c.currency;
    s.default_delivery_fee = c.fee;
    s.low_full_alert = c.threshold;
    ASSERT_TRUE(Db().SaveSettings(s, error));
    EXPECT_EQ(QueryRows(Conn(), "SELECT currency, default_delivery_fee, low_full_alert FROM settings;"),
              std::vector<std::string>{c.stored});
  }
}

// Tab, CR and LF count as blank too. Currency is changed as well, so the unchanged row shows that
// a refused save writes no field at all.
TEST_F(DepotSettingsTest, BlankDepotNameIsRefused) {
  auto before = Row();
  TDepotSettings s = Read();
  s.depot_name = " \t\r\n";
  s.currency = "USD";
  std::string error;
  EXPECT_FALSE(Db().SaveSettings(s, error));
  EXPECT_EQ(error, "Depot name cannot be empty.");
  EXPECT_EQ(Row(), before);
}

// Each preset overwrites every field except the logo, which survives all three applications. The
// second key shows that ApplyPreset trims and lower-cases the key, and an unknown key still
// returns true.
TEST_F(DepotSettingsTest, PresetsReplaceEverythingButTheLogo) {
  TDepotSettings s = Read();
  s.logo_data_uri = "data:image/png;base64,TE9HTw==";
  s.depot_name = "Mine";
  std::string error;
  ASSERT_TRUE(Db().SaveSettings(s, error));

  ASSERT_TRUE(Db().ApplyPreset("water_refill_shop_ke", error)) << error;
  EXPECT_EQ(Row(), std::vector<std::string>{
                       "1|Tovani Pure Springs Water & LPG Hub|Kilimani Estate Refill & Dispenser "
                       "Depot|KES|522000|800281|P000000028W|0700000300|RO-Purified Mineral Water & "
                       "Safe LPG Refills \xE2\x80\x94 Please return 20L bottles clean!|50.0|15|"
                       "water_refill_shop_ke|#0891b2|Argwings Kodhek Rd, Kilimani, "
                       "Nairobi|data:image/png;base64,TE9HTw=="});

  ASSERT_TRUE(Db().ApplyPreset(" GLOBAL_gas_water_usd ", error));
  EXPECT_EQ(Row(), std::vector<std::string>{
                       "1|Tovani Propane & Aqua Distribution Depot|Metro Dispatch & Cylinder "
                       "Yard|USD|ACH-000280|POS-2800|TAX-00-0000028|+1-555-010-0300|Thank you for "
                       "your order! Inspect cylinder valve seal upon delivery.|5.0|10|"
                       "global_gas_water_usd|#0891b2|280 Harbor Industrial Pkwy, Metro "
                       "District|data:image/png;base64,TE9HTw=="});

  // Anything else is the LPG depot preset.
  ASSERT_TRUE(Db().ApplyPreset("no_such_preset", error));
  // The LPG row plus the kept logo, appended because the logo is the last column.
  EXPECT_EQ(Row(), std::vector<std::string>{kLpgRow + "data:image/png;base64,TE9HTw=="});
}

// GetPresetSettings leaves the caller's logo alone. Keys match only whole names after trimming and
// lower-casing, so "water" and "" both fall back to lpg_depot_ke.
TEST_F(DepotSettingsTest, PresetKeysAreTrimmedAndExact) {
  struct TCase {
    const char* key;
    const char* preset;
  };
  const TCase cases[] = {
      {"  WATER_REFILL_SHOP_KE ", "water_refill_shop_ke"},
      {"water", "lpg_depot_ke"},
      {"", "lpg_depot_ke"},
      {"global_gas_water_usd", "global_gas_water_usd"},
  };
  for (const TCase& c : cases) {
    TDepotSettings s;
    s.logo_data_uri = "logo";
    GetPresetSettings(c.key, s);
    EXPECT_EQ(s.preset_type, c.preset) << c.key;
    EXPECT_EQ(s.logo_data_uri, "logo");
  }
}

// Fields come out in column order, and the logo is written under both logo_data_uri and
// logoDataURI. The dump shows that TJson keeps insertion order rather than sorting keys.
TEST_F(DepotSettingsTest, JsonCarriesTheLogoTwice) {
  TDepotSettings s;
  GetPresetSettings("lpg_depot_ke", s);
  s.logo_data_uri = "data:image/png;base64,AAA";
  TJson j = SettingsToJson(s);
  EXPECT_EQ(j.dump(),
            "{\"depot_name\":\"Tovani Gas: LPG & Water\",\"branch_name\":\"Main Depot\","
            "\"currency\":\"KES\",\"paybill_no\":\"\",\"till_no\":\"\",\"tax_pin\":\"\","
            "\"phone\":\"\",\"receipt_footer\":\"Safety First \xE2\x80\x94 Verify cylinder seal "
            "before accepting.\",\"default_delivery_fee\":100.0,\"low_full_alert\":10,"
            "\"preset_type\":\"lpg_depot_ke\",\"brand_color\":\"#0891b2\",\"address_line\":\"\","
            "\"logo_data_uri\":\"data:image/png;base64,AAA\","
            "\"logoDataURI\":\"data:image/png;base64,AAA\"}");
  // The fee stays a float even for a whole 100, so it dumps as 100.0, while the alert stays an
  // integer.
  EXPECT_TRUE(j["default_delivery_fee"].is_number_float());
  EXPECT_TRUE(j["low_full_alert"].is_number_integer());
}

}  // namespace
}  // namespace tovani::testing
