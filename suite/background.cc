/*
 * Runs the backup tick and the background check on one thread that sleeps on a condition variable
 * between wakes. Run holds mutex_ only while waiting, so Stop can set stop_ and notify at any
 * moment. Tick and check run with the lock released, inside RunGuarded.
 */
#include "suite/background.h"

#include <chrono>

#include "base/log.h"

namespace tovani {

void RunGuarded(std::string_view job, const std::function<void()>& work) {
  // A failed tick or check must not end the loop; the next one tries again,
  // and the log keeps what went wrong.
  try {
    work();
  } catch (const std::exception& e) {
    LogEvent(job, std::string("failed: ") + e.what());
  } catch (...) {
    LogEvent(job, "failed");
  }
}

TTovaniBackupSchedulerThread::TTovaniBackupSchedulerThread(std::function<void()> tick, std::function<void()> check)
    : tick_(std::move(tick)), check_(std::move(check)), thread_([this] { Run(); }) {}

TTovaniBackupSchedulerThread::~TTovaniBackupSchedulerThread() { Stop(); }

void TTovaniBackupSchedulerThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Skipping the join when Stop runs on the thread itself avoids a self-join, which std::thread
  // reports as an error.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TTovaniBackupSchedulerThread::Run() {
  int elapsed = 0;
  int ticks = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // wait_for returns true only once stop_ is set; otherwise each 500 ms wake adds to elapsed, so
    // 40 wakes make one 20 s tick.
    if (wake_.wait_for(lock, std::chrono::milliseconds(kWakeMs), [this] { return stop_; })) return;
    elapsed += kWakeMs;
    if (elapsed < kTickMs) continue;
    elapsed = 0;
    ++ticks;
    lock.unlock();
    RunGuarded("backup schedule", [&] {
      tick_();
      if (ticks >= kTicksPerCheck) {
        ticks = 0;
        check_();
      }
    });
    lock.lock();
  }
}

}  // namespace tovani
