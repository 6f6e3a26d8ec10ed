// Refill reminders over real HTTP: the due list from a fixture history, the
// settings and the stop list, and the daily run through a fake SMS gateway
// with the clock moved: each due reminder sent once, none at night, none to
// the stop list, a failed send logged and tried again the next day, and a
// refill after a reminder counted as one that worked.
#include <gtest/gtest.h>

#include <array>

#include "depot_api/api_fixture.h"
#include "support/fake_http_server.h"

namespace tovani::testing {
namespace {

constexpr const char* kAccepted = R"({"message":[{"status":111}]})";

class ApiRemindersTest : public TApiTest {
 protected:
  void SetUp() override {
    env_.SetVar("TOVANI_MSPACE_URL", fake_.Url("/mspace/sendtext"));
    TApiTest::SetUp();
    PostOk("/api/tovani/integrations",
           R"({"mspaceApiKey":"ms-key-0001","mspaceUsername":"depot1","mspaceSenderId":"TOVANI"})");
    PostOk("/api/settings", TJson{{"phone", "0700111222"}});
    gas_ = AddCylinder({{"sku", "KGAS-13"}, {"brand_name", "K-Gas 13kg"}});
    // Amina every 35 days (due 18 April), Brian every 35 days (due 23
    // April, then on the stop list), Carol once, Dan every 28 days (due 5
    // May).
    Refill("Amina Hassan", "0712345678", {{2025, 1, 3}, {2025, 2, 7}, {2025, 3, 14}});
    Refill("Brian Otieno", "0722111222", {{2025, 1, 8}, {2025, 2, 12}, {2025, 3, 19}});
    Refill("Carol Njeri", "0733000111", {{2025, 3, 20}});
    Refill("Dan Kamau", "0744000222", {{2025, 3, 10}, {2025, 4, 7}});
  }

  void Refill(const std::string& name, const std::string& phone, std::vector<std::array<int, 3>> days) {
    for (const auto& d : days) {
      now_ = LocalTime(d[0], d[1], d[2], 10);
      PostOk("/api/sale", TJson{{"customer_name", name},
                                {"customer_phone", phone},
                                {"payment_method", "Cash"},
                                {"lines", {{{"cylinder_id", gas_}, {"qty", 1}}}}});
    }
  }

  TJson Run() { return Parse(Post("/api/reminders/run", "")); }
  TJson Report() {
    THttpResult r = Get("/api/reminders/report?days=60");
    EXPECT_EQ(r.status, 200) << r.body;
    return Parse(r);
  }

  TFakeHttpServer fake_;
  int gas_ = 0;
};

TEST_F(ApiRemindersTest, DueListFromTheHistory) {
  now_ = LocalTime(2025, 4, 17, 9);
  TJson due = Parse(Get("/api/reminders/due?days=7"));
  ASSERT_EQ(due["items"].size(), 2u) << due.dump();
  const TJson& first = due["items"][0];
  EXPECT_EQ(first["customer_name"], "Amina Hassan");
  EXPECT_EQ(first["customer_phone"], "0712345678");
  EXPECT_EQ(first["cylinder_id"], gas_);
  EXPECT_EQ(first["last_refill_at"], "2025-03-14 10:00:00");
  EXPECT_EQ(first["interval_days"], 35);
  EXPECT_EQ(first["due_on"], "2025-04-18");
  EXPECT_EQ(due["items"][1]["customer_name"], "Brian Otieno");
  EXPECT_EQ(due["items"][1]["due_on"], "2025-04-23");
  EXPECT_EQ(Parse(Get("/api/reminders/due?days=18"))["items"].size(), 3u);  // Dan too

  for (const char* bad : {"-1", "abc", "366"}) {
    THttpResult r = Get(std::string("/api/reminders/due?days=") + bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(Parse(r)["ok"], false);
  }
}

TEST_F(ApiRemindersTest, SettingsAreCheckedAndKeptMemberByMember) {
  struct TCase {
    const char* body;
    const char* error;
  } refusals[] = {
      {R"({"channel":"email"})", "Choose SMS or WhatsApp for the reminders."},
      {R"({"template":"   "})", "Write the reminder text."},
      {R"({"days_ahead":31})", "Days ahead must be between 0 and 30."},
      {R"({"days_ahead":-1})", "Days ahead must be between 0 and 30."},
  };
  for (const TCase& c : refusals) {
    THttpResult r = Post("/api/reminders/settings", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(Parse(r)["error"], c.error) << c.body;
  }
  TJson saved = PostOk("/api/reminders/settings", R"({"enabled":true,"channel":"WhatsApp","days_ahead":5})");
  EXPECT_EQ(saved["enabled"], true);
  EXPECT_EQ(saved["channel"], "whatsapp");
  EXPECT_EQ(saved["days_ahead"], 5);
  EXPECT_NE(saved["template"].get<std::string>().find("{name}"), std::string::npos);  // the default text kept
  saved = PostOk("/api/reminders/settings", R"({"template":"Hi {name}"})");
  EXPECT_EQ(saved["channel"], "whatsapp");
  EXPECT_EQ(saved["enabled"], true);
  EXPECT_EQ(Parse(Get("/api/reminders/settings"))["template"], "Hi {name}");
}

TEST_F(ApiRemindersTest, DailyRunSendsEachDueReminderOnceByDayOnlyAndNeverToTheStopList) {
  PostOk("/api/reminders/settings",
         R"({"enabled":true,"channel":"sms","template":"Hi {name}, your {item} is due. Call {phone}.","days_ahead":7})");
  // An "opt out" reply noted by hand, in another form of the number.
  PostOk("/api/reminders/stop", R"({"customer_phone":"+254 722 111 222","stop":true,"note":"replied STOP"})");
  TJson stops = Parse(Get("/api/reminders/stop"));
  ASSERT_EQ(stops["items"].size(), 1u);
  EXPECT_EQ(stops["items"][0]["customer_phone"], "254722111222");
  EXPECT_EQ(Post("/api/reminders/stop", R"({"customer_phone":"  "})").status, 400);

  // At night nothing is sent and nothing is logged.
  fake_.Route("POST", "/mspace/sendtext", TFakeReply(500, R"({"error":"gateway down"})"));
  for (int hour : {22, 6}) {
    now_ = LocalTime(2025, 4, 17, hour, 30);
    THttpResult night = Post("/api/reminders/run", "");
    EXPECT_EQ(night.status, 409) << hour;
    EXPECT_EQ(Parse(night)["error"], "Reminders are sent only between 08:00 and 20:00.");
  }
  EXPECT_TRUE(fake_.Requests().empty());
  EXPECT_TRUE(Report()["items"].empty());

  // By day: Amina's send fails at the gateway, Brian is skipped.
  now_ = LocalTime(2025, 4, 17, 9);
  TJson run = Run();
  EXPECT_EQ(run["sent"], 0);
  EXPECT_EQ(run["failed"], 1);
  EXPECT_EQ(run["skipped"], 1);
  ASSERT_EQ(fake_.Requests().size(), 1u);
  EXPECT_NE(fake_.Last().body.find("Hi Amina Hassan, your K-Gas 13kg is due. Call 0700111222."), std::string::npos)
      << fake_.Last().body;
  TJson report = Report();
  ASSERT_EQ(report["items"].size(), 2u) << report.dump();
  EXPECT_EQ(report["failed"], 1);
  EXPECT_EQ(report["skipped"], 1);
  for (const TJson& item : report["items"]) {
    if (item["customer_name"] == "Amina Hassan") {
      EXPECT_EQ(item["status"], "failed");
      EXPECT_FALSE(item["reason"].get<std::string>().empty());
    } else {
      EXPECT_EQ(item["customer_name"], "Brian Otieno");
      EXPECT_EQ(item["status"], "skipped");
      EXPECT_EQ(item["reason"], "The customer asked for no reminders.");
    }
  }

  // The same day again: the failure waits for tomorrow, the skip stands.
  fake_.Route("POST", "/mspace/sendtext", TFakeReply(200, kAccepted));
  run = Run();
  EXPECT_EQ(run["sent"], 0);
  EXPECT_EQ(run["failed"], 0);
  EXPECT_EQ(run["skipped"], 0);
  EXPECT_EQ(fake_.Requests().size(), 1u);

  // The next day it goes, once.
  now_ = LocalTime(2025, 4, 18, 10);
  EXPECT_EQ(Run()["sent"], 1);
  EXPECT_EQ(Run()["sent"], 0);
  now_ = LocalTime(2025, 4, 19, 10);
  EXPECT_EQ(Run()["sent"], 0);
  EXPECT_EQ(fake_.Requests().size(), 2u);

  // Amina refills two days after the reminder: it worked.
  now_ = LocalTime(2025, 4, 20, 11);
  TJson sale = PostOk("/api/sale", TJson{{"customer_name", "Amina Hassan"},
                                         {"customer_phone", "0712 345 678"},
                                         {"payment_method", "Cash"},
                                         {"lines", {{{"cylinder_id", gas_}}}}});
  report = Report();
  EXPECT_EQ(report["sent"], 1);
  EXPECT_EQ(report["worked"], 1);
  for (const TJson& item : report["items"]) {
    if (item["status"] == "sent") {
      EXPECT_EQ(item["worked_order_no"], sale["orders"][0]["order_no"]);
    }
  }

  // Off: nothing runs.
  PostOk("/api/reminders/settings", R"({"enabled":false})");
  EXPECT_EQ(Post("/api/reminders/run", "").status, 409);
}

}  // namespace
}  // namespace tovani::testing
