#include "base/thread_priority.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovani {

namespace {
// Far enough below the counter's threads that they win a busy processor
// nearly always, yet the lowered work still moves on an idle one.
constexpr int kLoweredBy = 5;
}  // namespace

void LowerThreadPriority() {
  // On Linux the nice value of PRIO_PROCESS with a thread id is that
  // thread's alone.
  const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, tid, now + kLoweredBy > 19 ? 19 : now + kLoweredBy);
}

}  // namespace tovani
