// The depot's fixed vocabulary (categories, sale types, payment methods,
// statuses), the normalisers that map free text onto it, the code cleaner
// for SKUs and payment references, and money rounding and formatting.
// All functions are pure and locale-independent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovani {

// Labels exactly as stored and compared.
inline constexpr const char* kSaleRefillExchange = "Refill Exchange";
inline constexpr const char* kSaleOutright = "Outright + Cylinder";
inline constexpr const char* kSaleCreditEmpty = "Credit Empty";
inline constexpr const char* kSaleAccessory = "Accessory";
inline constexpr const char* kCategoryAccessory = "Accessory";
inline constexpr const char* kPayCash = "Cash";
inline constexpr const char* kPayCredit = "Credit";
inline constexpr const char* kPayBank = "Bank";
inline constexpr const char* kPayMpesa = "M-Pesa";
inline constexpr const char* kStatusDispatched = "Dispatched";
inline constexpr const char* kStatusDelivered = "Delivered";
inline constexpr const char* kStatusCounterSale = "Counter Sale";
// The rider could not deliver and brought the order back; its stock and
// money stay booked as the order wrote them.
inline constexpr const char* kStatusFailed = "Failed";
inline constexpr const char* kCounterPickup = "Counter Pickup";
inline constexpr const char* kWalkInCustomer = "Walk-In Customer";
inline constexpr const char* kDepotCounter = "Depot Counter";
// Where a sale's M-Pesa payment stands.
inline constexpr const char* kMpesaEntered = "entered";      // the clerk typed the code
inline constexpr const char* kMpesaConfirmed = "confirmed";  // the gateway's prompt confirmed it
inline constexpr const char* kMpesaToFollow = "to_follow";   // paid, code not yet entered
inline constexpr const char* kMpesaSettled = "settled";      // the code entered later
// A till's shift and what moves its drawer.
inline constexpr const char* kShiftOpen = "open";
inline constexpr const char* kShiftClosed = "closed";
inline constexpr const char* kCashIn = "in";
inline constexpr const char* kCashOut = "out";
inline constexpr const char* kLateMpesa = "mpesa_late";  // a closed shift's sale's code, settled later
// Deposits released by empties brought back at a till: shown, never counted as drawer cash.
inline constexpr const char* kDepositReleased = "deposit_released";
// Where deposits are taken in money: a released deposit paid back out of the drawer.
inline constexpr const char* kDepositPaidBack = "deposit_paid_back";
// Cash a rider handed over at the till (a trip's hand-over, a debt paid): drawer cash.
inline constexpr const char* kRiderCash = "rider_cash";
// A rider's trip, and the kinds of entry in a rider's ledger.
inline constexpr const char* kTripOpen = "open";
inline constexpr const char* kTripSettled = "settled";
inline constexpr const char* kLedgerDebt = "debt";
inline constexpr const char* kLedgerPayment = "payment";
inline constexpr const char* kLedgerWriteOff = "write_off";

// Corrections: a void while the sale's shift is open, a return later; how
// the money goes back; why.
inline constexpr const char* kCorrectionVoid = "void";
inline constexpr const char* kCorrectionReturn = "return";
inline constexpr const char* kRefundCash = "cash";            // paid back from the drawer
inline constexpr const char* kRefundMpesa = "mpesa";          // reversed on M-Pesa, with its code
inline constexpr const char* kRefundToFollow = "to_follow";   // owed to the customer, paid later
inline constexpr const char* kRefundNone = "none";            // nothing was paid (credit)
inline constexpr const char* kReasonCodes[] = {"wrong_item", "wrong_qty", "wrong_price",
                                               "customer_returned", "duplicate", "other"};

// Rounds to whole cents, ties to the even cent, from the double product x*100.
double RoundMoney(double amount);
// An amount in whole cents (nearest), for sums that must not drift, and back.
int64_t Cents(double amount);
double FromCents(int64_t cents);

// "KES 1,234.50" / "-KES 1,234.50": the trimmed code ("KES" when empty), a
// blank and "#,##0.00" with fixed separators.
std::string FormatMoney(double amount, std::string_view currency);

// Upper-cases ASCII letters, keeps 0-9 and A-Z (and '-' '_' when allowed),
// then strips leading and trailing '-'.
std::string NormalizeCode(std::string_view text, bool allow_dash_underscore);

// "GW-2025-007": the year and a sequence of at least three digits.
std::string FormatOrderNumber(std::string_view year, int64_t n);
// "SL-2025-007": a sale's reference in the same form.
std::string FormatSaleRef(std::string_view year, int64_t n);

std::string NormalizeCategory(std::string_view text);
std::string NormalizeSaleType(std::string_view text);
std::string NormalizePaymentMethod(std::string_view text);
std::string NormalizeStatus(std::string_view text, int32_t rider_id);

// The empty shells an order leaves the customer owing, by its stored sale
// type label: a "Refill Exchange" owes those not brought back (never below
// 0), a "Credit Empty" owes them all, any other sale owes none. Labels
// compare exactly. Worked in 64 bits and capped at the 32-bit range, so odd
// stored counts cannot overflow.
int32_t EmptiesOwedBy(std::string_view sale_type, int32_t qty, int32_t empties_returned);

}  // namespace tovani
