// Refill reminders: when each customer (by phone) is next due to refill an
// item, learnt from their refill exchanges, and the daily run that reminds
// them once per refill cycle. Sending is the caller's (the integrations),
// so the run is planned and recorded here and sent in between.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "depot/records.h"

namespace tovani {

class TGasWaterDB;

// The next refill as a customer's history of one item predicts it.
struct TDueEstimate {
  bool known = false;          // false with fewer than two refills on different days
  std::string last_refill_at;  // the newest stamp, "yyyy-mm-dd hh:nn:ss"
  int32_t interval_days = 0;   // the median gap between refill days
  std::string due_on;          // the last refill's day + the interval
};
// From a customer's refill stamps of one item, in any order. Refills on the
// same day count once. The interval is the median of the gaps in days (for
// an even count, the mean of the two middle gaps rounded up), so one long
// gap does not pull it.
TDueEstimate EstimateNextRefill(std::vector<std::string> refill_stamps);

// The key a phone is matched by: its digits, a local 07.. / 01.. number
// written in the 254 form.
std::string PhoneKey(std::string_view phone);

struct TDueReminder {
  std::string customer_name;
  std::string customer_phone;  // as the newest refill has it
  int32_t cylinder_id = 0;
  std::string cylinder_name;
  std::string last_refill_at;
  int32_t interval_days = 0;
  std::string due_on;
};
// The customers due on or before `today` + `days`, and not overdue by more
// than their interval (by then they buy elsewhere), soonest first.
std::vector<TDueReminder> DueReminders(TGasWaterDB& db, const std::string& today, int32_t days);

// Saves the reminder choices. Refuses a channel other than "sms" or
// "whatsapp", a blank or too long text, and days ahead outside 0..30.
bool SaveReminderSettings(TGasWaterDB& db, bool enabled, std::string_view channel, std::string_view text,
                          int32_t days_ahead, std::string& error);

// Puts a phone on the stop list (stop) or takes it off. Refuses a blank
// phone or one without digits.
bool SetReminderStop(TGasWaterDB& db, std::string_view phone, bool stop, std::string_view note,
                     std::string_view by, std::string& error);
// The phones on the stop list, newest first.
std::vector<TReminderStop> ReminderStops(TGasWaterDB& db);

// A message to send and the log line it ends as.
struct TReminderToSend {
  TReminderLogRecord entry;  // status still ""
  std::string text;
};
struct TReminderPlan {
  std::string refused;  // why nothing runs now: off, outside the hours, already run today
  std::string channel;
  std::vector<TReminderToSend> to_send;
  std::vector<TReminderLogRecord> skipped;  // final: written as they are
};
// What a run now would do. At most one message per phone per run, none for
// a cycle that already has a sent or skipped line or failed today, and a
// skipped line for a phone on the stop list. Nothing runs while reminders
// are off, before 08:00 or from 20:00 local time, nor (unless `again`) when
// today's run has been made.
TReminderPlan PlanReminders(TGasWaterDB& db, bool again);
// Writes the log lines and marks today's run as made.
void RecordReminders(TGasWaterDB& db, const std::vector<TReminderLogRecord>& done);

// Sends one message; "" when the gateway took it, else why not.
using TReminderSender = std::function<std::string(const std::string& channel, const std::string& phone,
                                                  const std::string& text)>;
struct TReminderRun {
  std::string refused;
  int32_t sent = 0;
  int32_t failed = 0;
  int32_t skipped = 0;
};
// Sends a plan's messages and gives the log lines they end as.
std::vector<TReminderLogRecord> SendPlanned(const TReminderPlan& plan, const TReminderSender& send,
                                            TReminderRun& counts);

// The reminders logged since `since` (yyyy-mm-dd), newest first, and for
// each sent one whether the customer refilled that item within
// kReminderWorkedDays after it.
inline constexpr int32_t kReminderWorkedDays = 14;
struct TReminderOutcome {
  TReminderLogRecord entry;
  bool worked = false;
  std::string worked_order_no;
};
std::vector<TReminderOutcome> ReminderOutcomes(TGasWaterDB& db, const std::string& since);

}  // namespace tovani
