// The desktop host: the web view host library found in the application
// folder and called with its six arguments, and the icon search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/host_window.h"
#include "engine/program.h"
#include "engine_fixture.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// This splits text on newlines. The fake writes six lines, each ending in a newline, so the result
// has exactly six entries. An empty argument becomes an empty entry, while a null argument would
// show as "<null>".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A temporary application folder; the fake library reports through two
// environment variables, which are cleared again afterwards.
class EngineWebViewTest : public ::testing::Test {
 protected:
  // folder_ ends in "/", the same form as the application folder. The log variable is set here so
  // that every Run in the test reports to the same file.
  EngineWebViewTest() : folder_(dir_.Path().string() + "/") {
    setenv("TOVANI_FAKE_WEBVIEW_LOG", LogPath().c_str(), 1);
  }
  // Both variables are cleared so that later tests do not see the fake's settings.
  ~EngineWebViewTest() override {
    unsetenv("TOVANI_FAKE_WEBVIEW_LOG");
    unsetenv("TOVANI_FAKE_WEBVIEW_RESULT");
  }
  std::string LogPath() const { return dir_.File("webview_calls.txt"); }
  // The fake is copied into the folder under the library name that RunWebViewHost loads.
  void InstallLibrary() { fs::copy_file(TOVANI_FAKE_WEBVIEW, dir_.Path() / "libtovani_webview.so"); }
  bool Run(const char* result) {
    setenv("TOVANI_FAKE_WEBVIEW_RESULT", result, 1);
    return RunWebViewHost(kAppTitle, "http://127.0.0.1:19029/", kWindowWidth, kWindowHeight, folder_);
  }

  testing::TTempDir dir_;
  std::string folder_;
};

TEST_F(EngineWebViewTest, LibraryGetsTheSixArguments) {
  InstallLibrary();
  ASSERT_TRUE(Run("1"));
  // The last line is empty because, when there is no icon file, the host passes an empty string,
  // not a null pointer.
  EXPECT_EQ(Lines(ReadFile(LogPath())),
            (std::vector<std::string>{"Tovani Gas \xE2\x80\x94 LPG Gas Depot & Water Refill Delivery POS",
                                      "http://127.0.0.1:19029/", "1380", "860", folder_, ""}));

  // Once ui/app-icon.ico exists, the icon argument becomes folder_ + "ui/app-icon.ico".
  WriteFile(dir_.Path() / "ui" / "app-icon.ico", "ico");
  ASSERT_TRUE(Run("1"));
  EXPECT_EQ(Lines(ReadFile(LogPath())).at(5), folder_ + "ui/app-icon.ico");
}

TEST_F(EngineWebViewTest, OnlyAResultOfOneCountsAsRun) {
  InstallLibrary();
  // The log file is removed before each case, so its presence afterwards shows that the library
  // ran even though the result was rejected.
  for (const char* result : {"0", "2", "-1"}) {
    SCOPED_TRACE(result);
    fs::remove(LogPath());
    EXPECT_FALSE(Run(result));
    EXPECT_TRUE(fs::exists(LogPath())) << "the library was not called";
  }
}

TEST_F(EngineWebViewTest, MissingOrBrokenLibraryFallsBack) {
  EXPECT_FALSE(Run("1"));
  WriteFile(dir_.Path() / "libtovani_webview.so", "not a shared library");
  EXPECT_FALSE(Run("1"));
  // No log file means the fake was never reached, either when the library was missing or when the
  // file was not a shared library.
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST(EngineAppIconTest, FindAppIconOrder) {
  // The cases show the search order: ui/app-icon.ico first, then an .ico at the folder's top such
  // as other.ico, then ui/brand.ico. A .png file is never chosen.
  struct TCase {
    std::vector<std::string> files;
    std::string want;  // relative to the folder; empty: none
  } cases[] = {
      {{"ui/app-icon.ico", "other.ico", "ui/brand.ico"}, "ui/app-icon.ico"},
      {{"ui/brand.ico"}, "ui/brand.ico"},
      {{"other.ico", "ui/brand.ico"}, "other.ico"},
      {{"ui/app-icon.png", "readme.txt"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    testing::TTempDir dir;
    std::string folder = dir.Path().string() + "/";
    for (const auto& f : c.files) WriteFile(dir.Path() / f, "x");
    SCOPED_TRACE(c.want);
    // An empty want means FindAppIcon returns an empty string. Otherwise it returns the folder,
    // with its trailing slash, followed by the relative path.
    EXPECT_EQ(FindAppIcon(folder), c.want.empty() ? "" : folder + c.want);
  }
}

}  // namespace
}  // namespace tovani
