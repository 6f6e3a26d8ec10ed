// When a customer's next refill is due: the median gap between refill days
// on small histories, and who the due list holds on a fixture depot.
#include <gtest/gtest.h>

#include "depot/calendar_days.h"
#include "depot/reminders.h"
#include "depot_fixture.h"

namespace tovani::testing {
namespace {

// One estimate case. When no interval can be formed, known is false, the interval is 0 and due_on
// is empty.
struct TDueCase {
  const char* name;
  std::vector<std::string> stamps;
  bool known;
  int32_t interval;
  const char* due_on;
};

// The stamps reduce to distinct calendar days, which are sorted. The interval is the median gap
// between neighbours, and due_on is the last day plus that interval. For an even count, 28 and 31
// average 29.5, which is reported as 30, so 03-01 + 30 gives 03-31.
TEST(EstimateNextRefill, MedianGapOfRefillDays) {
  // In the long-gap case the gaps 35, 35, 120, 35 sort to 35, 35, 35, 120, and the middle pair is
  // 35 and 35.
  const TDueCase cases[] = {
      {"regular every 35 days", {"2025-01-01 09:00:00", "2025-02-05 10:00:00", "2025-03-12 18:30:00"}, true, 35,
       "2025-04-16"},
      {"irregular: the middle gap of 28, 29 and 35",
       {"2025-01-01 09:00:00", "2025-01-29 09:00:00", "2025-03-05 09:00:00", "2025-04-03 09:00:00"}, true, 29,
       "2025-05-02"},
      // A mean would say 56 days and remind a month late.
      {"one long gap of 120 days among 35s",
       {"2025-01-01 09:00:00", "2025-02-05 09:00:00", "2025-03-12 09:00:00", "2025-07-10 09:00:00",
        "2025-08-14 09:00:00"},
       true, 35, "2025-09-18"},
      {"even count: the two middle gaps 28 and 31 give 30",
       {"2025-01-01 09:00:00", "2025-01-29 09:00:00", "2025-03-01 09:00:00"}, true, 30, "2025-03-31"},
      {"given out of order, two refills on one day count once",
       {"2025-02-05 17:00:00", "2025-01-01 09:00:00", "2025-02-05 08:00:00"}, true, 35, "2025-03-12"},
      {"only one refill", {"2025-03-12 09:00:00"}, false, 0, ""},
      {"two refills on the same day", {"2025-03-12 09:00:00", "2025-03-12 15:00:00"}, false, 0, ""},
      {"none", {}, false, 0, ""},
  };
  for (const TDueCase& c : cases) {
    // Fewer than two distinct days give no estimate: one refill, two refills on the same day, or
    // none.
    const TDueEstimate e = EstimateNextRefill(c.stamps);
    EXPECT_EQ(e.known, c.known) << c.name;
    EXPECT_EQ(e.interval_days, c.interval) << c.name;
    EXPECT_EQ(e.due_on, c.due_on) << c.name;
  }
}

// AddDays accepts a date or a date with a time and returns only the date. It returns "" for
// anything that is not a real, zero-padded date, such as February 29 outside a leap year.
TEST(CalendarDays, CountsAcrossMonthsLeapYearsAndRefusesNonDates) {
  EXPECT_EQ(AddDays("2024-02-28", 1), "2024-02-29");
  EXPECT_EQ(AddDays("2025-02-28", 1), "2025-03-01");
  EXPECT_EQ(AddDays("2025-12-31 23:59:59", 1), "2026-01-01");
  EXPECT_EQ(AddDays("2025-03-01", -1), "2025-02-28");
  for (const char* bad : {"2025-02-29", "2025-13-01", "2025-1-01", "", "yesterday"}) EXPECT_EQ(AddDays(bad, 1), "") << bad;
}

// A local number with a leading 0, an international one with +254 and separators, and a bare
// nine-digit number all reduce to one key, so one customer's refills match however the phone was
// typed.
TEST(PhoneKey, LocalAndInternationalFormsMatch) {
  EXPECT_EQ(PhoneKey("0712 345 678"), "254712345678");
  EXPECT_EQ(PhoneKey("+254-712-345678"), "254712345678");
  EXPECT_EQ(PhoneKey("712345678"), "254712345678");
  EXPECT_EQ(PhoneKey("no digits"), "");
}

class ReminderDueListTest : public TDepotTest {
 protected:
  // The fixture clock moves to at before the sale, so the order's stamp is the refill time. A
  // failed ASSERT returns only from this helper.
  void Refill(const std::string& name, const std::string& phone, int32_t item, std::time_t at) {
    now_ = at;
    TDeliveryRequest o = TestOrder();
    o.customer_name = name;
    o.customer_phone = phone;
    o.cylinder_id = item;
    ASSERT_TRUE(Sell(o).ok);
  }
};

// Due within the days asked, not long overdue, by phone whatever its form,
// and per item: a customer's water and gas have cycles of their own.
TEST_F(ReminderDueListTest, ListsWhoIsDueSoonestFirst) {
  Open();
  const int32_t gas = AddItem("KG13", "K-Gas 13kg", "LPG 13kg", 1900, 6500, 2500, 100);
  const int32_t water = AddItem("W20", "Water 20L", "Water 20L", 200, 500, 500, 100);
  Refill("Amina", "0712345678", gas, LocalTime(2025, 1, 3, 10));
  Refill("Amina", "+254712345678", gas, LocalTime(2025, 2, 7, 10));     // 35 days
  Refill("Amina", "0712345678", water, LocalTime(2025, 3, 1, 10));
  Refill("Amina", "0712345678", water, LocalTime(2025, 3, 8, 10));      // 7 days: due 03-15
  Refill("Brian", "0722111222", gas, LocalTime(2025, 1, 20, 10));
  Refill("Brian", "0722111222", gas, LocalTime(2025, 2, 10, 10));      // 21 days: due 03-03
  Refill("Carol", "0733000111", gas, LocalTime(2025, 3, 1, 10));       // one refill only
  Refill("Dan", "0744000222", gas, LocalTime(2025, 1, 1, 10));
  Refill("Dan", "0744000222", gas, LocalTime(2025, 1, 15, 10));        // 14 days: due 01-29, long past
  Refill("Walk-in", "", gas, LocalTime(2025, 1, 1, 10));
  Refill("Walk-in", "", gas, LocalTime(2025, 1, 11, 10));

  // The window ends at 2025-03-10 plus 5 days, on 03-15 itself, so Amina's water is in. Brian, due
  // a week earlier, is kept as recently overdue. Carol has no estimate, and Dan's 01-29 is too far
  // past. The walk-in has no phone and a due date of 01-21. Amina's two phone forms join into one
  // 35-day gas cycle. The list is sorted by due date.
  const std::vector<TDueReminder> due = DueReminders(Db(), "2025-03-10", 5);
  std::vector<std::string> got;
  for (const TDueReminder& d : due)
    got.push_back(d.customer_name + " " + std::to_string(d.cylinder_id) + " " + d.due_on + " " +
                  std::to_string(d.interval_days) + " " + d.last_refill_at);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Brian " + std::to_string(gas) + " 2025-03-03 21 2025-02-10 10:00:00",
                     "Amina " + std::to_string(gas) + " 2025-03-14 35 2025-02-07 10:00:00",
                     "Amina " + std::to_string(water) + " 2025-03-15 7 2025-03-08 10:00:00",
                 }));
  // With 0 days the window is 03-10 itself, which leaves only Brian.
  EXPECT_TRUE(DueReminders(Db(), "2025-03-10", 0).size() == 1u);  // only Brian, already due
}

// What the engine's minute-by-minute wake-up does: the day's run once, by day.
TEST_F(ReminderDueListTest, TheDailyRunIsMadeOncePerDayWithinTheHours) {
  Open();
  std::string error;
  now_ = LocalTime(2025, 3, 10, 9);
  // Settings start switched off, and that refusal comes before any other.
  EXPECT_EQ(PlanReminders(Db(), false).refused, "Reminders are off.");
  ASSERT_TRUE(SaveReminderSettings(Db(), true, "sms", "Hi {name}", 2, error)) << error;
  // Hours run from 08:00 inclusive to 20:00 exclusive. The 08:00 run is recorded, so a try at
  // 19:59:59 that day is refused as already sent. The next day's first try inside the hours passes
  // again.
  const struct {
    std::time_t at;
    const char* refused;
  } steps[] = {
      {LocalTime(2025, 3, 10, 7, 59, 59), "Reminders are sent only between 08:00 and 20:00."},
      {LocalTime(2025, 3, 10, 8), ""},
      {LocalTime(2025, 3, 10, 19, 59, 59), "Today's reminders have been sent."},
      {LocalTime(2025, 3, 10, 20), "Reminders are sent only between 08:00 and 20:00."},
      {LocalTime(2025, 3, 11, 8, 0, 1), ""},
  };
  for (const auto& step : steps) {
    now_ = step.at;
    const TReminderPlan plan = PlanReminders(Db(), false);
    EXPECT_EQ(plan.refused, step.refused) << LocalStamp(step.at);
    // Only a plan that was not refused is recorded, and it is the recording that makes later tries
    // that day refuse.
    if (plan.refused.empty()) RecordReminders(Db(), {});
  }
  // A plan asked for by hand skips the once-a-day rule, since 08:00:01 on the 11th has just been
  // recorded.
  EXPECT_EQ(PlanReminders(Db(), true).refused, "");  // asked for by hand
}

}  // namespace
}  // namespace tovani::testing
