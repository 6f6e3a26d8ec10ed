/*
 * Checks the depot vocabulary helpers against tables of inputs and expected outputs. The helpers
 * cover rounding money to cents, showing it with a currency code and thousands grouping whatever
 * the process locale, and mapping free-typed category, sale type, payment method, status and code
 * text onto fixed labels. Each table runs in a loop or through CheckTable under SCOPED_TRACE, so a
 * failure names the input that caused it. Where one keyword holds another, the expected values fix
 * which check the normalizer must make first.
 */
#include "depot/vocabulary.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace tovani {
namespace {

// Exact ties go to the even cent: 0.125 becomes 0.12 and 0.375 becomes 0.38. Written decimals are
// also treated as ties, even though 2.675 and 12.345 are not exact in binary: they become 2.68 and
// 12.34. 99.999 carries to 100, and 1e-9 drops to 0.
TEST(VocabularyMoney, RoundsToCentsWithTiesToEven) {
  struct TCase {
    double in, want;
  } cases[] = {
      {0.125, 0.12},   {0.375, 0.38},  {2.675, 2.68},           {12.345, 12.34},
      {1234567.891, 1234567.89},       {12.355, 12.36},         {-0.125, -0.12},
      {-2.675, -2.68}, {0, 0},         {99.999, 100},           {1e-9, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.in);
    // EXPECT_EQ compares doubles exactly, so RoundMoney must return the very double the literal
    // gives, such as 0.12.
    EXPECT_EQ(RoundMoney(c.in), c.want);
  }
}

// The code is trimmed of whitespace but keeps its case, so "usd" stays lowercase, and a blank code
// falls back to KES. A minus goes before the code only when the amount still shows as nonzero
// after rounding: -0.003 prints as KES 0.00, while -0.006 rounds to 0.01 and prints as -KES 0.01.
TEST(VocabularyMoney, FormatsCodeBlankAndGroupedDigits) {
  struct TCase {
    double amount;
    const char* code;
    const char* want;
  } cases[] = {
      {1234567.5, "usd", "usd 1,234,567.50"},
      {-1234.5, "KES", "-KES 1,234.50"},
      {-0.003, "KES", "KES 0.00"},
      {0, "", "KES 0.00"},
      {12, "", "KES 12.00"},
      {12, " \t\n", "KES 12.00"},
      {1250, "  UGX\r\n", "UGX 1,250.00"},
      {999.99, "KES", "KES 999.99"},
      {1000, "KES", "KES 1,000.00"},
      {100000, "KES", "KES 100,000.00"},
      {-0.006, "KES", "-KES 0.01"},
      {-1000000, "KES", "-KES 1,000,000.00"},
      // Rounds away from the sign threshold: shows as zero, so no minus.
      {-0.0045, "KES", "KES 0.00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatMoney(c.amount, c.code), c.want);
  }
}

// A locale with a decimal comma and "." grouping must not leak into money.
TEST(VocabularyMoney, IgnoresTheProcessLocale) {
  // Returns the name of a comma-decimal locale it switched the process to, or nullptr when none is
  // installed; in that case the test is skipped.
  const char* found = testing::SetDecimalCommaLocale();
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  std::string got = FormatMoney(1234567.5, "KES");
  // The result is captured first and the C locale is restored before the check, so later tests run
  // under C whatever the outcome.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(got, "KES 1,234,567.50") << "under " << found;
}

struct TNormCase {
  const char* in;
  const char* want;
};

// Runs each row's input through fn and compares the result with want; the call sites wrap each
// normalizer in a lambda to fit this one signature.
void CheckTable(const std::function<std::string(const char*)>& fn, std::initializer_list<TNormCase> cases) {
  for (const TNormCase& c : cases) {
    // The input is quoted so that empty and whitespace-only inputs are visible in the failure
    // output.
    SCOPED_TRACE(std::string("input \"") + c.in + "\"");
    EXPECT_EQ(fn(c.in), c.want);
  }
}

TEST(VocabularyNormalize, Category) {
  // Blank input defaults to LPG 13kg, and unit spacing and case may vary, as in "13 KG", "50 Kg"
  // and "20 L". Text matching no size becomes Accessory, and each canonical label maps to itself.
  CheckTable([](const char* s) { return NormalizeCategory(s); },
             {
                 {"Kitchen Regulator", "Accessory"},
                 {"16kg cylinder", "LPG 6kg"},  // "6kg" is tested before "13kg"
                 {"Gas Refill", "Gas Refill"},
                 {"  Gas Refill\t", "Gas Refill"},
                 {"", "LPG 13kg"},
                 {" \r\n", "LPG 13kg"},
                 {"13 KG Total", "LPG 13kg"},
                 {"Regular 13kg", "LPG 13kg"},
                 {"Burner 6 kg", "LPG 6kg"},
                 {"Industrial 50 Kg", "LPG 50kg"},
                 {"Water Dispenser", "Water 20L"},
                 {"20 L jerrican", "Water 20L"},
                 {"10L bottle", "Water 10L"},
                 {"Hose pipe", "Accessory"},
                 {"LPG 6kg", "LPG 6kg"},
                 {"LPG 13kg", "LPG 13kg"},
                 {"LPG 50kg", "LPG 50kg"},
                 {"Water 20L", "Water 20L"},
                 {"Water 10L", "Water 10L"},
                 {"Accessory", "Accessory"},
             });
}

TEST(VocabularyNormalize, SaleType) {
  // Blank input defaults to Refill Exchange. "Accessory on credit" must give Credit Empty, so the
  // credit words are tested before the accessory ones, and "Loan" and "empty owed" also land
  // there.
  CheckTable([](const char* s) { return NormalizeSaleType(s); },
             {
                 {"renewal", "Outright + Cylinder"},  // holds "new"
                 {"", "Refill Exchange"},
                 {"refill", "Refill Exchange"},
                 {"FULL CYLINDER", "Outright + Cylinder"},
                 {"Loan", "Credit Empty"},
                 {"empty owed", "Credit Empty"},
                 {"regulator", "Accessory"},
                 {"Accessory on credit", "Credit Empty"},
                 {"Refill Exchange", "Refill Exchange"},
                 {"Outright + Cylinder", "Outright + Cylinder"},
                 {"Credit Empty", "Credit Empty"},
                 {"Accessory", "Accessory"},
             });
}

TEST(VocabularyNormalize, PaymentMethod) {
  // Blank input and mobile wording default to M-Pesa; card and EFT give Bank, "deni" gives Credit,
  // and each canonical label maps to itself.
  CheckTable([](const char* s) { return NormalizePaymentMethod(s); },
             {
                 {"Mpesa", "M-Pesa"},
                 {"mobile", "M-Pesa"},
                 {"", "M-Pesa"},
                 {"Debit card", "Bank"},
                 {"EFT", "Bank"},
                 {"CASH on delivery", "Cash"},
                 {"deni", "Credit"},
                 {"Cash", "Cash"},
                 {"Credit", "Credit"},
                 {"Bank", "Bank"},
                 {"M-Pesa", "M-Pesa"},
             });
}

// A blank status is filled from the rider id: a positive id gives Dispatched, and zero or a
// negative id gives Counter Sale. A given status wins over the rider and is trimmed and
// case-folded. It is matched by contained words, so "Undelivered" becomes Delivered and "Delivery
// failed" becomes Failed.
TEST(VocabularyNormalize, StatusFallsBackOnTheRider) {
  struct TCase {
    const char* in;
    int32_t rider;
    const char* want;
  } cases[] = {
      {"", 3, "Dispatched"},          {"", 0, "Counter Sale"},
      {"", -1, "Counter Sale"},       {"Undelivered", 0, "Delivered"},
      {"pending", 2, "Dispatched"},   {"counter sale", 5, "Counter Sale"},
      {" DELIVERED ", 0, "Delivered"}, {"Dispatched", 0, "Dispatched"},
      {"Counter Sale", 4, "Counter Sale"}, {"Failed", 4, "Failed"},
      {"Delivery failed", 4, "Failed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " / " + std::to_string(c.rider));
    EXPECT_EQ(NormalizeStatus(c.in, c.rider), c.want);
  }
}

// The text is uppercased, and spaces, punctuation and non-ASCII bytes are dropped while
// underscores stay. With the dash flag set, dashes are kept but stripped from both ends:
// "--ab_c--" gives AB_C, "---" gives an empty string and "-_-" gives _. Without the flag, every
// dash is dropped.
TEST(VocabularyNormalize, Code) {
  struct TCase {
    const char* in;
    bool dash;
    const char* want;
  } cases[] = {
      {"  kgas-13 ", true, "KGAS-13"},
      {"--ab_c--", true, "AB_C"},
      {"--ab_c--", false, "ABC"},
      {"SJK 801-001a", false, "SJK801001A"},
      {"---", true, ""},
      {"_a_", true, "_A_"},
      {"-_-", true, "_"},
      {"caf\xC3\xA9-9", true, "CAF-9"},  // non-ASCII bytes are dropped
      {"a.b,c;d", true, "ABCD"},
      {"", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeCode(c.in, c.dash), c.want);
  }
}

}  // namespace
}  // namespace tovani
