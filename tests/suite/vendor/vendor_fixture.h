// A whole engine whose vendor service is a fake on loopback, with a way to
// run one background check to its end. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/json.h"
#include "engine/engine_fixture.h"
#include "suite/tovani_manager.h"
#include "support/fake_http_server.h"

namespace tovani::testing {

inline constexpr const char* kManifestPath = "/v/api/suite/tovani-gas-water/update-manifest";

class TVendorEngineTest : public TEngineServerTest {
 protected:
  void SetUp() override {
    env_.SetVar("TOVANI_API_BASE", fake_.Url("/v/"));
    StartServer();
    // The check the engine runs after start ends with the manifest; tests
    // begin once it is over so that it never races theirs.
    for (int i = 0; i < 100 && Sent(kManifestPath).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  TTovaniManager& Suite() { return api_->Suite(); }
  void VendorOffline() { env_.SetVar("TOVANI_API_BASE", "http://127.0.0.1:" + std::to_string(FreePort())); }
  void VendorBack() { env_.SetVar("TOVANI_API_BASE", fake_.Url("/v/")); }

  // Requests the fake received for `path`.
  std::vector<TRecordedRequest> Sent(const std::string& path) {
    std::vector<TRecordedRequest> out;
    for (TRecordedRequest& r : fake_.Requests())
      if (r.path == path) out.push_back(std::move(r));
    return out;
  }

  // Runs one whole background check on this thread. A check already
  // running (the one after start) makes the call return at once, so it is
  // repeated until a run of its own has asked for the manifest.
  void RunCheck() {
    for (int tries = 0; tries < 200; ++tries) {
      const size_t before = Sent(kManifestPath).size();
      Suite().RunBackgroundCheck();
      if (Sent(kManifestPath).size() > before) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the background check never ran";
  }

  TJson PostJson(const std::string& target, const TJson& body) {
    THttpResult r = Post(target, body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return TJson::parse(r.body);
  }
  TJson Info() { return TJson::parse(Get("/api/tovani/info").body); }

  TFakeHttpServer fake_;
};

}  // namespace tovani::testing
