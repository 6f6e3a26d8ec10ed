// The statements the dashboard state document runs besides the settings and
// key figures, for code that must run exactly the same ones (the state
// benchmark times them raw against the document).
#pragma once

#include <string>
#include <vector>

namespace tovani {

// The five listings' queries, in the order the document writes them.
std::vector<const char*> StateListingQueries();

// The seven-day flow in one statement: day i (0 oldest, 6 today) binds its
// date to :di and PrefixEnd of it to :ei; per day the columns are the order
// count, the units and the revenue.
const std::string& DailyFlowQuery();

}  // namespace tovani
