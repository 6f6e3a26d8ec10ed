// The two documents that the crash test's writer process alternates
// between: large enough that a write takes a while, different in size so
// that a torn write could not pass for either.
#pragma once

#include <string>

#include "base/json.h"

namespace tovani::testing {

inline TJson WriterDocument(int which) {
  const int entries = which == 0 ? 3000 : 1700;
  TJson list = TJson::array();
  for (int i = 0; i < entries; ++i) {
    list.push_back({{"id", i},
                    {"document", which},
                    {"text", std::string(which == 0 ? 24 : 60, static_cast<char>('a' + i % 26))},
                    {"amount", i * 1.25}});
  }
  return list;
}

}  // namespace tovani::testing
