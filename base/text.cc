/*
 * Byte-level text helpers: trimming, ASCII case changes, prefix and suffix tests, replacement,
 * strict number parsing, markup escaping, fixed two-decimal formatting and UTF-8 sequence checks.
 * Each works on bytes alone and never consults the locale. Both parsers trim first and accept a
 * value only when the whole trimmed text is consumed.
 */
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tovani {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// substr clamps to the end of s, so a prefix longer than s compares unequal instead of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string PrefixEnd(std::string_view prefix) {
  std::string end(prefix);
  // Raises the last byte by one, so "ab" gives "ac".
  if (!end.empty()) end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
  return end;
}

bool Contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Resuming after the inserted text keeps a `to` that contains `from` from being scanned again:
    // ReplaceAll("a", "a", "aa") gives "aa" and does not loop forever.
    pos += to.size();
  }
  return s;
}

bool ParseInt(std::string_view s, long long& out) {
  std::string t = Trim(s);
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (b != e && *b == '+') {  // a leading plus reads as the number, "+-5" does not
    ++b;
    if (b != e && *b == '-') return false;
  }
  if (b == e) return false;
  // from_chars does not take a leading plus, which is why it is stripped above. An out-of-range
  // value sets ec, and trailing bytes leave p short of e, so "12x" is refused.
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

bool ParseDouble(std::string_view s, double& out) {
  std::string t = Trim(s);
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (b != e && *b == '+') {
    ++b;
    if (b != e && *b == '-') return false;
  }
  if (b == e) return false;
  auto [p, ec] = std::from_chars(b, e, out, std::chars_format::general);
  // from_chars in general format also reads "inf" and "nan"; isfinite refuses them.
  return ec == std::errc() && p == e && std::isfinite(out);
}

std::string MarkupEscape(std::string_view s, bool apostrophe) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'':
        if (apostrophe) {
          out += "&apos;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
  return out;
}

std::string FormatFixed2(double v) {
  char buf[64];
  if (!std::isfinite(v)) v = 0;
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "0.00";
  std::string r(buf, p);
  // A small negative such as -0.001 rounds to "-0.00", which is shown as "0.00".
  if (r == "-0.00") r = "0.00";
  return r;
}

size_t Utf8SequenceLength(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is indexed by length. For example, C0 80 decodes to 0, below kMin[2], so this overlong
  // form of NUL is refused.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace tovani
