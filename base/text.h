// Small text helpers shared by every subsystem. They work on bytes of
// UTF-8 text and ignore the process locale.
#pragma once

#include <string>
#include <string_view>

namespace tovani {

// Removes characters with code 32 or below at both ends (blanks and controls).
std::string Trim(std::string_view s);
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool Contains(std::string_view s, std::string_view needle);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

// The smallest text that sorts after every text beginning with `prefix`
// (its last byte raised by one): "c >= P AND c < PrefixEnd(P)" selects
// exactly the texts that begin with P, and unlike substr() it needs no
// function call per row. `prefix` must not be empty or end in byte 0xFF.
std::string PrefixEnd(std::string_view prefix);

// The length (1 to 4) of the valid UTF-8 sequence starting at s[i], or 0
// when none starts there: a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF or a sequence cut off by the end.
size_t Utf8SequenceLength(std::string_view s, size_t i);

// Whole decimal integer after trimming, or false (no partial reads).
bool ParseInt(std::string_view s, long long& out);
// Decimal number with '.' as separator after trimming, or false.
bool ParseDouble(std::string_view s, double& out);

// Escapes & < > " for HTML or XML text and attribute values; with
// `apostrophe` also ' (as &apos;), for XML whose attributes may be single-quoted.
std::string MarkupEscape(std::string_view s, bool apostrophe = false);

// "%.2f" with '.' whatever the locale.
std::string FormatFixed2(double v);

}  // namespace tovani
