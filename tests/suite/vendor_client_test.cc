// The vendor service client against a fake vendor on loopback: its paths,
// bodies and failures, and an engine that closes while a vendor call hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/engine_app.h"
#include "support/fake_http_server.h"
#include "support/test_env.h"
#include "support/test_support.h"
#include "suite/tovani_manager.h"
#include "suite/vendor/vendor_client.h"

namespace tovani {
namespace {

using testing::TFakeReply;

class VendorClientTest : public ::testing::Test {
 protected:
  VendorClientTest() : env_(dir_.Path().string(), &now_) { env_.SetVar("TOVANI_API_BASE", fake_.Url("/v/")); }

  testing::TTempDir dir_;
  std::time_t now_ = testing::LocalTime(2025, 3, 7);
  testing::TTestEnv env_;
  testing::TFakeHttpServer fake_;
};

TEST_F(VendorClientTest, PathsAndBodies) {
  fake_.Route("GET", "/v/api/suite/tovani-gas-water/update-manifest", TFakeReply(200, R"({"latest_version":"1.3.0"})"));
  fake_.Route("POST", "/v/api/suite/support-ticket", TFakeReply(200, R"({"ok":true,"ticket_ref":"T-1"})"));
  fake_.Route("POST", "/v/api/suite/tovani-gas-water/cloud-sync/push", TFakeReply(200, R"({"ok":true})"));
  TVendorClient client(env_, "tovani-gas-water", nullptr);

  TVendorReply manifest = client.UpdateManifest("linux64", "1.2.0");
  ASSERT_TRUE(manifest.ok);
  EXPECT_EQ(manifest.json["latest_version"], "1.3.0");
  EXPECT_EQ(fake_.Last().query, "os=linux64&current=1.2.0");
  EXPECT_EQ(fake_.Last().Header("accept"), "application/json");

  TVendorReply ticket = client.SupportTicket(TJson{{"subject", "Printer"}});
  EXPECT_EQ(ticket.json["ticket_ref"], "T-1");
  EXPECT_EQ(fake_.Last().body, R"({ "subject" : "Printer" })");
  EXPECT_EQ(fake_.Last().Header("content-type"), "application/json");

  EXPECT_TRUE(client.CloudSyncPush(TJson{{"room_code", "R"}, {"consume_queue", false}}).ok);
  EXPECT_EQ(fake_.Last().path, "/v/api/suite/tovani-gas-water/cloud-sync/push");
  EXPECT_EQ(fake_.Last().body, R"({ "room_code" : "R", "consume_queue" : false })");

  // The remote backup calls go to the built-in base; their body is spaced too.
  env_.SetVar("TOVANI_CLOUD_BACKUP_BASE", fake_.Url("/c/"));
  fake_.Route("POST", "/c/api/suite/tovani-gas-water/cloud-backup/status", TFakeReply(200, R"({"ok":true})"));
  EXPECT_TRUE(client.CloudBackupStatus(TJson{{"email", "a@b.c"}}).ok);
  EXPECT_EQ(fake_.Last().body, R"({ "email" : "a@b.c" })");

  // The error report stays compact.
  fake_.Route("POST", "/v/api/suite/error-report", TFakeReply(200, "ok", "text/plain"));
  EXPECT_TRUE(client.ErrorReport(TJson{{"error", "x"}}).ok);
  EXPECT_EQ(fake_.Last().body, R"({"error":"x"})");
}

TEST_F(VendorClientTest, EmptyRepliesAndUnreachableServiceFail) {
  fake_.Route("POST", "/v/api/suite/error-report", TFakeReply(200, ""));
  TVendorClient client(env_, "tovani-gas-water", nullptr);
  EXPECT_FALSE(client.ErrorReport(TJson::object()).ok);
  // A 404 with a body came back: the caller reads the status.
  TVendorReply missing = client.SupportTicket(TJson::object());
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  env_.SetVar("TOVANI_API_BASE", "http://127.0.0.1:" + std::to_string(testing::FreePort()));
  EXPECT_FALSE(client.SupportTicket(TJson::object()).ok);
}

// Closing the engine aborts a vendor call that hangs, instead of waiting
// for its time limit.
TEST_F(VendorClientTest, EngineClosesWithACallInFlight) {
  TFakeReply slow(200, R"({"latest_version":"9"})");
  slow.delay_ms = 20000;
  fake_.Route("GET", "/v/api/suite/tovani-gas-water/update-manifest", slow);
  auto app = std::make_unique<TEngineApp>(env_, static_cast<uint16_t>(testing::FreePort()));
  app->Start();
  std::promise<void> started;
  TTovaniManager& suite = app->Suite();
  suite.RunInBackground(0, [&suite, &started] {
    started.set_value();
    TVendorClient(suite.Env(), suite.AppSlug(), &suite.Stopping()).UpdateManifest("linux64", "1.2.0");
  });
  started.get_future().wait();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fake_.Requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(fake_.Requests().empty()) << "the call never reached the vendor";
  auto closing = std::chrono::steady_clock::now();
  app.reset();
  // The vendor would answer after 20 s; an aborted call ends at once.
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tovani
