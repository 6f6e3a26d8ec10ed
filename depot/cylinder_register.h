// The cylinder register: the depot's licence and authorised brands, each
// item's brand, and for every refill line the cylinder's brand, serial and
// seal. The register itself is the newest mark of each serial seen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "depot/records.h"

namespace tovani {

class TGasWaterDB;

// The owner's choices for reminders and the register; defaults for a depot
// that never saved them (reminders off, SMS, two days ahead).
void GetRefillCareSettings(TGasWaterDB& db, TRefillCareSettings& out);
// Writes the whole row (the caller overlays what it changes on what it read).
void WriteRefillCareSettings(TGasWaterDB& db, const TRefillCareSettings& in);

// Saves the licence number, the authorised brands (comma-separated) and
// whether refills need their serial and seal. Refuses a licence or a brand
// list that is too long.
bool SaveRegisterSettings(TGasWaterDB& db, std::string_view licence_no, std::string_view authorised_brands,
                          bool require_marks, std::string& error);

// The brands of a comma-separated list, trimmed, blanks dropped.
std::vector<std::string> BrandList(std::string_view text);

// The item's brand, "" when it has none.
std::string ItemBrand(TGasWaterDB& db, int32_t cylinder_id);
// Sets or clears (blank) an item's brand; inside the caller's transaction.
void WriteItemBrand(TGasWaterDB& db, int32_t cylinder_id, const std::string& brand);
std::vector<TItemBrand> ItemBrands(TGasWaterDB& db);

// What one sale line is recorded with. `sale_type` is the line's type once
// normalised. Refuses, for the caller to prefix with the line:
//   "<brand> is not among the brands this depot is licensed for (<list>)."
//   "Scan or type the cylinder's serial or QR code."   (required, missing)
//   "Enter the seal number."                             (required, missing)
// and a serial or seal that is too long. `mark.brand` is left empty when
// the line records nothing.
bool CheckLineMark(TGasWaterDB& db, const TRefillCareSettings& settings, int32_t cylinder_id,
                   std::string_view sale_type, std::string_view serial, std::string_view seal_no,
                   TCylinderMark& mark, std::string& error);
// Whether CheckLineMark found anything to record.
bool HasMark(const TCylinderMark& mark);
// Writes a line's mark after its order row, inside the caller's
// transaction: the brand it was before (the same serial's last mark, else
// the customer's) when that differs, and the serial's re-test date.
void WriteMark(TGasWaterDB& db, TCylinderMark& mark);
// The marks of the orders first..last, one per order in id order (blank
// where an order has none).
std::vector<TCylinderMark> MarksOfOrders(TGasWaterDB& db, int32_t first_order_id, int32_t last_order_id);

// One cylinder of the register: its newest mark and how often it came.
struct TRegisterEntry {
  TCylinderMark last;
  int32_t refills = 0;
};
// Every serial seen, newest refill first; `query` (blank: all) matches a
// part of the serial, brand, customer name or phone.
std::vector<TRegisterEntry> CylinderRegister(TGasWaterDB& db, std::string_view query);
// The cylinders whose re-test date falls on or before `until` (yyyy-mm-dd),
// soonest first.
std::vector<TRegisterEntry> RetestDue(TGasWaterDB& db, const std::string& until);
// Enters a cylinder's next re-test date (yyyy-mm-dd) from its stamp.
// Refuses "No cylinder with serial <s> is in the register." and a date
// that is not a real yyyy-mm-dd.
bool SetRetestDue(TGasWaterDB& db, std::string_view serial, std::string_view date, std::string& error);

}  // namespace tovani
