// The ordered row sets the documents read, each over one table and
// carrying all of its columns, and the seven-day flow of orders. The
// statements live here; TGasWaterDB runs them (listings.cc).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "depot/tables.h"

namespace tovani {

enum class TListing {
  kCatalogue,        // every item: active ones first, then by category and brand
  kRidersByActive,   // active riders first, then most drops, then by name
  kLatestOrders,     // the newest 120 orders, newest first
  kLedgerByDebt,     // the empties ledger: largest debts first, then latest update
  kLatestRefills,    // the newest 60 refill batches, newest first
  kActiveCatalogue,  // active items by category and brand
  kRidersByDrops,    // every rider: most drops first, then by name
};

const TTable& ListingTable(TListing listing);
// The listing's statement text.
const char* ListingQuery(TListing listing);

// Every order, newest first, keeping those whose stamp is at or after
// :dfrom when `from` and before :dend when `to` (:dend being the text after
// every stamp of the last day); without either bound, all orders. With
// `by_stamp` the rows are found through the stamp index and then sorted,
// else read in id order and tested.
const std::string& OrdersQuery(bool from, bool to, bool by_stamp);

// What one day of the seven-day flow adds up to.
struct TDayFigures {
  int64_t orders = 0;
  int64_t units = 0;
  double revenue = 0;  // as summed, not rounded
};

// The seven-day flow in one statement: day i (0 oldest, 6 today) binds its
// date to :di and PrefixEnd of it to :ei; per day the columns are the order
// count, the units and the revenue.
const std::string& DailyFlowQuery();

}  // namespace tovani
