// A made-up day at the counter and the till's statement for it: 200 sales
// (a quarter in cash), every M-Pesa payment on the statement a few seconds
// after its sale, and the day's trouble: a code typed with a wrong letter,
// a customer who paid twice, a payment nobody recorded and two sales whose
// code was to follow. The statement runs over three days, opens with the
// portal's descriptive lines, quotes what has commas, writes thousands with
// separators, holds withdrawals and a failed payment, and ends in blank
// lines. Header-only: the test build compiles only *_test.cc files.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/clock.h"
#include "support/test_support.h"

namespace tovani::testing {

struct TPlannedSale {
  std::time_t at = 0;
  double price = 0;         // one line, quantity 1, at this price: every sale's total differs
  bool mpesa = false;
  std::string code = "";    // as typed at the counter; empty for cash or to follow
  bool to_follow = false;
};

// What the reconciliation of the day must give, by sale index and receipt.
struct TMpesaDay {
  std::vector<TPlannedSale> sales;
  std::string statement;
  std::vector<std::pair<std::string, int>> matched;      // receipt, sale
  std::vector<std::string> unrecorded;                   // receipts
  std::vector<int> missing;                              // sales
  std::vector<std::pair<std::string, int>> suggested;    // receipt, sale
  std::vector<std::string> receipts;                     // every completed payment in the file
  int withdrawn_or_failed = 0;
  // The special cases, for the tests that resolve them.
  int mistyped = 10, double_paid = 21, to_follow_a = 33, to_follow_b = 150;
  std::string mistyped_true, double_second, unrecorded_payment, follow_a_receipt, follow_b_receipt;
};

inline std::string DayCode(const char* prefix, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%07d", prefix, n);
  return buf;
}

// "1,234.50", as the portal writes money.
inline std::string StatementMoney(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  const size_t dot = s.find('.');
  for (int i = static_cast<int>(dot) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// One statement row in the portal's column order: Receipt No., Completion
// Time, Details, Transaction Status, Paid In, Withdrawn, Balance, Other
// Party Info. Money with a separator is quoted, as is text with a comma.
inline std::string StatementRow(const std::string& receipt, std::time_t at, const std::string& details,
                                const char* status, double paid_in, double withdrawn, double balance,
                                const std::string& party) {
  auto money = [](double v) { return v == 0 ? std::string() : "\"" + StatementMoney(v) + "\""; };
  return receipt + "," + LocalStamp(at) + ",\"" + details + "\"," + status + "," + money(paid_in) + "," +
         money(withdrawn) + "," + money(balance) + ",\"" + party + "\"\r\n";
}

// The day `y-mo-d`, sales every four minutes from 07:00.
inline TMpesaDay MakeMpesaDay(int y, int mo, int d) {
  TMpesaDay day;
  struct TLine {
    std::time_t at;
    std::string receipt, details;
    const char* status;
    double paid_in, withdrawn;
    std::string party;
  };
  std::vector<TLine> lines;
  auto pay = [&](const std::string& receipt, std::time_t at, double amount, const std::string& party) {
    lines.push_back({at, receipt, "Pay Bill Online from " + party + ", Acc. TOVANI", "Completed", amount, 0, party});
    day.receipts.push_back(receipt);
  };
  const std::time_t start = LocalTime(y, mo, d, 7, 0, 0);
  for (int i = 0; i < 200; ++i) {
    TPlannedSale& s = day.sales.emplace_back();
    s.at = start + i * 240;
    s.price = 1000 + 7 * i;
    s.mpesa = i % 4 != 0;
    if (!s.mpesa) continue;
    const std::string code = DayCode("RKA", i);
    const std::string party = "2547******" + std::to_string(100 + i) + " - Customer " + std::to_string(i);
    if (i == day.to_follow_a || i == day.to_follow_b) {
      s.to_follow = true;
      pay(code, s.at + 300, s.price, party);
      (i == day.to_follow_a ? day.follow_a_receipt : day.follow_b_receipt) = code;
      day.unrecorded.push_back(code);
      day.missing.push_back(i);
      day.suggested.push_back({code, i});
      continue;
    }
    if (i == day.mistyped) {
      s.code = code.substr(0, 9) + "O";  // the last 0 typed as the letter O
      day.mistyped_true = code;
      pay(code, s.at + 40, s.price, party);
      day.unrecorded.push_back(code);
      day.missing.push_back(i);
      day.suggested.push_back({code, i});
      continue;
    }
    s.code = code;
    pay(code, s.at + 30, s.price, party);
    day.matched.push_back({code, i});
    if (i == day.double_paid) {
      day.double_second = DayCode("RKB", i);
      pay(day.double_second, s.at + 180, s.price, party);
      day.unrecorded.push_back(day.double_second);
    }
  }
  day.unrecorded_payment = DayCode("RKC", 1);
  pay(day.unrecorded_payment, LocalTime(y, mo, d, 12, 0, 0), 777, "2547******555 - Walk In");
  day.unrecorded.push_back(day.unrecorded_payment);
  // The days before and after: payments of other days, outside the period.
  pay(DayCode("RKD", 1), LocalTime(y, mo, d, 6, 0, 0) - 86400, 1500, "2547******901 - Early Bird");
  pay(DayCode("RKD", 2), LocalTime(y, mo, d, 9, 0, 0) + 86400, 2500, "2547******902 - Next Day");
  // What is not a completed payment in: withdrawals and a failed one.
  const auto other = [&](const char* receipt, std::time_t at, const char* details, const char* status,
                         double paid_in, double withdrawn) {
    lines.push_back({at, receipt, details, status, paid_in, withdrawn, ""});
    ++day.withdrawn_or_failed;
  };
  other("RKW0000001", LocalTime(y, mo, d, 18, 0, 0), "Business Payment to Bank, Till Sweep", "Completed", 0,
        25000);
  other("RKW0000002", LocalTime(y, mo, d, 18, 5, 0), "Pay Bill Charge", "Completed", 0, 55);
  other("RKF0000001", LocalTime(y, mo, d, 10, 0, 0), "Pay Bill Online from 2547******777", "Failed", 1200, 0);
  std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) { return a.at < b.at; });

  day.statement =
      "M-PESA STATEMENT\r\n"
      "Organization Name:,TOVANI GAS DEPOT\r\n"
      "\"Statement Period:\",\"" + LocalStamp(start - 86400).substr(0, 10) + " - " +
      LocalStamp(start + 86400).substr(0, 10) + "\"\r\n"
      "\r\n"
      "Receipt No.,Completion Time,Details,Transaction Status,Paid In,Withdrawn,Balance,Other Party Info\r\n";
  double balance = 15000;
  for (const TLine& l : lines) {
    if (std::string(l.status) == "Completed") balance += l.paid_in - l.withdrawn;
    day.statement += StatementRow(l.receipt, l.at, l.details, l.status, l.paid_in, l.withdrawn, balance, l.party);
  }
  day.statement += "\r\n\r\n";
  return day;
}

}  // namespace tovani::testing
