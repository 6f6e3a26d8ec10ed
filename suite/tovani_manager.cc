/*
 * Builds and tears down the manager and runs one-off work on detached threads. stopping_,
 * bg_mutex_, bg_running_ and bg_done_ tie these together. RunInBackground counts each thread
 * before it starts it. The destructor sets stopping_, wakes the sleeping threads and then waits
 * for the count to reach zero, because those threads still use the manager.
 */
#include "suite/tovani_manager.h"

#include <filesystem>

#include "base/text.h"
#include "base/version.h"
#include "suite/background.h"
#include "suite/backup/backups.h"
#include "suite/data_files.h"
#include "suite/identity.h"

namespace tovani {

TTovaniManager::TTovaniManager(TEnv& env, const std::string& app_slug, const std::string& display_name,
                               uint16_t port, TServingPort serving_port, TRouteAccessLookup other_routes,
                               TDatabaseHost* database)
    : env_(env),
      app_slug_(AsciiLower(Trim(app_slug))),
      display_name_(Trim(display_name)),
      port_(port),
      serving_port_(std::move(serving_port)),
      other_routes_(std::move(other_routes)) {
  machine_id_ = ComputeMachineId(env_);
  update_state_ = "up_to_date";
  latest_version_ = kAppVersion;
  hardware_cache_ = "{\"printers\":[],\"modems\":[]}";
  const TAppPaths& paths = env_.Paths();
  // The data folder will hold PIN hashes and gateway secrets: owner only.
  PrepareDataFolder(paths.data);
  for (const std::string& folder : {paths.updates, paths.backups}) std::filesystem::create_directories(folder);
  backups_ = std::make_unique<TBackups>(*this, lock_, database);
  // The scheduler is created last, so its thread starts only after the folders and backups_ are
  // set up.
  scheduler_ = std::make_unique<TTovaniBackupSchedulerThread>([this] { BackupTick(); },
                                                               [this] { RunBackgroundCheck(); });
}

TTovaniManager::~TTovaniManager() {
  {
    std::lock_guard<std::mutex> lock(bg_mutex_);
    // This is set under bg_mutex_, so a racing RunInBackground either was counted already or sees
    // stopping_ and starts no thread.
    stopping_ = true;
  }
  if (scheduler_) scheduler_->Stop();
  std::unique_lock<std::mutex> lock(bg_mutex_);
  // Wakes threads still waiting out their delay, so they skip their work and finish.
  bg_done_.notify_all();
  bg_done_.wait(lock, [this] { return bg_running_ == 0; });
}

// Without a serving-port callback, the configured port is used.
uint16_t TTovaniManager::ServingPort() const { return serving_port_ ? serving_port_() : port_; }

void TTovaniManager::RunInBackground(int delay_ms, std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(bg_mutex_);
    if (stopping_) return;
    ++bg_running_;
  }
  std::thread([this, delay_ms, work = std::move(work)] {
    {
      // Sleeps, but wakes at once when the manager is closing.
      std::unique_lock<std::mutex> lock(bg_mutex_);
      bg_done_.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return stopping_.load(); });
    }
    if (!stopping_) RunGuarded("background work", work);
    std::lock_guard<std::mutex> lock(bg_mutex_);
    --bg_running_;
    bg_done_.notify_all();
  }).detach();
}

}  // namespace tovani
