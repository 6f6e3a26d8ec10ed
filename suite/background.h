// The suite's background threads.
//
// TTovaniBackupSchedulerThread wakes every 500 ms; every 20 s it runs the
// backup tick, and right after every third tick the background check. Both
// run inside a guard that logs any error, so the loop goes on. Stop()
// wakes it at once and waits for it to end.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace tovani {

class TTovaniBackupSchedulerThread {
 public:
  // Starts at once. `tick` runs every 20 s, `check` every 60 s.
  TTovaniBackupSchedulerThread(std::function<void()> tick, std::function<void()> check);
  ~TTovaniBackupSchedulerThread();  // Stop()
  TTovaniBackupSchedulerThread(const TTovaniBackupSchedulerThread&) = delete;
  TTovaniBackupSchedulerThread& operator=(const TTovaniBackupSchedulerThread&) = delete;

  void Stop();

  static constexpr int kWakeMs = 500;
  static constexpr int kTickMs = 20000;
  static constexpr int kTicksPerCheck = 3;

 private:
  void Run();

  std::function<void()> tick_;
  std::function<void()> check_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mutex_
  std::thread thread_;
};

// Runs `work` inside a guard that logs any error under `job` and goes on.
void RunGuarded(std::string_view job, const std::function<void()>& work);

}  // namespace tovani
