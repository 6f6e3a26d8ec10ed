// The statements the dashboard state document runs besides the settings and
// key figures, for code that must run exactly the same ones (the state
// benchmark times them raw against the document).
#pragma once

#include <vector>

#include "depot/listings.h"

namespace tovani {

// The listings the state document writes, in its order; each under its
// table's name.
inline constexpr TListing kStateListings[] = {TListing::kCatalogue, TListing::kRidersByActive,
                                              TListing::kLatestOrders, TListing::kLedgerByDebt,
                                              TListing::kLatestRefills};

// Their statement texts, in the same order; the seven-day flow's is
// DailyFlowQuery() (depot/listings.h).
std::vector<const char*> StateListingQueries();

}  // namespace tovani
