// The installed forms of the engine: `cmake --install` into a prefix gives
// an application folder that runs; the .deb holds that folder under /opt
// with the launcher, the service unit and the maintainer scripts, declares
// its dependencies, and its unit passes systemd's own check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/text.h"
#include "base/version.h"
#include "desktop/desktop_support.h"
#include "engine/engine_fixture.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::TChild;
using testing::WaitFor;

// The engine's log prefix that announces its port; the test reads the decimal number right after
// it, so this text must match the engine's output byte for byte.
constexpr const char* kListening = "[Kestrova] Local engine listening at http://127.0.0.1:";

// Each test gets a fresh temporary folder, and each tool's log is named after it there; TChild
// opens logs for appending, so runs under one name add to the same file.
class PackagingTest : public ::testing::Test {
 protected:
  std::string Log(const std::string& name) const { return (dir_.Path() / (name + ".log")).string(); }
  testing::TTempDir dir_;
};

// Installs the built tree into a prefix and checks its files, then starts the installed engine
// headless and talks to it over HTTP.
TEST_F(PackagingTest, InstallIntoAPrefixGivesAnApplicationFolderThatServes) {
  const fs::path app = dir_.Path() / "installed";
  ASSERT_EQ(RunTool({TOVANI_CMAKE, "--install", TOVANI_BINARY_DIR, "--prefix", app.string()}, Log("install")), 0)
      << ReadFile(Log("install"));
  for (const char* file : {"tovani-gas", "libtovani_webview.so", "ui/index.html", "ui/app-icon.png"})
    EXPECT_TRUE(fs::is_regular_file(app / file)) << file;
  // The system's files come only with the package.
  EXPECT_FALSE(fs::exists(app / "lib")) << "the unit was installed into the prefix";

  TChild engine;
  // Only HOME is overridden, pointed at the test folder; the rest of the environment is inherited.
  engine.Start({(app / "tovani-gas").string(), "--headless"}, {{"HOME", dir_.Path().string()}}, Log("engine"));
  std::string log;
  size_t at = std::string::npos;
  // Waits for the prefix and the end of its line, so the port is read only once fully written: for
  // "...127.0.0.1:8123\n", at points at the prefix and atoi reads 8123.
  ASSERT_TRUE(WaitFor(20000, [&] {
    log = ReadFile(Log("engine"));
    at = log.find(kListening);
    return at != std::string::npos && log.find('\n', at) != std::string::npos;
  })) << log;
  // atoi stops at the first non-digit, here the newline the wait made sure of.
  const int port = std::atoi(log.c_str() + at + std::string(kListening).size());
  testing::THttpResult state = testing::HttpCall(port, "GET", "/api/state");
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(testing::HttpCall(port, "GET", "/").status, 200);
  // SIGTERM, the unit's KillSignal; exit status 0 means the engine stopped in order rather than by
  // the signal.
  engine.Stop();
  EXPECT_EQ(engine.WaitExit(15000), 0);
  // Checked after the engine ran: these folders now exist inside the installed folder itself.
  for (const char* sub : {"data", "updates", "backups"}) EXPECT_TRUE(fs::is_directory(app / sub)) << sub;
}

TEST_F(PackagingTest, DebHoldsTheFolderLauncherUnitAndScripts) {
  const fs::path out = dir_.Path() / "package";
  // Builds the .deb from the build tree's CPack configuration into the test's own output folder.
  ASSERT_EQ(RunTool({TOVANI_CPACK, "-G", "DEB", "--config", std::string(TOVANI_BINARY_DIR) + "/CPackConfig.cmake",
                     "-B", out.string()},
                    Log("cpack")),
            0)
      << ReadFile(Log("cpack"));
  fs::path deb;
  // When several .deb files are present, the last one the iteration yields is kept.
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << ReadFile(Log("cpack"));
  const std::string package = deb.string();

  // The exit status is ignored: a missing field yields whatever dpkg-deb printed, trimmed, and the
  // comparison fails; a log per field name keeps appended outputs from mixing.
  auto field = [&](const std::string& name) {
    RunTool({"/usr/bin/dpkg-deb", "--field", package, name}, Log("field_" + name));
    return Trim(ReadFile(Log("field_" + name)));
  };
  EXPECT_EQ(field("Package"), "tovani-gas");
  EXPECT_EQ(field("Version"), kAppVersion);
  const std::string depends = field("Depends");
  for (const char* dep : {"libsqlite3-0", "libmicrohttpd12", "libcurl4", "libssl3", "libcups2", "libxlsxwriter4", "libqrencode4", "adduser"})
    EXPECT_TRUE(Contains(depends, dep)) << dep << " missing from: " << depends;
  // The web view library is only recommended, so the package installs without it.
  EXPECT_TRUE(Contains(field("Recommends"), "libwebkit2gtk-4.1-0"));

  ASSERT_EQ(RunTool({"/usr/bin/dpkg-deb", "--contents", package}, Log("contents")), 0);
  const std::string contents = ReadFile(Log("contents"));
  // A path must be followed by a newline or a space, so a longer path that merely starts with the
  // same text is not taken as a match.
  for (const char* file : {"./opt/tovani-gas/tovani-gas", "./opt/tovani-gas/libtovani_webview.so",
                           "./opt/tovani-gas/ui/index.html", "./usr/share/applications/tovani-gas.desktop",
                           "./lib/systemd/system/tovani-gas.service"})
    EXPECT_TRUE(Contains(contents, std::string(file) + "\n") || Contains(contents, std::string(file) + " "))
        << file << " missing from:\n" << contents;

  // Maintainer scripts: present, runnable, valid shell; postinst makes the
  // service's user and hands it the folders the engine writes.
  const fs::path control = dir_.Path() / "control";
  // Unpacks the control archive into its own folder so the scripts can be checked as files.
  ASSERT_EQ(RunTool({"/usr/bin/dpkg-deb", "--control", package, control.string()}, Log("control")), 0);
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    SCOPED_TRACE(script);
    ASSERT_TRUE(fs::exists(control / script));
    // Masking with owner_exec leaves none when the owner cannot run the script.
    EXPECT_NE(fs::status(control / script).permissions() & fs::perms::owner_exec, fs::perms::none);
    // sh -n parses without running anything; all three scripts append to the same sh.log, so a
    // failure shows earlier output too.
    EXPECT_EQ(RunTool({"/bin/sh", "-n", (control / script).string()}, Log("sh")), 0) << ReadFile(Log("sh"));
  }
  const std::string postinst = ReadFile(control / "postinst");
  EXPECT_TRUE(Contains(postinst, "adduser --system"));
  for (const char* sub : {"data", "backups", "updates"}) EXPECT_TRUE(Contains(postinst, sub)) << sub;
  EXPECT_TRUE(Contains(postinst, "chown tovani-gas:tovani-gas"));

  // The unit as installed passes systemd's check. systemd-analyze insists
  // that ExecStart exists, so the check runs on the unpacked package with
  // the unit's /opt paths pointed into it, nothing else changed.
  const fs::path root = dir_.Path() / "root";
  ASSERT_EQ(RunTool({"/usr/bin/dpkg-deb", "--extract", package, root.string()}, Log("extract")), 0);
  const std::string unit = ReadFile(root / "lib/systemd/system/tovani-gas.service");
  EXPECT_TRUE(Contains(unit, "ExecStart=/opt/tovani-gas/tovani-gas --headless\n"));
  EXPECT_TRUE(Contains(unit, "User=tovani-gas\n"));
  EXPECT_TRUE(Contains(unit, "Restart=on-failure\n"));
  EXPECT_TRUE(Contains(unit, "KillSignal=SIGTERM\n"));
  // Creates the folders the engine writes inside the unpacked tree before the unit is checked.
  for (const char* sub : {"data", "backups", "updates"}) fs::create_directories(root / "opt/tovani-gas" / sub);
  const fs::path checked = dir_.Path() / "tovani-gas.service";
  // Every /opt/tovani-gas in the unit is rewritten, e.g. "/opt/tovani-gas/tovani-gas --headless"
  // becomes "<root>/opt/tovani-gas/tovani-gas --headless".
  testing::WriteFile(checked, ReplaceAll(unit, "/opt/tovani-gas", (root / "opt/tovani-gas").string()));
  // The skip comes after the checks on the unit's text, so those still count where systemd-analyze
  // is absent.
  if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  EXPECT_EQ(RunTool({"/usr/bin/systemd-analyze", "verify", checked.string()}, Log("verify")), 0)
      << ReadFile(Log("verify"));
  // Exit status 0 alone is not enough: any warning printed by verify also fails the test.
  EXPECT_EQ(Trim(ReadFile(Log("verify"))), "");
}

}  // namespace
}  // namespace tovani
