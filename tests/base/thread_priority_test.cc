// Lowering a reading thread's priority must leave every other thread of the
// process (the sales among them) where it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "base/thread_priority.h"

namespace tovani {
namespace {

int NiceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(ThreadPriorityTest, LowersOnlyTheCallingThread) {
  const int main_before = NiceOfThisThread();
  std::promise<void> lowered, checked;
  std::future<void> lowered_f = lowered.get_future(), checked_f = checked.get_future();
  int bystander_nice = 0;
  // A second thread alive while the first lowers itself, as a sale runs
  // beside a dashboard read.
  std::thread bystander([&] {
    lowered_f.wait();
    bystander_nice = NiceOfThisThread();
    checked.set_value();
  });
  int reader_nice = 0;
  std::thread reader([&] {
    LowerThreadPriority();
    reader_nice = NiceOfThisThread();
    lowered.set_value();
    checked_f.wait();
  });
  reader.join();
  bystander.join();
  EXPECT_GT(reader_nice, main_before);
  EXPECT_LE(reader_nice, 19);
  EXPECT_EQ(bystander_nice, main_before);
  EXPECT_EQ(NiceOfThisThread(), main_before);
}

}  // namespace
}  // namespace tovani
