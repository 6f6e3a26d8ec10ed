// The steps the sale and trip operations take for shifts (shifts.cc): which
// shift a till's sale belongs to, where an M-Pesa code settled late is
// booked, and where a rider's cash goes.
#pragma once

#include <cstdint>
#include <string>

#include "depot/records.h"

namespace tovani {

class TGasWaterDB;

// The queries behind a shift's figures, each bound to the shift's id as
// ":sid"; the benchmark runs the same text on SQLite alone.
inline constexpr int kShiftFigureQueryCount = 5;
extern const char* const kShiftFigureQueries[kShiftFigureQueryCount];

// The till's open shift in `shift_id` (0 for none, and for a sale without
// a till). False, with `required` and the refusal in `error`, when shifts
// are enabled and the named till has no open shift.
bool TillShiftForSale(TGasWaterDB& db, const std::string& till, int32_t& shift_id, bool& required,
                      std::string& error);

// The same for cash a rider hands over at `till` ("Open a shift at <till>
// before receiving a rider's cash.").
bool TillShiftForRiderCash(TGasWaterDB& db, const std::string& till, int32_t& shift_id, bool& required,
                           std::string& error);

// The same for a return or a void paid back at `till` ("Open a shift at
// <till> before correcting a sale.").
bool TillShiftForCorrection(TGasWaterDB& db, const std::string& till, int32_t& shift_id, bool& required,
                            std::string& error);

// Whether shift `shift_id` is still open; false for 0 and for no such shift.
bool ShiftIsOpen(TGasWaterDB& db, int32_t shift_id);

// The cash the open shift `shift_id` expects in its drawer now.
double CashExpectedIn(TGasWaterDB& db, int32_t shift_id);

// Books cash a rider handed over as rider cash in shift `shift_id`, counted
// in the drawer; nothing for shift 0 or no amount. Runs inside the caller's
// transaction.
void BookRiderCash(TGasWaterDB& db, int32_t shift_id, double amount, const std::string& reason,
                   const std::string& who);

// When `sale` belongs to a shift already closed, books its total as a late
// M-Pesa entry in the open shift of `till`, naming the sale; nothing when
// that till has no open shift. Runs inside the caller's transaction.
void BookLateMpesa(TGasWaterDB& db, const TSaleRecord& sale, const std::string& till, const std::string& who);

// For ReturnEmpties: the deposit released to `customer` by empties brought
// back at `till`, in the till's open shift: shown apart from its cash, or,
// `paid_back` (deposits taken in money), paid out of the drawer; nothing
// when the till has no open shift. Runs inside the caller's transaction.
void BookDepositReleased(TGasWaterDB& db, const std::string& till, double amount, const std::string& customer,
                         bool paid_back);

}  // namespace tovani
