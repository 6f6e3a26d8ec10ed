// The suite's small text functions. They work on bytes of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace tovani {

// Trimmed; empty stays empty; more than 8 characters: the first 5, "..."
// and the last 4; otherwise "********".
std::string MaskSecret(std::string_view s);
// A-Z a-z 0-9 - . _ ~ stay; every other byte becomes %XX (upper-case hex).
std::string PercentEncode(std::string_view s);
// & < > " ' replaced by their XML entities.
std::string XmlEscape(std::string_view s);
// The ASCII digits of s, in order.
std::string DigitsOnly(std::string_view s);
// A Kenyan phone number in international form: 0712 345 678, 254712345678
// and 712345678 all give +254712345678; no digits give empty; any other
// digits are given a "+".
std::string NormalizePhoneKE(std::string_view s);

}  // namespace tovani
