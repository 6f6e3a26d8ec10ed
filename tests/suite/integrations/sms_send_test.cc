// POST /api/tovani/sms/send through a fake mSpace gateway: the three
// request methods, how mSpace's answer is counted, the failures, and the
// SMS log those sends leave.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "engine/engine_fixture.h"
#include "support/fake_http_server.h"

namespace tovani {
namespace {

using testing::TFakeReply;
using testing::THttpResult;

// The object is left unclosed on purpose: Save appends "}" or extra fields ending in "}".
constexpr const char* kMspaceKeys =
    R"({"mspaceApiKey":"ms-key-0001","mspaceUsername":"depot1","mspaceSenderId":"TOVANI")";

class SmsSendTest : public testing::TEngineServerTest {
 protected:
  void SetUp() override {
    env_.SetVar("TOVANI_MSPACE_URL", fake_.Url("/mspace/sendtext"));
    StartServer();
  }
  void Save(const std::string& extra = "}") {
    ASSERT_EQ(Post("/api/tovani/integrations", std::string(kMspaceKeys) + extra).status, 200);
  }
  THttpResult Send(const std::string& body) { return Post("/api/tovani/sms/send", body); }
  // Log()[0] is the newest entry, as the fifty-entry test shows.
  TJson Log() { return TJson::parse(testing::ReadFile(AppPath() / "data" / "tovani_sms_log.json")); }

  testing::TFakeHttpServer fake_;
};

// sentCount counts reply items whose status is the number 111, with or without a recipient, so
// here it is 2. totalCount counts reply items, not phone numbers. The recipient list goes out
// unchanged and the message is trimmed.
TEST_F(SmsSendTest, PostJsonCountsAcceptedRecipients) {
  Save();
  fake_.Route("POST", "/mspace/sendtext",
              TFakeReply(200, R"({"message":[{"status":111,"recipient":"254712345678"},{"status":111},)"
                              R"({"status":112,"recipient":"2547"}]})"));
  THttpResult r = Send(R"({"recipient":"0712345678,0722000000,2547","message":" Gas \"13kg\" ready "})");
  ASSERT_EQ(r.status, 200);
  TJson answer = TJson::parse(r.body);
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["channel"], "mspace");
  EXPECT_EQ(answer["sentCount"], 2);
  EXPECT_EQ(answer["totalCount"], 3);
  EXPECT_EQ(answer["mspaceResponse"]["message"][2]["status"], 112);
  EXPECT_EQ(answer["message"], "MSpace Bulk SMS v2 dispatched: 2/3 recipient(s) confirmed (status 111).");

  const testing::TRecordedRequest got = fake_.Last();
  EXPECT_EQ(got.body, R"({ "username" : "depot1", "senderId" : "TOVANI", "recipient" : "0712345678,0722000000,2547", )"
                      R"("message" : "Gas \"13kg\" ready" })");
  EXPECT_EQ(got.Header("apikey"), "ms-key-0001");
  EXPECT_EQ(got.Header("content-type"), "application/json");
  EXPECT_EQ(got.Header("accept"), "application/json");

  TJson log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(WriteJsonCompact(log[0]),
            R"j({"createdAt":"2025-03-07 14:05:09","channel":"MSpace Bulk SMS v2","recipients":3,)j"
            R"j("status":"Sent (111)","summary":"2/3 message(s) accepted by MSpace v2"})j");

  // None accepted: still status 200, but ok false and "Rejected".
  fake_.Route("POST", "/mspace/sendtext", TFakeReply(200, R"({"message":[{"status":"111"},{"status":112}]})"));
  r = Send(R"({"recipient":"0712345678","message":"hi"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(TJson::parse(r.body)["ok"], false);
  EXPECT_EQ(Log()[0]["status"], "Rejected");
  EXPECT_EQ(Log()[0]["summary"], "0/2 message(s) accepted by MSpace v2");
}

TEST_F(SmsSendTest, PostXmlEscapesEveryValue) {
  Save(R"(,"mspaceMethod":"post_xml","mspaceSenderId":"A&B"})");
  fake_.Route("POST", "/mspace/sendtext", TFakeReply(200, "<ok/>", "application/xml"));
  // "recipients" is accepted as well as "recipient". A reply that is not JSON is returned as
  // "raw", and its log status is "Dispatched".
  THttpResult r = Send(R"({"recipients":"0712345678","message":"<b>Tom's</b> & \"Jerry\""})");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":true,"channel":"mspace","message":"Message sent via MSpace.","raw":"<ok/>"})");
  const testing::TRecordedRequest got = fake_.Last();
  // All five XML special characters are escaped in every value, including the saved sender id
  // "A&B".
  EXPECT_EQ(got.body,
            "<sms><username>depot1</username><senderId>A&amp;B</senderId><recipient>0712345678</recipient>"
            "<message>&lt;b&gt;Tom&apos;s&lt;/b&gt; &amp; &quot;Jerry&quot;</message></sms>");
  EXPECT_EQ(got.Header("content-type"), "application/xml");
  EXPECT_EQ(got.Header("accept"), "application/xml");
  EXPECT_EQ(got.Header("apikey"), "ms-key-0001");
  EXPECT_EQ(Log()[0]["status"], "Dispatched");
  EXPECT_EQ(Log()[0]["recipients"], 1);
}

// With the GET method each value becomes a path segment after the configured URL. Because that URL
// already ends in "/", exactly one slash separates it from the first segment.
TEST_F(SmsSendTest, GetFormHasOneSeparatorAndKeepsThePathItsOwn) {
  env_.SetVar("TOVANI_MSPACE_URL", fake_.Url("/mspace/sendtext/"));
  Save(R"(,"mspaceMethod":"GET","mspaceUsername":"depot one"})");
  const std::string expect_path =
      "/mspace/sendtext/apikey=ms-key-0001/username=depot one/senderId=TOVANI/recipient=0712345678,0722000000"
      "/message=Hi/there ?x=1";
  fake_.Route("GET", expect_path, TFakeReply(200, std::string(300, 'x'), "text/plain"));
  // A recipient text holding a slash or a query cannot add path segments.
  fake_.Route("GET", "/mspace/sendtext/apikey=ms-key-0001/username=depot one/senderId=TOVANI/recipient=07/../x",
              TFakeReply(200, "wrong"));
  THttpResult r = Send(R"({"recipient":"0712345678,0722000000","message":"Hi/there ?x=1"})");
  ASSERT_EQ(r.status, 200);
  // The space, the slash and "?x=1" in the message stay inside the path, nothing reaches the
  // query, and the key travels in the path instead of a header.
  EXPECT_EQ(fake_.Last().path, expect_path);
  EXPECT_EQ(fake_.Last().query, "");
  EXPECT_EQ(fake_.Last().body, "");
  EXPECT_FALSE(fake_.Last().HasHeader("apikey"));
  // The 300-character reply is returned cut to its first 240 characters.
  EXPECT_EQ(TJson::parse(r.body)["raw"], std::string(240, 'x'));

  // The recipient's "../" and "?message=evil" stay in the recipient segment. The decoy route is
  // never matched and the query stays empty.
  r = Send(R"({"recipient":"07/../x?message=evil","message":"Hi"})");
  EXPECT_EQ(fake_.Last().path,
            "/mspace/sendtext/apikey=ms-key-0001/username=depot one/senderId=TOVANI/recipient=07/../x?message=evil"
            "/message=Hi");
  EXPECT_EQ(fake_.Last().query, "");
}

TEST_F(SmsSendTest, RefusedOrUnreachableGateway) {
  Save();
  fake_.Route("POST", "/mspace/sendtext", TFakeReply(401, R"({"error":"bad key"})"));
  THttpResult r = Send(R"({"recipient":"0712345678","message":"hi"})");
  // The gateway's status is passed on as httpStatus and written to the log status.
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, R"({"ok":false,"httpStatus":401,"error":"Could not send via MSpace (error 401). )"
                    R"(Check your Username, Secret Key, and Sender ID."})");
  EXPECT_EQ(WriteJsonCompact(Log()[0]),
            R"j({"createdAt":"2025-03-07 14:05:09","channel":"MSpace Bulk SMS v2","recipients":1,)j"
            R"j("status":"Failed (HTTP 401)","summary":"Check endpoint URL, lowercase apikey header, username & senderId."})j");

  // A refused connection has no HTTP status, so it is reported and logged as 0.
  env_.SetVar("TOVANI_MSPACE_URL", "http://127.0.0.1:" + std::to_string(testing::FreePort()) + "/x");
  r = Send(R"({"recipient":"0712345678","message":"hi"})");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(TJson::parse(r.body)["httpStatus"], 0);
  EXPECT_EQ(Log()[0]["status"], "Failed (HTTP 0)");
}

TEST_F(SmsSendTest, InputAndCredentialChecks) {
  struct {
    const char* body;
    const char* answer;
  } cases[] = {
      {R"({"message":"hi"})",
       R"({"ok":false,"error":"Recipient phone number(s) and SMS message text are required."})"},
      {R"({"recipient":"0712345678","message":"  "})",
       R"({"ok":false,"error":"Recipient phone number(s) and SMS message text are required."})"},
      {R"({"recipient":"0712345678","message":"hi"})",
       R"({"ok":false,"error":"Enter your MSpace Username, Secret Key, and Sender ID first."})"},
      {R"({"recipient":"0712345678","message":"hi","mspaceApiKey":"k","mspaceUsername":"u"})",
       R"({"ok":false,"error":"Enter your MSpace Username, Secret Key, and Sender ID first."})"},
  };
  // An absent or whitespace-only message and missing credentials fail with 422. Keys in the
  // request count, but two of the three are still refused. None of these requests reaches the
  // gateway.
  for (const auto& c : cases) {
    THttpResult r = Send(c.body);
    EXPECT_EQ(r.status, 422) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  EXPECT_TRUE(fake_.Requests().empty());

  // Keys in the request win over the stored ones.
  Save();
  fake_.Route("POST", "/mspace/sendtext", TFakeReply(200, "queued"));
  EXPECT_EQ(Send(R"({"recipient":"0712345678","message":"hi","mspaceApiKey":"other-key"})").status, 200);
  EXPECT_EQ(fake_.Last().Header("apikey"), "other-key");
  // The stored default channel decides where a plain SMS goes.
  ASSERT_EQ(Post("/api/tovani/integrations", R"({"defaultSmsChannel":"modem"})").status, 200);
  THttpResult r = Send(R"({"recipient":"0712345678","message":"hi"})");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"No GSM modem port is selected. Click Scan Connected Hardware Now."})");
  // The port never comes from the request.
  r = Send(R"({"recipient":"0712345678","message":"hi","channel":"modem","modemPort":"/dev/null"})");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"No GSM modem port is selected. Click Scan Connected Hardware Now."})");
}

TEST_F(SmsSendTest, LogKeepsTheFiftyNewest) {
  Save();
  fake_.Route("POST", "/mspace/sendtext", TFakeReply(200, R"({"message":[{"status":111}]})"));
  // The clock moves one second per send. After 51 sends only 50 entries remain, newest first:
  // 10:00:51 at the front and 10:00:02 at the back, with 10:00:01 dropped.
  for (int i = 1; i <= 51; ++i) {
    now_ = testing::LocalTime(2025, 3, 7, 10, 0, i);
    ASSERT_EQ(Send(R"({"recipient":"0712345678","message":"hi"})").status, 200);
  }
  TJson log = Log();
  ASSERT_EQ(log.size(), 50u);
  EXPECT_EQ(log.front()["createdAt"], "2025-03-07 10:00:51");
  EXPECT_EQ(log.back()["createdAt"], "2025-03-07 10:00:02");
  // The app information document shows the same log.
  TJson info = TJson::parse(Get("/api/tovani/info").body);
  EXPECT_EQ(info["smsLogs"], log);
}

}  // namespace
}  // namespace tovani
