// UTF-8 validity, shared by the JSON writer and the text sent to devices.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovani {

// The length (1 to 4) of the valid UTF-8 sequence starting at s[i], or 0
// when none starts there: a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF or a sequence cut off by the end.
size_t Utf8SequenceLength(std::string_view s, size_t i);

}  // namespace tovani
