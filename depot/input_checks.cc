// Bounds checks shared by the depot operations.
#include "depot/input_checks.h"

#include <cctype>
#include <cmath>

#include "base/text.h"

namespace tovani {

bool CheckAmount(double amount, std::string_view label, std::string& error) {
  // NaN and infinities fail isfinite and are rejected before the magnitude test; fabs applies the
  // same bound to negative amounts.
  if (std::isfinite(amount) && std::fabs(amount) <= kMaxAmount) return true;
  error = std::string(label) + " is out of range: enter an amount up to 100,000,000.";
  return false;
}

bool CheckQuantity(int32_t qty, std::string_view label, std::string& error) {
  // Only the upper bound is tested here.
  if (qty <= kMaxQuantity) return true;
  error = std::string(label) + " cannot be more than 100,000.";
  return false;
}

bool CheckCountAfter(int64_t after, std::string_view what, std::string& error) {
  // The projected count must lie between zero and kMaxStockCount inclusive, and both failures give
  // the same message.
  if (after >= 0 && after <= kMaxStockCount) return true;
  error = std::string(what) + " would exceed 2,147,483,647.";
  return false;
}

bool CheckMoneyAfter(double after, std::string_view what, std::string& error) {
  if (after <= kMaxMoneyTotal) return true;
  error = std::string(what) + " would exceed 90,000,000,000,000.";
  return false;
}

std::string CleanText(std::string_view text, bool multi_line) {
  std::string kept;
  kept.reserve(text.size());
  for (char ch : text) {
    unsigned char u = static_cast<unsigned char>(ch);
    bool control = u < 32 || u == 127;
    bool spacing = ch == '\n' || ch == '\r' || ch == '\t';
    // Printable bytes and bytes 128 and above are kept. In multi-line mode newline and tab survive
    // but carriage return is dropped, so "a\r\nb" becomes "a\nb". Single-line mode turns each of
    // the three into a space, giving "a  b".
    if (!control || (multi_line && ch != '\r' && spacing)) kept += ch;
    else if (spacing && !multi_line) kept += ' ';
  }
  return Trim(kept);
}

bool CheckLength(std::string_view text, size_t max_chars, std::string_view label, std::string& error) {
  size_t chars = 0;
  // Counting only lead bytes gives UTF-8 code points, so the two-byte "é" counts as one character.
  for (char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++chars;  // not a continuation byte
  if (chars <= max_chars) return true;
  error = std::string(label) + " is too long (at most " + std::to_string(max_chars) + " characters).";
  return false;
}

bool CleanField(std::string_view text, size_t max_chars, std::string_view label, std::string& out,
                std::string& error, bool multi_line) {
  // The limit is checked on the cleaned text, and out keeps that text even when the check fails.
  out = CleanText(text, multi_line);
  return CheckLength(out, max_chars, label, error);
}

bool IsColourValue(std::string_view text) {
  // The size test runs first, so text[0] is never read on an empty view; accepted forms look like
  // "#abc" or "#a1b2c3".
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return false;
  for (char ch : text.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

}  // namespace tovani
