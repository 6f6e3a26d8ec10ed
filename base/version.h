// The running version of the engine, as the vendor service, the update
// check and the outbound user agent know it.
#pragma once

namespace tovani {

inline constexpr const char* kAppVersion = "1.2.0";

}  // namespace tovani
