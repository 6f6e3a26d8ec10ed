/*
 * Estimates when each customer is next due a refill from the gaps between their past refill
 * exchanges, and runs the daily reminder round in three steps. PlanReminders picks one due
 * reminder per phone and renders its text. SendPlanned passes each message to the sender and turns
 * each answer into a log row. RecordReminders stores those rows and the run date. Stops and log
 * rows are keyed by the PhoneKey of the phone. ReminderOutcomes later matches sent reminders
 * against refill sales that followed them.
 */
#include "depot/reminders.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/clock.h"
#include "base/text.h"
#include "depot/calendar_days.h"
#include "depot/cylinder_register.h"
#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/row_insert.h"
#include "depot/tables.h"
#include "depot/vocabulary.h"

namespace tovani {
namespace {

constexpr int32_t kMaxDaysAhead = 30;
constexpr size_t kMaxTemplateChars = 480;  // three SMS parts at most

// Every refill exchange with a phone, oldest first, grouped by phone and item.
struct THistory {
  std::string customer_name;
  std::string customer_phone;
  std::string cylinder_name;
  std::vector<std::string> stamps;
};

// Groups by PhoneKey and item, so one number typed two ways joins one history. Rows whose phone
// has no digits are dropped. Each group's name, phone and item name end up those of its newest
// row.
std::map<std::pair<std::string, int32_t>, THistory> RefillHistories(TGasWaterDB& db) {
  std::map<std::pair<std::string, int32_t>, THistory> out;
  TStatement st = db.Prepare(
      "SELECT customer_name, customer_phone, cylinder_id, cylinder_name, created_at FROM deliveries "
      "WHERE sale_type = :type AND customer_phone <> '' ORDER BY id;");
  st.Bind(":type", kSaleRefillExchange);
  while (st.Step()) {
    const std::string key = PhoneKey(st.TextView(1));
    if (key.empty()) continue;
    THistory& h = out[{key, st.Int(2)}];
    h.customer_name = st.Text(0);
    h.customer_phone = st.Text(1);
    h.cylinder_name = st.Text(3);
    h.stamps.push_back(st.Text(4));
  }
  return out;
}

std::string Render(std::string text, const TDueReminder& due, const std::string& depot_phone) {
  text = ReplaceAll(std::move(text), "{name}", due.customer_name);
  text = ReplaceAll(std::move(text), "{item}", due.cylinder_name);
  return ReplaceAll(std::move(text), "{phone}", depot_phone);
}

// A cycle counts as closed once it has a sent or skipped row, or a failed row from today. So
// earlier days' failures are tried again on a later run, while a rerun the same day does not
// repeat them.
bool CycleClosed(TGasWaterDB& db, const std::string& phone_key, int32_t cylinder_id, const std::string& cycle_of,
                 const std::string& today) {
  TStatement st = db.Prepare(
      "SELECT COUNT(*) FROM reminder_log WHERE customer_phone = :phone AND cylinder_id = :item AND cycle_of = :cycle "
      "AND (status <> 'failed' OR substr(created_at, 1, 10) = :today);");
  st.Bind(":phone", phone_key).Bind(":item", cylinder_id).Bind(":cycle", cycle_of).Bind(":today", today);
  return st.Step() && st.Int64(0) > 0;
}

// No row, or a row set back to 0, means reminders go out.
bool Stopped(TGasWaterDB& db, const std::string& phone_key) {
  TStatement st = db.Prepare("SELECT stopped FROM reminder_stops WHERE customer_phone = :phone;");
  st.Bind(":phone", phone_key);
  return st.Step() && st.Int(0) != 0;
}

}  // namespace

// Example: refills on days 0, 28, 58 and 88 give gaps 28, 30 and 30 and a median of 30, so the
// refill is due on day 118. Fewer than two distinct days leave the estimate unknown.
TDueEstimate EstimateNextRefill(std::vector<std::string> refill_stamps) {
  TDueEstimate out;
  std::sort(refill_stamps.begin(), refill_stamps.end());
  std::vector<int64_t> days;
  for (const std::string& stamp : refill_stamps) {
    int64_t d = 0;
    if (!DayNumber(stamp, d)) continue;
    // Two refills on the same day count as one, so no gap is 0.
    if (days.empty() || days.back() != d) days.push_back(d);
  }
  if (days.size() < 2) return out;
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < days.size(); ++i) gaps.push_back(days[i] - days[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  const size_t mid = gaps.size() / 2;
  // An even count averages the two middle gaps, rounding halves up: gaps 20 and 31 give 26.
  const int64_t median = gaps.size() % 2 ? gaps[mid] : (gaps[mid - 1] + gaps[mid] + 1) / 2;
  out.known = true;
  out.last_refill_at = refill_stamps.back();
  out.interval_days = static_cast<int32_t>(median);
  out.due_on = DateOfDay(days.back() + median);
  return out;
}

// Keeps digits only: 0712 345 678, 712345678 and +254 712 345 678 all become 254712345678. Other
// shapes keep their bare digits, and a phone with no digits gives an empty key.
std::string PhoneKey(std::string_view phone) {
  std::string digits;
  for (char c : phone)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() == 10 && digits[0] == '0') return "254" + digits.substr(1);
  if (digits.size() == 9 && (digits[0] == '7' || digits[0] == '1')) return "254" + digits;
  return digits;
}

std::vector<TDueReminder> DueReminders(TGasWaterDB& db, const std::string& today, int32_t days) {
  std::vector<TDueReminder> out;
  int64_t today_n = 0;
  if (!DayNumber(today, today_n)) return out;
  for (const auto& [key, h] : RefillHistories(db)) {
    const TDueEstimate e = EstimateNextRefill(h.stamps);
    int64_t due = 0;
    if (!e.known || !DayNumber(e.due_on, due)) continue;
    // Example: today is day 100, days is 3 and the interval is 30. Dues from day 70 to day 103 are
    // kept; a due more than one interval past is left out.
    if (due > today_n + days || due < today_n - e.interval_days) continue;
    out.push_back({h.customer_name, h.customer_phone, key.second, h.cylinder_name, e.last_refill_at,
                   e.interval_days, e.due_on});
  }
  // Earliest due first, by name on a tie, so PlanReminders meets each phone's earliest item first.
  std::stable_sort(out.begin(), out.end(), [](const TDueReminder& a, const TDueReminder& b) {
    return a.due_on != b.due_on ? a.due_on < b.due_on : a.customer_name < b.customer_name;
  });
  return out;
}

bool SaveReminderSettings(TGasWaterDB& db, bool enabled, std::string_view channel, std::string_view text,
                          int32_t days_ahead, std::string& error) {
  error.clear();
  const std::string ch = AsciiLower(Trim(channel));
  if (ch != "sms" && ch != "whatsapp") {
    error = "Choose SMS or WhatsApp for the reminders.";
    return false;
  }
  std::string tpl;
  if (!CleanField(text, kMaxTemplateChars, "Reminder text", tpl, error)) return false;
  if (tpl.empty()) {
    error = "Write the reminder text.";
    return false;
  }
  if (days_ahead < 0 || days_ahead > kMaxDaysAhead) {
    error = "Days ahead must be between 0 and 30.";
    return false;
  }
  // The whole settings row is read and written back inside the scope, so the register fields and
  // the last run date stay as they were.
  TWriteScope tx(db);
  TRefillCareSettings s;
  GetRefillCareSettings(db, s);
  s.reminders_enabled = enabled ? 1 : 0;
  s.reminder_channel = ch;
  s.reminder_template = tpl;
  s.reminder_days_ahead = days_ahead;
  WriteRefillCareSettings(db, s);
  tx.Commit();
  return true;
}

bool SetReminderStop(TGasWaterDB& db, std::string_view phone, bool stop, std::string_view note,
                     std::string_view by, std::string& error) {
  error.clear();
  const std::string key = PhoneKey(phone);
  std::string note_clean;
  if (key.empty() || key.size() > kMaxPhoneChars) {
    error = "Enter the customer's phone number.";
    return false;
  }
  if (!CleanField(note, kMaxNameChars, "Note", note_clean, error)) return false;
  TWriteScope tx(db);
  // One row per phone: asking again updates it, and taking a customer off the list sets stopped to
  // 0 rather than deleting the row.
  TStatement st = db.Prepare(
      "INSERT INTO reminder_stops (customer_phone, stopped, note, updated_by, updated_at) VALUES (:phone, :stop, "
      ":note, :by, :at) ON CONFLICT (customer_phone) DO UPDATE SET stopped = excluded.stopped, note = excluded.note, "
      "updated_by = excluded.updated_by, updated_at = excluded.updated_at;");
  st.Bind(":phone", key)
      .Bind(":stop", int32_t{stop ? 1 : 0})
      .Bind(":note", note_clean)
      .Bind(":by", CleanText(by))
      .Bind(":at", LocalStamp(db.Now()))
      .Exec();
  tx.Commit();
  return true;
}

std::vector<TReminderStop> ReminderStops(TGasWaterDB& db) {
  std::vector<TReminderStop> out;
  TStatement st = db.Prepare("SELECT * FROM reminder_stops WHERE stopped = 1 ORDER BY updated_at DESC, id DESC;");
  while (st.Step()) ReadRecord(st, out.emplace_back());
  return out;
}

// Writes nothing. It refuses when reminders are off, when the local hour is outside 08:00 to
// 20:00, or when today has run and again is false. Otherwise each phone gets at most one reminder
// this run.
TReminderPlan PlanReminders(TGasWaterDB& db, bool again) {
  TReminderPlan plan;
  TRefillCareSettings s;
  GetRefillCareSettings(db, s);
  const std::time_t now = db.Now();
  const std::string stamp = LocalStamp(now), today = LocalDate(now);
  const int hour = std::stoi(stamp.substr(11, 2));
  if (s.reminders_enabled == 0) plan.refused = "Reminders are off.";
  else if (hour < 8 || hour >= 20) plan.refused = "Reminders are sent only between 08:00 and 20:00.";
  else if (!again && s.reminders_run_on == today) plan.refused = "Today's reminders have been sent.";
  if (!plan.refused.empty()) return plan;
  plan.channel = s.reminder_channel;
  TDepotSettings depot;
  db.GetSettings(depot);
  std::set<std::string> phones;
  for (const TDueReminder& due : DueReminders(db, today, s.reminder_days_ahead)) {
    const std::string key = PhoneKey(due.customer_phone);
    // A phone is claimed only once an open cycle is found, so when its first item's cycle is
    // closed, a later item of the same phone can still be chosen.
    if (phones.count(key) || CycleClosed(db, key, due.cylinder_id, due.last_refill_at, today)) continue;
    phones.insert(key);
    TReminderLogRecord entry;
    entry.customer_phone = key;
    entry.customer_name = due.customer_name;
    entry.cylinder_id = due.cylinder_id;
    entry.cylinder_name = due.cylinder_name;
    entry.cycle_of = due.last_refill_at;
    entry.due_on = due.due_on;
    entry.channel = s.reminder_channel;
    entry.created_at = stamp;
    // A stopped customer still gets a skipped row, which closes the cycle for CycleClosed, and has
    // already claimed the phone for this run.
    if (Stopped(db, key)) {
      entry.status = "skipped";
      entry.reason = "The customer asked for no reminders.";
      plan.skipped.push_back(std::move(entry));
      continue;
    }
    plan.to_send.push_back({std::move(entry), Render(s.reminder_template, due, depot.phone)});
  }
  return plan;
}

void RecordReminders(TGasWaterDB& db, const std::vector<TReminderLogRecord>& done) {
  // The log rows and the run date go in one scope. The settings are read again here, so changes
  // saved since the plan are kept.
  TWriteScope tx(db);
  for (const TReminderLogRecord& entry : done) InsertOwnRecord(db, entry);
  TRefillCareSettings s;
  GetRefillCareSettings(db, s);
  s.reminders_run_on = LocalDate(db.Now());
  WriteRefillCareSettings(db, s);
  tx.Commit();
}

// The sender answers an empty text on success and the reason otherwise. A thrown exception becomes
// the reason, so one failure does not stop the rest. The counts are added to, not reset.
std::vector<TReminderLogRecord> SendPlanned(const TReminderPlan& plan, const TReminderSender& send,
                                            TReminderRun& counts) {
  std::vector<TReminderLogRecord> done = plan.skipped;
  counts.refused = plan.refused;
  counts.skipped += static_cast<int32_t>(plan.skipped.size());
  for (const TReminderToSend& m : plan.to_send) {
    TReminderLogRecord entry = m.entry;
    std::string why;
    try {
      why = send(plan.channel, entry.customer_phone, m.text);
    } catch (const std::exception& e) {
      why = e.what();
    }
    entry.status = why.empty() ? "sent" : "failed";
    entry.reason = why;
    (why.empty() ? counts.sent : counts.failed) += 1;
    done.push_back(std::move(entry));
  }
  return done;
}

// A sent reminder worked when the same item was sold as a refill exchange to the same phone after
// it and before the day AddDays gives. The first such order by id is named.
std::vector<TReminderOutcome> ReminderOutcomes(TGasWaterDB& db, const std::string& since) {
  std::vector<TReminderOutcome> out;
  TStatement st = db.Prepare("SELECT * FROM reminder_log WHERE created_at >= :since ORDER BY id DESC;");
  st.Bind(":since", since);
  while (st.Step()) ReadRecord(st, out.emplace_back().entry);
  for (TReminderOutcome& o : out) {
    if (o.entry.status != "sent") continue;
    const std::string until = AddDays(o.entry.created_at, kReminderWorkedDays + 1);
    TStatement sale = db.Prepare(
        "SELECT order_no, customer_phone FROM deliveries WHERE cylinder_id = :item AND sale_type = :type "
        "AND created_at > :from AND created_at < :until ORDER BY id;");
    sale.Bind(":item", o.entry.cylinder_id).Bind(":type", kSaleRefillExchange).Bind(":from", o.entry.created_at)
        .Bind(":until", until);
    while (sale.Step()) {
      // Stored phones are as typed, so they are matched through PhoneKey here rather than in the
      // query.
      if (PhoneKey(sale.TextView(1)) != o.entry.customer_phone) continue;
      o.worked = true;
      o.worked_order_no = sale.Text(0);
      break;
    }
  }
  return out;
}

}  // namespace tovani
