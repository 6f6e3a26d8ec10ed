// The trips of a day, for the day's report per rider (trips.cc).
#pragma once

#include <string_view>
#include <vector>

#include "depot/requests.h"

namespace tovani {

class TGasWaterDB;

// Every trip opened on `day` ("yyyy-mm-dd"), oldest first: a settled one
// with its stored hand-over alone (in trip.handover), an open one added up now.
std::vector<TTripFigures> TripsOfDay(TGasWaterDB& db, std::string_view day);

}  // namespace tovani
