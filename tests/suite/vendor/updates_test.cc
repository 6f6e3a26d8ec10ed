// Software updates: version order, digests, the swap script run for real
// on stand-in programs, and the update check against a fake vendor service
// through every way its manifest can go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "base/digest.h"
#include "base/text.h"
#include "suite/access/access_fixture.h"
#include "suite/outbound.h"
#include "suite/vendor/update_signature.h"
#include "support/release_key.h"
#include "suite/vendor/updates.h"
#include "suite/vendor/vendor_fixture.h"

namespace tovani::testing {
namespace {

namespace fs = std::filesystem;

TEST(UpdateRules, CompareVersions) {
  struct {
    const char* a;
    const char* b;
    int expect;
  } cases[] = {
      {"1.10.0", "1.9.9", 1}, {"v1.2", "1.2.0", 0},   {"1.2.0", "1.2.1", -1}, {"1.2.0.9", "1.2.0", 0},
      {" V2 ", "1.99.99", 1}, {"1.x.3", "1.0.3", 0},  {"", "0.0.0", 0},       {"1.3.0-beta", "1.3.0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.expect) << c.a << " vs " << c.b;
}

TEST(UpdateRules, TrustedDownloadsAndVersionWords) {
  for (const char* url : {"https://cdn.example/x.bin", "HTTPS://a/b", "http://127.0.0.1:8080/x", "http://localhost/x"})
    EXPECT_TRUE(IsTrustedUpdateUrl(url)) << url;
  for (const char* url : {"http://cdn.example/x.bin", "http://127.0.0.1@evil.example/x", "ftp://127.0.0.1/x",
                          "file:///tmp/x", "http://127.0.0.1.evil.example/x"})
    EXPECT_FALSE(IsTrustedUpdateUrl(url)) << url;
  // Letters, digits, dots, hyphens and underscores pass. Empty text, slashes, a bare "..", blanks
  // and semicolons fail, since the version becomes part of the download's file name, as Bin shows.
  EXPECT_TRUE(IsSafeVersionText("1.3.0-rc_1"));
  for (const char* v : {"", "1.3/../x", "..", "1.3 0", "1;rm"}) EXPECT_FALSE(IsSafeVersionText(v)) << v;
}

// FileSha256 gives lowercase hex. The 200000-byte file is checked against the in-memory digest so
// that chunked reading is covered. A missing file yields an empty string.
TEST(UpdateRules, FileSha256) {
  TTempDir dir;
  WriteFile(dir.File("abc"), "abc");
  EXPECT_EQ(FileSha256(dir.File("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string big(200000, 'x');
  WriteFile(dir.File("big"), big);
  EXPECT_EQ(FileSha256(dir.File("big")), Sha256Hex(big)) << "read in pieces";
  EXPECT_EQ(FileSha256(dir.File("missing")), "");
}

// The script on stand-in programs whose paths hold blanks, quotes and
// shell syntax: they are arguments, never code.
TEST(UpdateRules, ScriptSwapsKeepsTheOldOneAndStartsTheNew) {
  TTempDir dir;
  // The app folder name mixes an apostrophe, double quotes and a command substitution. Every path
  // the script receives sits inside it.
  const fs::path app = dir.Path() / "it's \"app\" $(touch pwned)";
  const fs::path exe = app / "tovani-gas";
  const fs::path bin = app / "updates" / "tovani-gas-water_1.3.0_linux64.bin";
  const fs::path script = app / "updates" / kUpdateScriptName;
  WriteFile(exe, "#!/bin/sh\necho old\n");
  WriteFile(bin, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n");
  WriteFile(script, UpdateScriptText());
  // The script text never embeds the app path. The paths arrive only as arguments.
  EXPECT_EQ(UpdateScriptText().find(app.string()), std::string::npos);

  TTestEnv env(app.string(), nullptr);
  std::string output;
  // The script takes the current program and the downloaded one as arguments, with a 10 s limit.
  // The new program is started in the background, so the marker is polled for up to 5 s (100 × 50
  // ms).
  ASSERT_TRUE(RunProcess(env, "/bin/sh", {script.string(), exe.string(), bin.string()}, output, 10000)) << output;
  for (int i = 0; i < 100 && !fs::exists(app / "started"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(app / "started")) << "the new program was started";
  // The old program is kept as .bak, and the new one takes its name with the owner execute bit
  // set.
  EXPECT_EQ(ReadFile(exe.string() + ".bak"), "#!/bin/sh\necho old\n");
  EXPECT_EQ(ReadFile(exe), "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n");
  EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_FALSE(fs::exists(bin));
  EXPECT_FALSE(fs::exists(script)) << "the script deletes itself";
  // No pwned file appears in the working folder or the app folder, so the substitution inside the
  // path never ran.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(app / "pwned"));
}

TEST(UpdateRules, OnlyTheReleaseKeysSignatureOfThatReleaseVerifies) {
  TTestReleaseKey key, other;
  // The signed text ties together the app slug, version, platform and program digest, so a
  // signature made for one release fails for any other.
  const std::string text = UpdateSignedText("tovani-gas-water", "1.3.0", "linux64", Sha256Hex("program"));
  const std::string good = key.Sign("1.3.0", "program");
  std::string flipped = *Base64Decode(good);
  // Flips the lowest bit of byte 5 in the decoded signature, then re-encodes it in the case below.
  flipped[5] = static_cast<char>(flipped[5] ^ 1);
  struct TCase {
    const char* what;
    std::string key_hex, text, signature;
    bool valid;
  } cases[] = {
      {"signed by the key", key.PublicHex(), text, good, true},
      {"another key", other.PublicHex(), text, good, false},
      {"another version", key.PublicHex(), UpdateSignedText("tovani-gas-water", "1.4.0", "linux64", Sha256Hex("program")), good, false},
      {"another program", key.PublicHex(), UpdateSignedText("tovani-gas-water", "1.3.0", "linux64", Sha256Hex("other")), good, false},
      {"one bit changed", key.PublicHex(), text, Base64Encode(flipped), false},
      {"no signature", key.PublicHex(), text, "", false},
      {"not Base64", key.PublicHex(), text, "@@@@", false},
      {"a short key", key.PublicHex().substr(2), text, good, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VerifyUpdateSignature(c.key_hex, c.text, c.signature), c.valid);
  }
}

class UpdateCheckTest : public TVendorEngineTest {
 protected:
  void SetUp() override {
    TVendorEngineTest::SetUp();
    // Set after the base SetUp has started the engine and waited out its first check, so only
    // checks the tests run rely on this key.
    env_.SetVar("TOVANI_UPDATE_KEY", key_.PublicHex());
  }
  TTestReleaseKey key_;
  // Where a downloaded release of the given version would be saved.
  std::string Bin(const std::string& version) {
    return (AppPath() / "updates" / ("tovani-gas-water_" + version + "_linux64.bin")).string();
  }
  void Offer(const TJson& manifest) { fake_.Route("GET", kManifestPath, TFakeReply(200, manifest.dump())); }
  TJson Update() { return Info()["update"]; }
  // Counts requests for the program bytes, which shows whether a check got as far as downloading.
  size_t Downloads() { return Sent("/v/bin/engine").size(); }
};

TEST_F(UpdateCheckTest, ManifestPaths) {
  const std::string program = "new engine bytes";
  fake_.Route("GET", "/v/bin/engine", TFakeReply(200, program, "application/octet-stream"));
  const std::string url = fake_.Url("/v/bin/engine");
  // Only "wrong digest" downloads: its manifest is complete, and the mismatch shows only in the
  // fetched bytes, which are then discarded. Every other case is refused before any download and
  // leaves the status up_to_date.
  struct TCase {
    const char* what;
    TFakeReply manifest;
    const char* state;
    bool downloads;
  } cases[] = {
      {"same version", TFakeReply(200, R"({"latest_version":"1.2.0","binary_update_url":")" + url + "\"}"),
       "up_to_date", false},
      {"wrong digest", TFakeReply(200, TJson({{"latest_version", "1.3.0"}, {"binary_update_url", url},
                                              {"binary_sha256", Sha256Hex("other bytes")},
                                              {"binary_signature", key_.Sign("1.3.0", "other bytes")}}).dump()),
       "up_to_date", true},
      {"unsigned", TFakeReply(200, TJson({{"latest_version", "1.3.0"}, {"binary_update_url", url},
                                          {"binary_sha256", Sha256Hex(program)}}).dump()),
       "up_to_date", false},
      {"signed by another key", TFakeReply(200, TJson({{"latest_version", "1.3.0"}, {"binary_update_url", url},
                                                       {"binary_sha256", Sha256Hex(program)},
                                                       {"binary_signature", TTestReleaseKey().Sign("1.3.0", program)}}).dump()),
       "up_to_date", false},
      {"an older release's signature", TFakeReply(200, TJson({{"latest_version", "1.3.0"}, {"binary_update_url", url},
                                                              {"binary_sha256", Sha256Hex(program)},
                                                              {"binary_signature", key_.Sign("1.1.0", program)}}).dump()),
       "up_to_date", false},
      {"no digest", TFakeReply(200, TJson({{"latest_version", "1.3.0"}, {"binary_update_url", url}}).dump()),
       "up_to_date", false},
      {"plain http elsewhere", TFakeReply(200, TJson({{"latest_version", "1.3.0"},
                                                      {"binary_update_url", "http://cdn.example/engine"},
                                                      {"binary_sha256", Sha256Hex(program)}}).dump()),
       "up_to_date", false},
      {"a version that is a path", TFakeReply(200, TJson({{"latest_version", "1.3.0/../../x"},
                                                          {"binary_update_url", url},
                                                          {"binary_sha256", Sha256Hex(program)}}).dump()),
       "up_to_date", false},
      {"no download address", TFakeReply(200, R"({"latest_version":"1.3.0"})"), "up_to_date", false},
      {"not an object", TFakeReply(200, R"(["1.3.0"])"), "up_to_date", false},
      {"not JSON", TFakeReply(200, "<html>maintenance</html>", "text/html"), "up_to_date", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.Route("GET", kManifestPath, c.manifest);
    const size_t before = Downloads();
    RunCheck();
    EXPECT_EQ(Update()["status"], c.state);
    EXPECT_EQ(Downloads() - before, c.downloads ? 1u : 0u);
    // A refused or mismatched download leaves neither the program file nor the swap script behind.
    EXPECT_FALSE(fs::exists(Bin("1.3.0"))) << "nothing unverified is left behind";
    EXPECT_FALSE(fs::exists(AppPath() / "updates" / kUpdateScriptName));
  }
  // The manifest request names the platform and the running version.
  EXPECT_EQ(Sent(kManifestPath).back().query, "os=linux64&current=1.2.0");

  // Unreachable: "offline".
  VendorOffline();
  // Calls the check directly, because RunCheck would wait for a manifest request that the fake
  // never receives while the vendor is offline.
  Suite().RunBackgroundCheck();
  EXPECT_EQ(Update()["status"], "offline");
  VendorBack();

  // A newer version whose bytes match: downloaded, verified, ready.
  Offer({{"latest_version", " 1.3.0 "}, {"release_notes", " Faster slips "}, {"binary_update_url", url},
         {"binary_sha256", AsciiUpper(Sha256Hex(program))}, {"binary_signature", key_.Sign("1.3.0", program)}});
  RunCheck();
  EXPECT_EQ(Update(), TJson::parse(R"({"status":"ready_to_restart","currentVersion":"1.2.0",
      "latestVersion":"1.3.0","releaseNotes":" Faster slips ","readyToRestart":true})"));
  EXPECT_EQ(ReadFile(Bin("1.3.0")), program);
  EXPECT_EQ(ReadFile(AppPath() / "updates" / kUpdateScriptName), UpdateScriptText());
  EXPECT_EQ(Info()["notifications"][0]["title"], "Tovani Gas: LPG & Water Update Ready (v1.3.0)");
  EXPECT_EQ(Info()["notifications"][0]["kind"], "update");
  // Later checks leave a ready update alone.
  const size_t downloads = Downloads();
  Suite().RunBackgroundCheck();
  EXPECT_EQ(Update()["status"], "ready_to_restart");
  EXPECT_EQ(Downloads(), downloads);
}

// A restart ends the engine only to start a verified update, and only for
// someone with the settings right: a clean exit is not restarted by a
// service manager, so a stray restart would stop the depot for good.
TEST_F(UpdateCheckTest, RestartNeedsAVerifiedUpdateAndTheSettingsRight) {
  int ended = 0;
  // Replaces the process end with a counter, so a granted restart is counted instead of ending the
  // test process.
  Suite().SetProcessEnd([&ended] { ++ended; });
  THttpResult r = Post("/api/tovani/restart-update", "");
  // With no verified update ready, the restart is refused with 409 and the engine keeps serving.
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"No verified update is ready to install."})");
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(Get("/api/state").status, 200) << "the engine still answers";

  const std::string program = "new engine bytes";
  fake_.Route("GET", "/v/bin/engine", TFakeReply(200, program, "application/octet-stream"));
  Offer({{"latest_version", "1.3.0"}, {"binary_update_url", fake_.Url("/v/bin/engine")},
         {"binary_sha256", Sha256Hex(program)}, {"binary_signature", key_.Sign("1.3.0", program)}});
  RunCheck();
  ASSERT_EQ(Update()["readyToRestart"], true);

  // With staff access on, carl's session is refused 403. The ready update stays untouched.
  TurnOnStaffAccess(port_);
  r = Post("/api/tovani/restart-update?_tvn_tok=" + SessionAt(port_, "carl", "3333"), "");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, kRestricted);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(Update()["readyToRestart"], true);

  // The admin session ends the process once and clears readyToRestart as the swap script starts.
  Post("/api/tovani/restart-update?_tvn_tok=" + SessionAt(port_, "admin", "1111"), "");
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Update()["readyToRestart"], false) << "the update script was started";
}

TEST_F(UpdateCheckTest, TwoQuickRequestsRunTheCheckOnce) {
  Offer({{"latest_version", "1.2.0"}});
  const size_t before = Sent(kManifestPath).size();
  for (int i = 0; i < 2; ++i) {
    // Both requests are answered at once, naming the host of the configured API base. The check
    // itself runs in the background.
    THttpResult r = Post("/api/tovani/check-update", "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"ok":true,"message":"Checking 127.0.0.1 for latest updates in background..."})");
  }
  // After waiting 2.5 s, only one new manifest request has arrived. A second request while a check
  // is pending does not start another.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(Sent(kManifestPath).size(), before + 1);
}

}  // namespace
}  // namespace tovani::testing
