// The bounds every depot operation puts on what it stores: amounts,
// quantities and counters, and text. One place per kind, so each operation
// refuses garbage with the same words before it writes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovani {

// No real depot's price, fee or cost comes near this; it also keeps every
// product and sum of them far inside a double's exact cents.
inline constexpr double kMaxAmount = 100000000.0;
// Units in one order, refill batch or return.
inline constexpr int32_t kMaxQuantity = 100000;
// Any stock or ledger counter: the 32-bit range the counters are kept in.
inline constexpr int32_t kMaxStockCount = 2147483647;
// Money a record accumulates over many orders (deposits held, riders'
// collections): kept below 2^53 cents, where a double still holds every cent.
inline constexpr double kMaxMoneyTotal = 90000000000000.0;

// Text lengths, in characters.
inline constexpr size_t kMaxNameChars = 120;     // people, items, depot, branch, suppliers, zones
inline constexpr size_t kMaxPhoneChars = 40;
inline constexpr size_t kMaxAddressChars = 200;
inline constexpr size_t kMaxCodeChars = 40;      // SKUs, payment references, tax and till numbers
inline constexpr size_t kMaxLabelChars = 60;     // categories
inline constexpr size_t kMaxDateChars = 20;      // a date, or a date and time
inline constexpr size_t kMaxNotesChars = 500;    // notes and the slip footer
inline constexpr size_t kMaxLogoChars = 400000;  // the logo's data URI (the interface sends ~200 KB at most)

// True when `amount` is finite and within kMaxAmount either way; else false
// with "<label> is out of range: enter an amount up to 100,000,000."
bool CheckAmount(double amount, std::string_view label, std::string& error);

// True when `qty` is at most kMaxQuantity (the lower bound has its own
// message in each operation); else false with
// "<label> cannot be more than 100,000."
bool CheckQuantity(int32_t qty, std::string_view label, std::string& error);

// True when a counter's value after an operation, worked in 64 bits, lies
// in 0..kMaxStockCount; else false with "<what> would exceed 2,147,483,647."
bool CheckCountAfter(int64_t after, std::string_view what, std::string& error);

// True when an accumulated amount after an operation is at most
// kMaxMoneyTotal; else false with "<what> would exceed 90,000,000,000,000."
bool CheckMoneyAfter(double after, std::string_view what, std::string& error);

// `text` without control characters (below 32, and 127), then trimmed.
// Tabs and line breaks become blanks in a single-line text; a multi-line
// text keeps its line feeds and tabs.
std::string CleanText(std::string_view text, bool multi_line = false);

// True when the UTF-8 `text` has at most `max_chars` characters; else false
// with "<label> is too long (at most <max_chars> characters)."
bool CheckLength(std::string_view text, size_t max_chars, std::string_view label, std::string& error);

// CleanText followed by CheckLength: the cleaned text in `out`.
bool CleanField(std::string_view text, size_t max_chars, std::string_view label, std::string& out,
                std::string& error, bool multi_line = false);

// "#rgb" or "#rrggbb" with hexadecimal digits.
bool IsColourValue(std::string_view text);

}  // namespace tovani
