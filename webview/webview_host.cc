// libtovani_webview.so: the depot's own application window, a GTK window
// holding a WebKitGTK view of the engine's interface. The engine loads it
// with dlopen and calls tovani_run_webview2 on its main thread.
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/platform.h"

namespace {

// Scheme, host and port: the part of a URL that decides whether a link
// stays inside the window.
std::string OriginOf(const char* uri) {
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed || !g_uri_get_host(parsed)) return "";
  g_autofree gchar* scheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
  g_autofree gchar* host = g_ascii_strdown(g_uri_get_host(parsed), -1);
  int port = g_uri_get_port(parsed);
  if (port < 0) port = g_str_equal(scheme, "https") ? 443 : 80;
  return std::string(scheme) + "://" + host + ":" + std::to_string(port);
}

bool IsWebScheme(const char* uri) {
  return g_ascii_strncasecmp(uri, "http://", 7) == 0 || g_ascii_strncasecmp(uri, "https://", 8) == 0;
}

struct THost {
  std::string origin;  // of the interface URL
  GtkWidget* window = nullptr;
  guint stop_watch = 0;
};

// Pages of the engine stay in the window; other web addresses go to the
// desktop's browser (the same opener and refusals as the engine's OpenUrl);
// the blank and data pages the interface builds itself (the print frame)
// load; anything else is refused.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  auto* host = static_cast<THost*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  if (IsWebScheme(uri)) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && OriginOf(uri) == host->origin) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
      tovani::platform::OpenUrlInBrowser(uri);
    }
    return TRUE;
  }
  const bool own_page = g_str_has_prefix(uri, "about:") || g_str_has_prefix(uri, "data:") ||
                        g_str_has_prefix(uri, "blob:");
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_page)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A crashed page process would leave a grey window: load the interface again.
void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  webkit_web_view_reload(view);
}

// The engine holds SIGINT and SIGTERM blocked in every thread and waits for
// them itself; while the window runs, a pending one (a service manager or a
// logout stopping the engine) closes the window so the engine stops in its
// usual order.
gboolean CheckStopSignal(gpointer data) {
  sigset_t pending;
  if (sigpending(&pending) == 0 && (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1)) {
    auto* host = static_cast<THost*>(data);
    host->stop_watch = 0;
    // An open dialog (printing) runs a loop of its own: close it first so
    // that loop ends, then the window.
    // Held while destroying: closing one window may close others in the list.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) g_object_ref(w->data);
    for (GList* w = windows; w; w = w->next)
      if (w->data != host->window) gtk_widget_destroy(GTK_WIDGET(w->data));
    g_list_free_full(windows, g_object_unref);
    gtk_widget_destroy(host->window);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void SetIcon(GtkWindow* window, const char* icon, const char* app_folder) {
  // The engine hands over an .ico when it finds one; the interface's own
  // PNG icon otherwise.
  std::string path = icon && *icon ? icon : std::string(app_folder ? app_folder : "") + "ui/app-icon.png";
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return;
  gtk_window_set_icon_from_file(window, path.c_str(), nullptr);  // an unreadable icon leaves the default
}

WebKitWebContext* NewContext(const char* app_folder) {
  // Cookies and local storage persist in the engine's data folder, so a
  // signed-in clerk and the interface's preferences survive a restart.
  std::string base = std::string(app_folder ? app_folder : "") + "data/webview";
  std::string cache = std::string(app_folder ? app_folder : "") + "updates/webview-cache";
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  return webkit_web_context_new_with_website_data_manager(data);
}

}  // namespace

// Shows `url` in a window of width x height titled `title`; returns 1 once
// the user has closed it, 0 when no window could be shown (no graphical
// session, no URL).
extern "C" __attribute__((visibility("default"))) int tovani_run_webview2(const char* title, const char* url,
                                                                          int width, int height,
                                                                          const char* app_folder,
                                                                          const char* icon) {
  if (!url || !*url) return 0;
  if (!gtk_init_check(nullptr, nullptr)) return 0;

  THost host;
  host.origin = OriginOf(url);

  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(host.window);
  gtk_window_set_title(window, title ? title : "");
  gtk_window_set_default_size(window, width > 0 ? width : 1024, height > 0 ? height : 768);
  SetIcon(window, icon, app_folder);
  g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  g_autoptr(WebKitWebContext) context = NewContext(app_folder);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), &host);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  gtk_container_add(GTK_CONTAINER(host.window), view);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(host.window);
  host.stop_watch = g_timeout_add(200, CheckStopSignal, &host);
  gtk_main();
  if (host.stop_watch) g_source_remove(host.stop_watch);
  return 1;
}
