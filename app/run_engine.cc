#include "app/run_engine.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "app/engine_app.h"
#include "base/log.h"
#include "engine/program.h"
#include "platform/linux_env.h"
#include "platform/platform.h"

namespace tovani {

int RunEngine(const std::vector<std::string>& args) {
  // Before any thread starts, so that only the main thread takes the stop
  // signals and can run the closing steps in order.
  platform::BlockStopSignals();
  TLinuxEnv env(platform::ExecutableFolder());
  std::error_code ec;
  std::filesystem::current_path(env.Paths().root, ec);

  std::unique_ptr<TEngineApp> app;
  try {
    app = std::make_unique<TEngineApp>(env, kConfiguredPort);
  } catch (const std::exception& e) {
    std::cerr << "Tovani Gas could not start: " << e.what() << std::endl;
    return 1;
  }
  int code = 0;
  try {
    app->Start();
    // The address shown and opened is the one this engine bound: with
    // another engine on a nearby port, the first port that answers may be
    // that one's.
    for (int waited = 0; !app->Serving() && waited < 6500; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (app->Serving()) LogEvent("server", "serving on port " + std::to_string(app->Port()));
    ShowUserInterface(kAppTitle, "http://127.0.0.1:" + std::to_string(app->Port()) + "/", kWindowWidth,
                      kWindowHeight, args, env.Paths().root);
    app->Stop();
  } catch (const std::exception& e) {
    std::cerr << "Tovani Gas stopped after an error: " << e.what() << std::endl;
    code = 1;
  }
  // Closing: the server, a pending update, the suite, then the database
  // (commit, checkpoint, close).
  app.reset();
  return code;
}

}  // namespace tovani
