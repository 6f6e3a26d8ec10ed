// TEtimsSender: the background sender of the eTIMS queue. It submits the
// invoices and credit notes in number order, one at a time, registering
// at KRA first any item KRA does not know yet with its tax type. A call
// without an answer is tried again later, waiting longer each time up to
// ten minutes; an invoice KRA refuses waits for the owner to resend it.
// An invoice sent again after a lost answer is taken as accepted when KRA
// says it already has it, so nothing is ever invoiced twice.
//
// The database is used under the depot lock, never across a call to KRA:
// a sale never waits for KRA. The communication key KRA gives the device
// is kept in an owner-only file and never leaves it but for KRA.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/clock.h"
#include "depot/records.h"
#include "platform/env.h"

namespace tovani {

class TGasWaterDB;

class TEtimsSender {
 public:
  // Runs `work` with the depot's database under the depot lock.
  using TWithDb = std::function<void(const std::function<void(TGasWaterDB&)>& work)>;
  // Puts a notice in the owner's alert list.
  using TAlert = std::function<void(const std::string& title, const std::string& text)>;

  TEtimsSender(TEnv& env, TWithDb with_db, TAlert alert);
  ~TEtimsSender();  // Stop()
  TEtimsSender(const TEtimsSender&) = delete;
  TEtimsSender& operator=(const TEtimsSender&) = delete;

  // Starts the thread; it looks at the queue every kIdleMs when idle.
  void Start();
  // Gives up a call in flight and waits for the thread.
  void Stop();
  // One attempt at the first pending invoice, when it is due. True when an
  // invoice was answered for good (accepted or refused), so the next may go
  // at once.
  bool Step();

  static constexpr int kIdleMs = 200;
  static constexpr int kLongestWaitSeconds = 600;
  static constexpr int kAlertAfterSeconds = 3600;
  // The owner-only file holding the communication key.
  static constexpr const char* kKeyFile = "etims_device.json";

 private:
  void Run();
  // The communication key for the device in `s`, from the key file or from
  // KRA's initialisation; empty with the reason in `why` when there is none.
  std::string DeviceKey(const TEtimsSettings& s, std::string& why);
  // POSTs `body` to base + path with the device's headers.
  THttpReply Post(const std::string& path, const std::string& body, const TEtimsSettings& s, const std::string& key);
  void CheckWaiting(std::time_t now, const TEtimsSettings& s);

  TEnv& env_;
  TWithDb with_db_;
  TAlert alert_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  int32_t alerted_wait_no_ = 0;  // the pending invoice last alerted for waiting; the thread's own
};

}  // namespace tovani
