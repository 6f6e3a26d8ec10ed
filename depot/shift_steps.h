// The steps the sale operations take for shifts (shifts.cc): which shift a
// till's sale belongs to, and where an M-Pesa code settled late is booked.
#pragma once

#include <cstdint>
#include <string>

#include "depot/records.h"

namespace tovani {

class TGasWaterDB;

// The queries behind a shift's figures, each bound to the shift's id as
// ":sid"; the benchmark runs the same text on SQLite alone.
inline constexpr int kShiftFigureQueryCount = 4;
extern const char* const kShiftFigureQueries[kShiftFigureQueryCount];

// The till's open shift in `shift_id` (0 for none, and for a sale without
// a till). False, with `required` and the refusal in `error`, when shifts
// are enabled and the named till has no open shift.
bool TillShiftForSale(TGasWaterDB& db, const std::string& till, int32_t& shift_id, bool& required,
                      std::string& error);

// When `sale` belongs to a shift already closed, books its total as a late
// M-Pesa entry in the open shift of `till`, naming the sale; nothing when
// that till has no open shift. Runs inside the caller's transaction.
void BookLateMpesa(TGasWaterDB& db, const TSaleRecord& sale, const std::string& till, const std::string& who);

// For ReturnEmpties: the deposit released to `customer` by empties brought
// back at `till`, shown in the till's open shift apart from its cash;
// nothing when the till has no open shift. Runs inside the caller's transaction.
void BookDepositReleased(TGasWaterDB& db, const std::string& till, double amount, const std::string& customer);

}  // namespace tovani
