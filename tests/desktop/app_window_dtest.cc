// The application window on a real (virtual) display: the built engine with
// its web view library in a temporary application folder, started without
// switches under Xvfb. The window must show the dashboard, hand links to
// other sites to the browser opener, and stop the engine in order when it
// is closed.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/program.h"
#include "base/text.h"
#include "desktop/desktop_support.h"
#include "engine/engine_fixture.h"
#include "support/fake_http_server.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovani {
namespace {

namespace fs = std::filesystem;
using testing::TChild;
using testing::WaitFor;

// Xvfb on a display number of its own choosing.
class TVirtualDisplay {
 public:
  bool Start(const std::string& log) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    server_.Start({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                   "-nolisten", "tcp", "-nolisten", "unix", "-listen", "unix"},
                  {}, log, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    return true;
  }
  const std::string& Name() const { return name_; }

 private:
  TChild server_;
  std::string name_;
};

// What the test sees of the window through the X server.
class TWindowProbe {
 public:
  explicit TWindowProbe(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    // A window may go away between listing and reading it; Xlib's default
    // handler would end the test process for that.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~TWindowProbe() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  TWindowProbe(const TWindowProbe&) = delete;
  TWindowProbe& operator=(const TWindowProbe&) = delete;
  bool Open() const { return dpy_ != nullptr; }

  // A mapped top-level window whose name begins with `prefix`, or 0.
  Window Find(const std::string& prefix) {
    Window root_back, parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_back, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(dpy_, children[i], &attrs) || attrs.map_state != IsViewable) continue;
      if (Name(children[i]).rfind(prefix, 0) == 0) found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  // _NET_WM_NAME (UTF-8) when set, else WM_NAME.
  std::string Name(Window w) {
    std::string text = Property(w, "_NET_WM_NAME", XInternAtom(dpy_, "UTF8_STRING", False));
    if (text.empty()) text = Property(w, "WM_NAME", XA_STRING);
    return text;
  }

  bool HasIcon(Window w) {
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_ICON", False), 0, 4, False, XA_CARDINAL, &type, &format,
                       &items, &after, &data);
    if (data) XFree(data);
    return items > 0;
  }

  std::pair<int, int> Size(Window w) {
    XWindowAttributes attrs{};
    XGetWindowAttributes(dpy_, w, &attrs);
    return {attrs.width, attrs.height};
  }

  // The window's pixels as packed RGB rows.
  std::vector<uint8_t> Pixels(Window w, int& width, int& height) {
    std::tie(width, height) = Size(w);
    std::vector<uint8_t> rgb;
    XImage* image = XGetImage(dpy_, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned long p = XGetPixel(image, x, y);
        rgb.push_back(static_cast<uint8_t>((p >> 16) & 0xff));
        rgb.push_back(static_cast<uint8_t>((p >> 8) & 0xff));
        rgb.push_back(static_cast<uint8_t>(p & 0xff));
      }
    XDestroyImage(image);
    return rgb;
  }

  // What the title bar's close button sends.
  void Close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w, False, NoEventMask, &ev);
    XFlush(dpy_);
  }

  // Moves the pointer to (x, y) of the window and clicks the first button.
  void Click(Window w, int x, int y) {
    XWarpPointer(dpy_, None, w, 0, 0, 0, 0, x, y);
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent ev{};
      ev.xbutton.type = type;
      ev.xbutton.window = w;
      ev.xbutton.root = DefaultRootWindow(dpy_);
      ev.xbutton.x = x;
      ev.xbutton.y = y;
      ev.xbutton.button = Button1;
      ev.xbutton.same_screen = True;
      XSendEvent(dpy_, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XFlush(dpy_);
  }

 private:
  std::string Property(Window w, const char* name, Atom want) {
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1024, False, want, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 8)
      text.assign(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    return text;
  }

  Display* dpy_;
};

void SavePng(const std::vector<uint8_t>& rgb, int width, int height, const fs::path& file) {
  fs::create_directories(file.parent_path());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3,
                                               nullptr, nullptr);
  gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

// The share of the pixels in a region (fractions of the window's width and
// height) taken by its single most common colour: a blank or grey area is
// nearly 1, a drawn one well below.
double DominantShare(const std::vector<uint8_t>& rgb, int width, int height, double x0 = 0, double y0 = 0,
                     double x1 = 1, double y1 = 1) {
  std::map<uint32_t, size_t> counts;
  size_t most = 0, total = 0;
  for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
    for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x) {
      size_t i = (static_cast<size_t>(y) * width + x) * 3;
      if (i + 2 >= rgb.size()) continue;
      uint32_t key = (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
      most = std::max(most, ++counts[key]);
      ++total;
    }
  return total == 0 ? 1.0 : static_cast<double>(most) / total;
}

size_t DistinctColours(const std::vector<uint8_t>& rgb) {
  std::map<uint32_t, bool> seen;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    seen[(uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]] = true;
  return seen.size();
}

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    app_ = dir_.Path() / "app";
    fs::create_directories(app_);
    for (const char* file : {"tovani-gas", "libtovani_webview.so"})
      fs::copy_file(fs::path(TOVANI_APP_DIR) / file, app_ / file);
    fs::copy(fs::path(TOVANI_APP_DIR) / "ui", app_ / "ui", fs::copy_options::recursive);
    // A browser opener that only records what it was asked to open.
    fs::create_directories(dir_.Path() / "bin");
    testing::WriteFile(dir_.Path() / "bin" / "xdg-open",
                       "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + OpenedLog().string() + "'\n");
    fs::permissions(dir_.Path() / "bin" / "xdg-open", fs::perms::owner_all);
    ASSERT_TRUE(display_.Start(Log("xvfb")));
  }

  fs::path OpenedLog() const { return dir_.Path() / "opened.txt"; }
  std::string Log(const std::string& name) const { return (dir_.Path() / (name + ".log")).string(); }

  // The desktop session a clerk's engine would see, on the test's display.
  std::map<std::string, std::string> SessionEnv() const {
    return {{"DISPLAY", display_.Name()},
            {"PATH", (dir_.Path() / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : "")},
            {"HOME", dir_.Path().string()},
            {"XDG_RUNTIME_DIR", dir_.Path().string()},
            {"NO_AT_BRIDGE", "1"},
            {"TOVANI_HEADLESS", ""},
            // In the sanitized test build: LeakSanitizer's end-of-process
            // scan crashes (its tracer takes a SIGSEGV) once WebKitGTK's
            // threads have run in the process, so leak checking is off for
            // processes that show the window; address and undefined-behaviour
            // checks stay on. The headless engine tests check the same
            // engine code for leaks.
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
  }

  testing::TTempDir dir_;
  fs::path app_;
  TVirtualDisplay display_;
  TChild engine_;
};

TEST_F(AppWindowTest, ShowsTheDashboardAndStopsTheEngineWhenClosed) {
  engine_.Start({(app_ / "tovani-gas").string()}, SessionEnv(), Log("engine"));
  TWindowProbe probe(display_.Name());
  ASSERT_TRUE(probe.Open());
  Window window = 0;
  ASSERT_TRUE(WaitFor(60000, [&] { return (window = probe.Find("Tovani Gas")) != 0; }))
      << "no window appeared; engine log:\n" << testing::ReadFile(Log("engine"));
  EXPECT_EQ(probe.Name(window), kAppTitle);
  EXPECT_EQ(probe.Size(window), std::make_pair(kWindowWidth, kWindowHeight));
  EXPECT_TRUE(probe.HasIcon(window));

  // The dashboard has loaded when the window is no longer one flat colour
  // (the page drew) and its content area, right of the menu and below the
  // title bar, is not empty either (the engine's state document arrived and
  // was drawn).
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  bool drawn = WaitFor(60000, [&] {
    rgb = probe.Pixels(window, width, height);
    return DominantShare(rgb, width, height) < 0.8 && DistinctColours(rgb) > 200 &&
           DominantShare(rgb, width, height, 0.25, 0.12, 0.98, 0.7) < 0.9;
  });
  SavePng(rgb, width, height, fs::path(TOVANI_SOURCE_DIR) / "ui" / "test-artifacts" / "app-window-dashboard.png");
  EXPECT_TRUE(drawn) << "dominant colour share " << DominantShare(rgb, width, height) << ", in the content "
                     << DominantShare(rgb, width, height, 0.25, 0.12, 0.98, 0.7) << ", "
                     << DistinctColours(rgb) << " colours";

  probe.Close(window);
  EXPECT_EQ(engine_.WaitExit(30000), 0) << testing::ReadFile(Log("engine"));
  EXPECT_TRUE(WaitFor(1000, [&] { return probe.Find("Tovani Gas") == 0; }));

  // Stopped in order: the database was checkpointed and closed.
  const fs::path db = app_ / "data" / "gas_water.sqlite3";
  ASSERT_TRUE(fs::exists(db));
  std::error_code ec;
  EXPECT_EQ(fs::exists(db.string() + "-wal") ? fs::file_size(db.string() + "-wal", ec) : 0u, 0u);
}

TEST_F(AppWindowTest, OtherSitesGoToTheBrowserAndAStopSignalClosesTheWindow) {
  testing::TFakeHttpServer site;
  auto page = [](const std::string& next) {
    return testing::TFakeReply(
        200, "<!doctype html><p>page</p><script>setTimeout(() => { location.href = '" + next + "'; }, 300);</script>",
        "text/html; charset=utf-8");
  };
  const std::string outside = "https://pay.example.com/checkout?ref=GW-2025-001&amount=1500.00";
  site.Route("GET", "/", page("/second"));
  site.Route("GET", "/second", page(outside));

  TChild host;
  host.Start({TOVANI_WEBVIEW_HARNESS, TOVANI_WEBVIEW_LIBRARY, site.Url("/"), app_.string() + "/"}, SessionEnv(),
             Log("harness"));
  EXPECT_TRUE(WaitFor(60000, [&] { return fs::exists(OpenedLog()); })) << testing::ReadFile(Log("harness"));
  // The engine's page navigated inside the window; the other site went to
  // the browser opener, once, and never loaded in the window.
  bool second = false;
  for (const auto& r : site.Requests()) second = second || r.path == "/second";
  EXPECT_TRUE(second);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(testing::ReadFile(OpenedLog()), outside + "\n");

  // A stop request (as from a service manager or a logout) closes the
  // window, and the host reports that its window ran.
  host.Stop();
  EXPECT_EQ(host.WaitExit(20000), 1) << testing::ReadFile(Log("harness"));
  EXPECT_TRUE(Contains(testing::ReadFile(Log("harness")), "result 1"));
}

// The interface prints slips through a hidden frame holding the slip's
// page; printing from it must reach the desktop's print dialog.
TEST_F(AppWindowTest, PrintingFromAFrameOpensThePrintDialog) {
  testing::TFakeHttpServer site;
  site.Route("GET", "/", testing::TFakeReply(200, R"(<!doctype html><p>counter</p><script>
      setTimeout(() => {
        const frame = document.createElement('iframe');
        frame.addEventListener('load', () => frame.contentWindow.print(), { once: true });
        frame.srcdoc = '<!doctype html><p style="width:72mm">GW-2025-001 slip</p>';
        document.body.appendChild(frame);
      }, 300);</script>)",
                                             "text/html; charset=utf-8"));
  TChild host;
  host.Start({TOVANI_WEBVIEW_HARNESS, TOVANI_WEBVIEW_LIBRARY, site.Url("/"), app_.string() + "/"}, SessionEnv(),
             Log("harness"));
  TWindowProbe probe(display_.Name());
  ASSERT_TRUE(probe.Open());
  EXPECT_TRUE(WaitFor(60000, [&] { return probe.Find("Print") != 0; })) << testing::ReadFile(Log("harness"));
  host.Stop();
  EXPECT_EQ(host.WaitExit(20000), 1) << testing::ReadFile(Log("harness"));
}

}  // namespace
}  // namespace tovani
