/* Runs the web view host library the way the engine does, on a URL of the
 * test's choosing: SIGINT and SIGTERM held back in every thread, the library
 * loaded with dlopen, tovani_run_webview2 called on the main thread. Prints
 * "result N" and exits with N. Arguments: library, URL, application folder. */
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>

typedef int (*TRun)(const char*, const char*, int, int, const char*, const char*);

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, NULL);
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  TRun run = (TRun)dlsym(lib, "tovani_run_webview2");
  if (!run) return 4;
  int result = run("Webview harness", argv[2], 800, 600, argv[3], "");
  printf("result %d\n", result);
  fflush(stdout);
  return result;
}
