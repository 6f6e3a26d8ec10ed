// A trip's figures as the document the trip routes answer and that a
// settled trip keeps as its hand-over.
#pragma once

#include <string>

#include "base/json.h"
#include "depot/requests.h"

namespace tovani {

// The members, in this order: "ok", "trip_id", "status", "rider_id",
// "rider_name", "opened_by", "opened_at", "float", "load" (cylinder_id,
// cylinder_name, qty), "drops" (the orders: id, order_no, customer_name,
// customer_phone, estate_address, cylinder_id, cylinder_name, qty,
// total_amount, payment_method, mpesa_ref, status), "drops_left",
// "delivered_count", "failed_count", "cash_collected", "mpesa_collected",
// "other_collected", "mpesa_without_code", "expected_cash",
// "expected_mpesa", "hand_over" (what the rider hands over: the expected
// cash), "items" (per item: cylinder_id, cylinder_name, loaded, delivered,
// returned_full, missing, empties_expected, returned_empty), "missing"
// (cylinder_id, qty: the items short), "returned", "carried" (order
// numbers still out), "counted_cash", "counted_mpesa", "cash_difference",
// "mpesa_difference" (null until counted), "debt_added", "received_by",
// "workstation", "settled_at".
TJson TripReportJson(const TTripFigures& f);

// The same as text, as the hand-over stores it and every later read answers it.
std::string TripReportText(const TTripFigures& f);

}  // namespace tovani
