// The running version of the engine.
#pragma once

namespace tovani {

inline constexpr const char* kAppVersion = "1.2.0";

}  // namespace tovani
