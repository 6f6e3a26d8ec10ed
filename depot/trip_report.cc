/*
 * Turns one trip's figures into a JSON object whose members keep a fixed order. TripReportJson
 * copies the trip record, the load, every order as a drop and the item and returned lines, and
 * adds up little itself. It derives two lists: "carried" holds the order numbers that are neither
 * delivered nor failed, and "missing" holds the items found short, but only once the hand-over has
 * counted. TripReportText writes the same object as spaced text, and that text is what a settled
 * trip stores.
 */
#include "depot/trip_report.h"

#include "depot/vocabulary.h"

namespace tovani {

namespace {

// One drop as an object with the order's own fields. Voids are not applied here; the counts and
// money in the report come from the figures instead.
TJson OrderJson(const TDeliveryRecord& d) {
  TJson o = TJson::object();
  o["id"] = d.id;
  o["order_no"] = d.order_no;
  o["customer_name"] = d.customer_name;
  o["customer_phone"] = d.customer_phone;
  o["estate_address"] = d.estate_address;
  o["cylinder_id"] = d.cylinder_id;
  o["cylinder_name"] = d.cylinder_name;
  o["qty"] = d.qty;
  o["total_amount"] = d.total_amount;
  o["payment_method"] = d.payment_method;
  o["mpesa_ref"] = d.mpesa_ref;
  o["status"] = d.status;
  return o;
}

// Counted figures are null until the hand-over has them.
TJson Counted(const TTripFigures& f, double value) { return f.counted_given ? TJson(value) : TJson(); }

}  // namespace

TJson TripReportJson(const TTripFigures& f) {
  const TTripRecord& t = f.trip;
  TJson doc = TJson::object();
  doc["ok"] = true;
  doc["trip_id"] = t.id;
  doc["status"] = t.status;
  doc["rider_id"] = t.rider_id;
  doc["rider_name"] = t.rider_name;
  doc["opened_by"] = t.opened_by;
  doc["opened_at"] = t.opened_at;
  doc["float"] = t.float_amount;
  TJson load = TJson::array();
  for (const TTripLoadRecord& line : f.load)
    load.push_back({{"cylinder_id", line.cylinder_id}, {"cylinder_name", line.cylinder_name}, {"qty", line.qty}});
  doc["load"] = std::move(load);
  TJson drops = TJson::array(), carried = TJson::array();
  for (const TDeliveryRecord& d : f.orders) {
    drops.push_back(OrderJson(d));
    // An order counts as carried exactly when ComputeTrip counts it in out_count, so "carried" and
    // "drops_left" agree.
    if (d.status != kStatusDelivered && d.status != kStatusFailed) carried.push_back(d.order_no);
  }
  doc["drops"] = std::move(drops);
  doc["drops_left"] = f.out_count;
  doc["delivered_count"] = f.delivered_count;
  doc["failed_count"] = f.failed_count;
  doc["cash_collected"] = f.cash_collected;
  doc["mpesa_collected"] = f.mpesa_collected;
  doc["other_collected"] = f.other_collected;
  doc["mpesa_without_code"] = f.mpesa_without_code;
  doc["expected_cash"] = f.expected_cash;
  doc["expected_mpesa"] = f.expected_mpesa;
  // The rider hands over the float plus the cash he collected net of voids. For example, a float
  // of 500.00 and cash of 1200.50 give 1700.50.
  doc["hand_over"] = f.expected_cash;
  TJson items = TJson::array(), missing = TJson::array();
  for (const TTripItemLine& line : f.items) {
    items.push_back({{"cylinder_id", line.cylinder_id},
                     {"cylinder_name", line.cylinder_name},
                     {"loaded", line.loaded},
                     {"delivered", line.delivered},
                     {"returned_full", line.returned_full},
                     {"missing", line.missing},
                     {"empties_expected", line.empties_expected},
                     {"returned_empty", line.returned_empty}});
    // Before counting, every missing value is 0. Afterwards a negative value means more came back
    // than went out, so only positive values are listed. For example, 10 loaded, 6 delivered and 3
    // back full gives 1 missing.
    if (f.counted_given && line.missing > 0)
      missing.push_back({{"cylinder_id", line.cylinder_id}, {"qty", line.missing}});
  }
  doc["items"] = std::move(items);
  doc["missing"] = std::move(missing);
  TJson returned = TJson::array();
  for (const TTripReturnLine& line : f.returned)
    returned.push_back({{"cylinder_id", line.cylinder_id}, {"full", line.full}, {"empty", line.empty}});
  doc["returned"] = std::move(returned);
  doc["carried"] = std::move(carried);
  // These four members are null rather than 0, so a report taken before counting cannot be read as
  // a count of zero.
  doc["counted_cash"] = Counted(f, f.counted_cash);
  doc["counted_mpesa"] = Counted(f, f.counted_mpesa);
  doc["cash_difference"] = Counted(f, f.cash_difference);
  doc["mpesa_difference"] = Counted(f, f.mpesa_difference);
  doc["debt_added"] = f.debt_added;
  doc["received_by"] = t.received_by;
  doc["workstation"] = t.workstation;
  doc["settled_at"] = t.settled_at;
  return doc;
}

std::string TripReportText(const TTripFigures& f) { return WriteJsonSpaced(TripReportJson(f)); }

}  // namespace tovani
