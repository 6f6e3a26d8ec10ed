#include "depot/vocabulary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/text.h"

namespace tovani {

namespace {

// One row of a normaliser table: the first keyword found anywhere in the
// lower-cased text decides the label. Unused keyword slots stay null.
struct TKeywordRule {
  std::array<const char*, 4> keywords;
  const char* label;
};

// Order matters: "16kg" must land on 6 kg because that row is tested first.
constexpr TKeywordRule kCategoryRules[] = {
    {{"6kg", "6 kg"}, "LPG 6kg"},
    {{"13kg", "13 kg"}, "LPG 13kg"},
    {{"50kg", "50 kg"}, "LPG 50kg"},
    {{"20l", "20 l"}, "Water 20L"},
    {{"dispenser"}, "Water 20L"},
    {{"10l", "10 l"}, "Water 10L"},
    {{"acc", "reg", "hose", "burner"}, kCategoryAccessory},
};

constexpr TKeywordRule kSaleTypeRules[] = {
    {{"outright", "new", "full cylinder"}, kSaleOutright},
    {{"credit", "loan", "owed"}, kSaleCreditEmpty},
    {{"acc", "reg"}, kSaleAccessory},
};

constexpr TKeywordRule kPaymentRules[] = {
    {{"cash"}, kPayCash},
    {{"credit", "deni"}, kPayCredit},
    {{"bank", "eft", "card"}, kPayBank},
};

// A failure is tested first: "delivery failed" must not read as delivered.
constexpr TKeywordRule kStatusRules[] = {
    {{"fail"}, kStatusFailed},
    {{"dispatch"}, kStatusDispatched},
    {{"deliver"}, kStatusDelivered},
    {{"counter"}, kStatusCounterSale},
};

// The label of the first rule with a keyword inside `lowered`, or null.
template <size_t N>
const char* MatchRules(const std::string& lowered, const TKeywordRule (&rules)[N]) {
  for (const TKeywordRule& rule : rules)
    for (const char* keyword : rule.keywords)
      if (keyword != nullptr && Contains(lowered, keyword)) return rule.label;
  return nullptr;
}

// Inserts "," between groups of three integer digits of a plain decimal.
std::string GroupThousands(const std::string& plain) {
  size_t int_digits = plain.find('.');
  if (int_digits == std::string::npos) int_digits = plain.size();
  std::string out;
  out.reserve(plain.size() + int_digits / 3);
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && i < int_digits && (int_digits - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return out;
}

}  // namespace

int64_t Cents(double amount) { return std::llround(amount * 100); }

double FromCents(int64_t cents) { return static_cast<double>(cents) / 100; }

double RoundMoney(double amount) {
  // nearbyint follows the current rounding mode, which is to-nearest-even
  // unless someone changed it; the engine never does.
  return std::nearbyint(amount * 100.0) / 100.0;
}

std::string FormatMoney(double amount, std::string_view currency) {
  std::string code = Trim(currency);
  if (code.empty()) code = "KES";
  // to_chars ignores the locale, so the separators stay "," and ".".
  std::string digits = GroupThousands(FormatFixed2(std::fabs(amount)));
  // An amount that shows as 0.00 carries no sign: "-KES 0.00" reads as a debt.
  bool negative = amount < -0.004 && digits != "0.00";
  return (negative ? "-" : "") + code + " " + digits;
}

std::string NormalizeCode(std::string_view text, bool allow_dash_underscore) {
  std::string out;
  for (char ch : text) {
    char c = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                (allow_dash_underscore && (c == '-' || c == '_'));
    if (keep) out += c;
  }
  size_t b = out.find_first_not_of('-');
  if (b == std::string::npos) return "";
  size_t e = out.find_last_not_of('-');
  return out.substr(b, e - b + 1);
}

namespace {

std::string YearSequence(const char* prefix, std::string_view year, int64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string out = prefix;
  out.append(year);
  out += '-';
  out += digits;
  return out;
}

}  // namespace

std::string FormatOrderNumber(std::string_view year, int64_t n) { return YearSequence("GW-", year, n); }

std::string FormatSaleRef(std::string_view year, int64_t n) { return YearSequence("SL-", year, n); }

std::string NormalizeCategory(std::string_view text) {
  std::string trimmed = Trim(text);
  if (const char* label = MatchRules(AsciiLower(trimmed), kCategoryRules)) return label;
  // An unknown category is kept as typed so new product lines still work.
  return trimmed.empty() ? "LPG 13kg" : trimmed;
}

std::string NormalizeSaleType(std::string_view text) {
  const char* label = MatchRules(AsciiLower(Trim(text)), kSaleTypeRules);
  return label ? label : kSaleRefillExchange;
}

std::string NormalizePaymentMethod(std::string_view text) {
  const char* label = MatchRules(AsciiLower(Trim(text)), kPaymentRules);
  return label ? label : kPayMpesa;
}

std::string NormalizeStatus(std::string_view text, int32_t rider_id) {
  const char* label = MatchRules(AsciiLower(Trim(text)), kStatusRules);
  if (label) return label;
  return rider_id > 0 ? kStatusDispatched : kStatusCounterSale;
}

int32_t EmptiesOwedBy(std::string_view sale_type, int32_t qty, int32_t empties_returned) {
  int64_t owed = 0;
  if (sale_type == kSaleRefillExchange)
    owed = std::max<int64_t>(int64_t{qty} - empties_returned, 0);
  else if (sale_type == kSaleCreditEmpty)
    owed = qty;
  return static_cast<int32_t>(std::clamp<int64_t>(owed, INT32_MIN, INT32_MAX));
}

}  // namespace tovani
