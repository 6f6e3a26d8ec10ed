/* A stand-in for the web view host library: records the six arguments it
 * was called with, one per line, into the file named by
 * TOVANI_FAKE_WEBVIEW_LOG, and returns the number in
 * TOVANI_FAKE_WEBVIEW_RESULT (1 when unset). A null pointer is recorded as
 * "<null>" so that a test can see it was passed. */
#include <stdio.h>
#include <stdlib.h>

static const char* Shown(const char* s) { return s ? s : "<null>"; }

__attribute__((visibility("default"))) int tovani_run_webview2(const char* title, const char* url, int width,
                                                               int height, const char* app_folder,
                                                               const char* icon) {
  const char* log_path = getenv("TOVANI_FAKE_WEBVIEW_LOG");
  if (log_path) {
    FILE* f = fopen(log_path, "w");
    if (f) {
      fprintf(f, "%s\n%s\n%d\n%d\n%s\n%s\n", Shown(title), Shown(url), width, height, Shown(app_folder),
              Shown(icon));
      fclose(f);
    }
  }
  const char* result = getenv("TOVANI_FAKE_WEBVIEW_RESULT");
  return result ? atoi(result) : 1;
}
