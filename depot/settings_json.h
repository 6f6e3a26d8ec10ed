// The settings row as the JSON object that the state document and the
// settings route answer with.
#pragma once

#include "depot/records.h"
#include "base/json.h"

namespace tovani {

// Members in column order, "default_delivery_fee" as a double and
// "low_full_alert" as an integer, then "logoDataURI": a second copy of the
// logo under the name browser clients read.
TJson SettingsToJson(const TDepotSettings& s);

}  // namespace tovani
