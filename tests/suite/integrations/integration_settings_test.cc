// The integration settings over real HTTP: the save rules of
// POST /api/tovani/integrations, the file they leave, and the masked view
// under "integrations" in the app information document.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "engine/engine_fixture.h"

namespace tovani {
namespace {

using testing::THttpResult;

class IntegrationSettingsTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override { StartServer(); }

  void Save(const std::string& body) {
    THttpResult r = Post("/api/tovani/integrations", body);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, R"({"ok":true,"message":"Saved Paystack, MSpace Bulk SMS & Hardware preferences."})");
  }
  TJson Stored() { return TJson::parse(testing::ReadFile(AppPath() / "data" / "tovani_integrations.json")); }
  std::string InfoText() {
    THttpResult r = Get("/api/tovani/info");
    EXPECT_EQ(r.status, 200);
    return r.body;
  }
  TJson View() { return TJson::parse(InfoText())["integrations"]; }
};

TEST_F(IntegrationSettingsTest, FreshInstallationShowsTheDefaults) {
  EXPECT_FALSE(std::filesystem::exists(AppPath() / "data" / "tovani_integrations.json"));
  TJson expect = TJson::parse(R"({
    "paystackPublicKey":"","paystackSecretConfigured":false,"paystackSecretMask":"","paystackCurrency":"KES",
    "paypalClientId":"","paypalSecretConfigured":false,"paypalSecretMask":"","paypalMode":"live",
    "mspaceEndpoint":"https://api.mspace.co.ke/smsapi/v2/sendtext","mspaceApiKeyConfigured":false,
    "mspaceApiKeyMask":"","mspaceUsername":"","mspaceSenderId":"","mspaceMethod":"POST_JSON",
    "smsProvider":"mspace","smsProviderConfig":{},"emailProvider":"resend","emailProviderConfig":{},
    "waProvider":"direct_wa","waProviderConfig":{},"defaultSmsChannel":"mspace","defaultPrinter":"",
    "modemPort":"","modemImei":"","modemModel":"","simNetwork":"","syncRoomCode":"",
    "syncPasskeyConfigured":false,"cloudSyncEnabled":false,"lastCloudSyncAt":"","notificationsEnabled":true})");
  TJson view = View();
  EXPECT_EQ(view, expect);
  // Member order is part of the document.
  EXPECT_EQ(WriteJsonCompact(view), WriteJsonCompact(expect));
  // Reading never creates the file.
  EXPECT_FALSE(std::filesystem::exists(AppPath() / "data" / "tovani_integrations.json"));
}

TEST_F(IntegrationSettingsTest, SaveRulesPerKey) {
  Save(R"({"paystackSecretKey":"  sk_live_0123456789abcdef  ","mspaceApiKey":"short1","syncPasskey":"pw",
           "paypalMode":"  SandBox ","paystackCurrency":" kes","mspaceMethod":"get","smsProvider":" Twilio ",
           "defaultSmsChannel":"MODEM","syncRoomCode":"room-7a","modemImei":"35-209900-176148-1 ",
           "mspaceEndpoint":"   ","defaultPrinter":" EPSON TM-T20 ","cloudSyncEnabled":true,
           "notificationsEnabled":"no","smsProviderConfig":{"accountSid":"AC1","authToken":"tok","fromNumber":"+1"}})");
  TJson s = Stored();
  EXPECT_EQ(s["paystackSecretKey"], "sk_live_0123456789abcdef");
  EXPECT_EQ(s["mspaceApiKey"], "short1");
  EXPECT_EQ(s["paypalMode"], "sandbox");
  EXPECT_EQ(s["paystackCurrency"], "KES");
  EXPECT_EQ(s["mspaceMethod"], "GET");
  EXPECT_EQ(s["smsProvider"], "twilio");
  EXPECT_EQ(s["defaultSmsChannel"], "modem");
  EXPECT_EQ(s["syncRoomCode"], "ROOM-7A");
  EXPECT_EQ(s["modemImei"], "352099001761481");
  EXPECT_EQ(s["mspaceEndpoint"], "https://api.mspace.co.ke/smsapi/v2/sendtext");
  EXPECT_EQ(s["defaultPrinter"], "EPSON TM-T20");
  EXPECT_EQ(s["cloudSyncEnabled"], true);
  // A value of the wrong type counts as the key's default.
  EXPECT_EQ(s["notificationsEnabled"], true);

  // Empty secrets keep the stored ones; a clear flag wins over a new secret.
  Save(R"({"paystackSecretKey":"","mspaceApiKey":"   ","clearPaystackSecret":true,"paypalClientSecret":"x"})");
  Save(R"({"paystackSecretKey":"sk_new_secret_value","clearPaystackSecret":true,"mspaceMethod":7})");
  s = Stored();
  EXPECT_EQ(s["paystackSecretKey"], "");
  EXPECT_EQ(s["mspaceApiKey"], "short1");
  EXPECT_EQ(s["mspaceMethod"], "POST_JSON");

  // A configuration that is not an object leaves the stored one; an
  // object replaces it whole.
  Save(R"({"smsProviderConfig":"accountSid=AC2"})");
  EXPECT_EQ(Stored()["smsProviderConfig"]["accountSid"], "AC1");
  Save(R"({"smsProviderConfig":{"username":"shop"}})");
  EXPECT_EQ(Stored()["smsProviderConfig"], TJson::parse(R"({"username":"shop"})"));
}

TEST_F(IntegrationSettingsTest, ViewMasksEverySecret) {
  Save(R"({"paystackSecretKey":"sk_live_0123456789abcd","paypalClientSecret":"abc123","syncPasskey":"hunter22",
           "mspaceApiKey":"MSPACE-KEY-0000000042",
           "emailProviderConfig":{"apiKey":"re_live_1234567890","fromEmail":"shop@depot.co.ke","Password":"p4ss"},
           "waProviderConfig":{"phoneNumberId":"1055","accessToken":"EAAG-0123456789-xyz"}})");
  const std::string info = InfoText();
  for (const char* secret : {"sk_live_0123456789abcd", "abc123", "hunter22", "MSPACE-KEY-0000000042",
                             "re_live_1234567890", "p4ss", "EAAG-0123456789-xyz"})
    EXPECT_EQ(info.find(secret), std::string::npos) << secret;
  TJson v = TJson::parse(info)["integrations"];
  EXPECT_EQ(v["paystackSecretConfigured"], true);
  EXPECT_EQ(v["paystackSecretMask"], "****abcd");
  EXPECT_EQ(v["paypalSecretMask"], "********");
  EXPECT_EQ(v["mspaceApiKeyMask"], "****0042");
  EXPECT_EQ(v["syncPasskeyConfigured"], true);
  EXPECT_FALSE(v.contains("syncPasskey"));
  EXPECT_EQ(v["emailProviderConfig"],
            TJson::parse(R"({"apiKey":"****7890","fromEmail":"shop@depot.co.ke","Password":"********"})"));
  EXPECT_EQ(v["waProviderConfig"]["phoneNumberId"], "1055");
  EXPECT_EQ(v["waProviderConfig"]["accessToken"], "****-xyz");

  // The screen sends back what it was shown: the masked keys stay as
  // stored, a key typed anew replaces the old one.
  Save(R"({"emailProviderConfig":{"apiKey":"****7890","fromEmail":"new@depot.co.ke","Password":"p4ss-new"},
           "waProviderConfig":{"phoneNumberId":"1055","accessToken":"****-xyz"}})");
  TJson s = Stored();
  EXPECT_EQ(s["emailProviderConfig"],
            TJson::parse(R"({"apiKey":"re_live_1234567890","fromEmail":"new@depot.co.ke","Password":"p4ss-new"})"));
  EXPECT_EQ(s["waProviderConfig"]["accessToken"], "EAAG-0123456789-xyz");

  // Sent back for another address, a mask forgets the key: it never goes
  // to a host it was not given for.
  Save(R"({"emailProviderConfig":{"apiKey":"****7890","fromEmail":"new@depot.co.ke","baseUrl":"https://other.example"},
           "mspaceEndpoint":"https://other.example/sms"})");
  s = Stored();
  EXPECT_EQ(s["emailProviderConfig"]["apiKey"], "");
  EXPECT_EQ(s["mspaceApiKey"], "");
  EXPECT_EQ(s["mspaceEndpoint"], "https://other.example/sms");
}

TEST_F(IntegrationSettingsTest, DamagedFileReadsAsDefaultsAndNextSaveReplacesIt) {
  testing::WriteFile(AppPath() / "data" / "tovani_integrations.json", "[1,2");
  EXPECT_EQ(View()["waProvider"], "direct_wa");
  Save(R"({"modemPort":" /dev/ttyUSB2 "})");
  TJson s = Stored();
  EXPECT_EQ(s["modemPort"], "/dev/ttyUSB2");
  EXPECT_EQ(s["paystackCurrency"], "KES");
  // Keys a stored file lacks are not filled in, but the view shows their defaults.
  testing::WriteFile(AppPath() / "data" / "tovani_integrations.json", R"({"paypalMode":5})");
  TJson v = View();
  EXPECT_EQ(v["paypalMode"], "live");
  EXPECT_EQ(v["notificationsEnabled"], true);
}

TEST_F(IntegrationSettingsTest, NotificationSwitchIsTheSavedFlag) {
  env_.SetDesktop(true);
  Save(R"({"notificationsEnabled":false})");
  EXPECT_EQ(TJson::parse(Post("/api/tovani/notify", R"({"title":"T","body":"B"})").body)["osDelivered"], false);
  Save(R"({"notificationsEnabled":true})");
  EXPECT_EQ(TJson::parse(Post("/api/tovani/notify", R"({"title":"T","body":"B"})").body)["osDelivered"], true);
}

}  // namespace
}  // namespace tovani
