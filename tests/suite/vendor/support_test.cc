// Support tickets and error reports against a fake vendor service: what is
// sent and stored, the refusals, the offline path and the resend by the
// background check, which must not lose a ticket submitted meanwhile.
#include <gtest/gtest.h>

#include <thread>

#include "suite/vendor/vendor_fixture.h"

namespace tovani::testing {
namespace {

// Path on the fake vendor service that receives forwarded tickets. The engine's own endpoint is
// /api/tovani/support-ticket, so Sent(kTicketPath) sees only what the engine passed on.
constexpr const char* kTicketPath = "/v/api/suite/support-ticket";

class SupportTest : public TVendorEngineTest {
 protected:
  // Parses the whole ticket file again on each call, so each assertion sees what the engine has
  // written up to that moment.
  TJson Tickets() { return TJson::parse(ReadFile(AppPath() / "data" / "tovani_tickets.json")); }
  THttpResult Submit(const TJson& body) { return Post("/api/tovani/support-ticket", body.dump()); }
};

// The two submissions differ only in attachLog. The first forwarded body must lack engineLog. The
// second must carry a log tail that includes the engine's startup line.
TEST_F(SupportTest, LogTailGoesOnlyWhenTheOwnerAgreesAndIsNotKept) {
  fake_.Route("POST", kTicketPath, TFakeReply(200, R"({"ok":true,"ticket_ref":"T-78"})"));
  const TJson base = {{"name", "Otieno"}, {"phone", "0711"}, {"message", "The till froze"}};
  TJson agreed = base;
  agreed["attachLog"] = true;
  ASSERT_EQ(Submit(base).status, 200);
  ASSERT_EQ(Submit(agreed).status, 200);
  const auto sent = Sent(kTicketPath);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(TJson::parse(sent[0].body).contains("engineLog"));
  const std::string tail = TJson::parse(sent[1].body).value("engineLog", std::string());
  EXPECT_NE(tail.find("engine: starting version "), std::string::npos) << tail;
  // The tail is only forwarded, never persisted, so every stored entry is checked for the field.
  for (const TJson& t : Tickets()) EXPECT_FALSE(t.contains("engineLog"));
}

TEST_F(SupportTest, TicketSentAndStored) {
  fake_.Route("POST", kTicketPath, TFakeReply(200, R"({"ok":true,"ticket_ref":"T-77"})"));
  // Name, phone and message are padded with blanks and the subject is blank. The expected
  // forwarded body shows the trimmed values and a default subject built from the app name.
  THttpResult r = Submit({{"name", " Otieno "}, {"phone", " 0711 "}, {"subject", "   "}, {"message", " Help "}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":true,"synced":true,"ticketRef":"T-77"})");
  const TJson sent = TJson::parse(Sent(kTicketPath).at(0).body);
  // Dumps are compared as strings, so key order and the empty email that was never submitted must
  // match exactly.
  const TJson expect_ticket = {{"app_slug", "tovani-gas-water"}, {"app_name", "Tovani Gas: LPG & Water"},
                               {"app_version", "1.2.0"},         {"os", "linux64"},
                               {"machine_id", Suite().MachineId()}, {"name", "Otieno"},
                               {"email", ""},                    {"phone", "0711"},
                               {"subject", "Tovani Gas: LPG & Water In-App Support Request"},
                               {"message", "Help"}};
  EXPECT_EQ(sent.dump(), expect_ticket.dump());
  // The stored copy is the forwarded ticket plus the service's ticket_ref (renamed ticketRef), the
  // synced flag and a creation time from the fixture's clock.
  TJson stored = expect_ticket;
  stored["ticketRef"] = "T-77";
  stored["synced"] = true;
  stored["createdAt"] = "2025-03-07 14:05";
  EXPECT_EQ(Tickets().dump(), TJson::array({stored}).dump());

  // These refusals come back with status 200 and ok false, unlike the length limits below, which
  // answer 422. The third case has a blank email and a numeric phone 711, and the engine still
  // asks for contact details.
  struct TCase {
    TJson body;
    const char* answer;
  } refused[] = {
      {{{"message", "m"}, {"email", "e"}}, "Please enter your name and describe how we can help."},
      {{{"name", "n"}, {"message", "  "}, {"email", "e"}}, "Please enter your name and describe how we can help."},
      {{{"name", "n"}, {"message", "m"}, {"email", " "}, {"phone", 711}},
       "Please include your email or WhatsApp phone so we can reply."},
  };
  for (const TCase& c : refused) {
    THttpResult no = Submit(c.body);
    EXPECT_EQ(no.status, 200);
    EXPECT_EQ(no.body, std::string("{\"ok\":false,\"error\":\"") + c.answer + "\"}");
  }
  // After three refusals the file still holds only the first ticket.
  EXPECT_EQ(Tickets().size(), 1u) << "refusals store nothing";

  // Only an HTTP 200 JSON reply with ok true counts as synced, even with no ticket_ref. A
  // reference the service sends alongside ok false or status 500 is not used.
  struct TReply {
    const char* what;
    TFakeReply reply;
    bool synced;
  } replies[] = {
      {"refused", TFakeReply(200, R"({"ok":false,"ticket_ref":"X"})"), false},
      {"not JSON", TFakeReply(200, "thanks", "text/plain"), false},
      {"an error page", TFakeReply(500, R"({"ok":true,"ticket_ref":"X"})"), false},
      {"accepted without a reference", TFakeReply(200, R"({"ok":true})"), true},
  };
  for (const TReply& c : replies) {
    SCOPED_TRACE(c.what);
    fake_.Route("POST", kTicketPath, c.reply);
    const TJson answer = TJson::parse(Submit({{"name", "n"}, {"email", "e"}, {"message", "m"}}).body);
    EXPECT_EQ(answer["synced"], c.synced);
    // Each outcome gets the same local reference because the fixture's clock does not move here.
    // Tickets()[0] is the latest submission, so new tickets go to the front.
    EXPECT_EQ(answer["ticketRef"], "TCK-LOCAL-140509");
    EXPECT_EQ(Tickets()[0]["synced"], c.synced);
  }
}

// Tickets are kept in bounds: over-long texts are refused, the file keeps
// the newest hundred and the info document the newest twenty.
TEST_F(SupportTest, TicketsStayInBounds) {
  fake_.Route("POST", kTicketPath, TFakeReply(200, R"({"ok":true,"ticket_ref":"T-NEW"})"));
  TJson old = TJson::array();
  // Seeds 120 synced tickets, T-0 first, so the file already exceeds the hundred it may keep.
  for (int i = 0; i < 120; ++i) old.push_back({{"ticketRef", "T-" + std::to_string(i)}, {"synced", true}});
  WriteFile(AppPath() / "data" / "tovani_tickets.json", old.dump());
  struct TCase {
    TJson body;
    const char* error;
  } refused[] = {
      {{{"name", "n"}, {"email", "e"}, {"message", std::string(5001, 'm')}}, "Please keep the message under 5000 characters."},
      {{{"name", std::string(201, 'n')}, {"email", "e"}, {"message", "m"}}, "Please keep the name under 200 characters."},
  };
  // Each over-long field is answered 422 with its own message, and nothing is forwarded.
  for (const TCase& c : refused) {
    THttpResult r = Submit(c.body);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, std::string("{\"ok\":false,\"error\":\"") + c.error + "\"}");
  }
  EXPECT_TRUE(Sent(kTicketPath).empty());
  // A message of exactly 5000 characters is accepted, so the limit is inclusive.
  ASSERT_EQ(Submit({{"name", "n"}, {"email", "e"}, {"message", std::string(5000, 'm')}}).status, 200);
  const TJson kept = Tickets();
  // The new ticket is put in front and the list is cut to 100: T-NEW then T-0 through T-98,
  // dropping T-99 to T-119.
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept[0]["ticketRef"], "T-NEW");
  EXPECT_EQ(kept[99]["ticketRef"], "T-98");
  // The info document shows the first twenty of that list: T-NEW then T-0 through T-18.
  const TJson shown = Info()["tickets"];
  ASSERT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown[0]["ticketRef"], "T-NEW");
  EXPECT_EQ(shown[19]["ticketRef"], "T-18");
}

TEST_F(SupportTest, OfflineTicketResentByTheBackgroundCheck) {
  // The API base now points at a free port where nothing listens. The forward fails, and the
  // ticket is stored unsynced under a local reference.
  VendorOffline();
  EXPECT_EQ(Submit({{"name", "n"}, {"email", "e@x"}, {"message", "first"}}).body,
            R"({"ok":true,"synced":false,"ticketRef":"TCK-LOCAL-140509"})");
  VendorBack();
  // The service refuses the first resend: the ticket stays unsynced.
  fake_.Route("POST", kTicketPath, TFakeReply(503, "busy", "text/plain"));
  RunCheck();
  EXPECT_EQ(Tickets()[0]["synced"], false);

  // Accepted now, but slowly: a ticket submitted during the resend is kept.
  TFakeReply slow(200, R"({"ok":true,"ticket_ref":"T-9"})");
  slow.delay_ms = 700;
  fake_.Route("POST", kTicketPath, slow);
  // The resend runs on its own thread and its reply is held back 700 ms. After 200 ms a second
  // ticket is submitted while that reply is still pending.
  std::thread check([this] { RunCheck(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Moving the clock on makes the second ticket's createdAt read one minute after the first's.
  now_ += 60;
  const TJson second = TJson::parse(Submit({{"name", "n"}, {"phone", "07"}, {"message", "second"}}).body);
  check.join();
  // The slow route answers every POST with T-9, so the live submission takes that reference
  // directly.
  EXPECT_EQ(second["ticketRef"], "T-9");
  const TJson tickets = Tickets();
  ASSERT_EQ(tickets.size(), 2u);
  // Both tickets survive. The resend's write-back must merge with the file as it is now, not
  // overwrite it with the list read before the second ticket arrived.
  EXPECT_EQ(tickets[0]["message"], "second");
  EXPECT_EQ(tickets[0]["synced"], true);
  EXPECT_EQ(tickets[0]["createdAt"], "2025-03-07 14:06");
  EXPECT_EQ(tickets[1]["message"], "first");
  EXPECT_EQ(tickets[1]["synced"], true);
  EXPECT_EQ(tickets[1]["ticketRef"], "TCK-LOCAL-140509") << "an accepted resend keeps its local reference";
  // Request 0 was the refused resend and request 1 the accepted one. The resend forwards the
  // stored entry unchanged, including its local reference, synced false and the original time.
  const TJson resent = TJson::parse(Sent(kTicketPath).at(1).body);
  EXPECT_EQ(resent["ticketRef"], "TCK-LOCAL-140509");
  EXPECT_EQ(resent["synced"], false);
  EXPECT_EQ(resent["createdAt"], "2025-03-07 14:05");
  // The info endpoint reports the same ticket list as the file.
  EXPECT_EQ(TJson::parse(Get("/api/tovani/info").body)["tickets"], tickets);
}

TEST_F(SupportTest, ErrorReportsSentOnce) {
  fake_.Route("POST", "/v/api/suite/error-report", TFakeReply(200, "ok", "text/plain"));
  // An empty body falls back to defaults: the workspace section, a generic message and an empty
  // stack.
  THttpResult r = Post("/api/tovani/error-report", "");
  EXPECT_EQ(r.body, R"({"ok":true,"sent":true,"message":"Our team at support@tovani.co.ke has been notified."})");
  const TJson sent = TJson::parse(Sent("/v/api/suite/error-report").at(0).body);
  EXPECT_EQ(sent["section"], "workspace");
  EXPECT_EQ(sent["error_message"], "Unexpected display issue");
  EXPECT_EQ(sent["error_stack"], "");
  EXPECT_EQ(sent["machine_id"], Suite().MachineId());

  // The section is trimmed, and the message and url are passed through.
  Post("/api/tovani/error-report", R"({"section":" sale ","error_message":"x is undefined","url":"/#sale"})");
  const TJson second = TJson::parse(Sent("/v/api/suite/error-report").at(1).body);
  EXPECT_EQ(second["section"], "sale");
  EXPECT_EQ(second["error_message"], "x is undefined");
  EXPECT_EQ(second["url"], "/#sale");

  VendorOffline();
  // Offline, the call still answers ok true. It reports sent false and says in its message that
  // the report was not sent.
  const TJson offline = TJson::parse(Post("/api/tovani/error-report", "{}").body);
  EXPECT_EQ(offline["ok"], true);
  EXPECT_EQ(offline["sent"], false);
  EXPECT_NE(offline["message"].get<std::string>().find("not sent"), std::string::npos);
}

}  // namespace
}  // namespace tovani::testing
