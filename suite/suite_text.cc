/*
 * Byte-level text helpers for masking secrets, percent-encoding, XML escaping, and reducing phone
 * numbers to digits and then to the +254 form, with NormalizePhoneKE built on DigitsOnly.
 */
#include "suite/suite_text.h"

#include "base/text.h"

namespace tovani {

std::string MaskSecret(std::string_view s) {
  std::string t = Trim(s);
  if (t.empty()) return t;
  // The last four alone: enough to tell keys apart, never most of a short one.
  if (t.size() > 8) return "****" + t.substr(t.size() - 4);
  // Eight characters or fewer show nothing of the key, so a four-character key is never shown
  // whole.
  return "********";
}

std::string PercentEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      // Each byte is split into two hex digits; a space, 0x20, gives 2 and 0, so %20.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string XmlEscape(std::string_view s) { return MarkupEscape(s, true); }

std::string DigitsOnly(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string NormalizePhoneKE(std::string_view s) {
  // "0712 345 678" gives 0712345678, which is ten digits led by 0, so the 0 is dropped and
  // +254712345678 comes back.
  std::string d = DigitsOnly(s);
  if (d.empty()) return d;
  if (d.size() == 10 && d[0] == '0') return "+254" + d.substr(1);
  if (d.size() == 12 && StartsWith(d, "254")) return "+" + d;
  if (d.size() == 9 && (d[0] == '7' || d[0] == '1')) return "+254" + d;
  return "+" + d;
}

}  // namespace tovani
