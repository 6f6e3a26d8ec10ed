#include "suite/background.h"

#include <chrono>

namespace tovani {

void RunGuarded(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    // A failed tick or check must not end the loop; the next one tries again.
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
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TTovaniBackupSchedulerThread::Run() {
  int elapsed = 0;
  int ticks = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (wake_.wait_for(lock, std::chrono::milliseconds(kWakeMs), [this] { return stop_; })) return;
    elapsed += kWakeMs;
    if (elapsed < kTickMs) continue;
    elapsed = 0;
    ++ticks;
    lock.unlock();
    RunGuarded([&] {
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
