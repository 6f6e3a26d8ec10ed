/*
 * Keeps the depot's register settings and each item's brand, checks every sale line's cylinder
 * brand, serial and seal, and records and searches the resulting marks. Settings start from
 * built-in values, which the single stored row (id 1) then overrides, and they are always written
 * back as a whole row. A sale line goes through CheckLineMark; HasMark then decides whether
 * WriteMark inserts it, and WriteMark fills in the earlier brand and the re-test date from earlier
 * marks. Every register query starts from the newest mark of each non-blank serial, counted with
 * that serial's marks.
 */
#include "depot/cylinder_register.h"

#include "base/clock.h"
#include "base/text.h"
#include "depot/calendar_days.h"
#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/row_insert.h"
#include "depot/tables.h"
#include "depot/vocabulary.h"

namespace tovani {
namespace {

// Also used when a stored row has a blank template, not only when no row exists.
constexpr const char* kDefaultTemplate =
    "Hello {name}, your {item} should be running low. Call {phone} and we will refill it. Reply STOP to opt out.";

// Ignores surrounding spaces and ASCII case, so " Acme" matches "ACME".
bool SameBrand(std::string_view a, std::string_view b) { return AsciiLower(Trim(a)) == AsciiLower(Trim(b)); }

std::string JoinBrands(const std::vector<std::string>& brands) {
  std::string out;
  // Separators go only between brands: {"A","B"} gives "A, B", and an empty list gives "".
  for (const std::string& b : brands) out += (out.empty() ? "" : ", ") + b;
  return out;
}

// A LIKE pattern matching `text` anywhere, its wildcards taken literally
// (ESCAPE '\').
std::string ContainsPattern(std::string_view text) {
  // Each wildcard or backslash gets a backslash in front, so "50%_a" becomes "%50\%\_a%".
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// The newest mark of every serial, with how many marks it has.
constexpr const char* kRegisterHead =
    "SELECT m.*, (SELECT COUNT(*) FROM cylinder_marks c WHERE c.serial = m.serial) AS refills "
    "FROM cylinder_marks m WHERE m.serial <> '' AND m.id = (SELECT MAX(x.id) FROM cylinder_marks x "
    "WHERE x.serial = m.serial)";

// The refills column is the per-serial count that kRegisterHead adds to each newest mark.
std::vector<TRegisterEntry> ReadEntries(TStatement& st) {
  std::vector<TRegisterEntry> out;
  while (st.Step()) {
    TRegisterEntry& e = out.emplace_back();
    ReadRecord(st, e.last);
    e.refills = st.Int("refills");
  }
  return out;
}

}  // namespace

void GetRefillCareSettings(TGasWaterDB& db, TRefillCareSettings& out) {
  // The reset comes first, so any field the stored row lacks keeps the value set here.
  out = TRefillCareSettings{};
  out.reminder_channel = "sms";
  out.reminder_template = kDefaultTemplate;
  out.reminder_days_ahead = 2;
  TStatement st = db.Prepare("SELECT * FROM refill_care_settings WHERE id = 1;");
  if (st.Step()) ReadRecord(st, out);
  // A stored template that is only spaces falls back to the default.
  if (Trim(out.reminder_template).empty()) out.reminder_template = kDefaultTemplate;
}

void WriteRefillCareSettings(TGasWaterDB& db, const TRefillCareSettings& in) {
  TStatement st = db.Prepare(
      "INSERT INTO refill_care_settings (id, reminders_enabled, reminder_channel, reminder_template, "
      "reminder_days_ahead, reminders_run_on, licence_no, authorised_brands, require_marks) VALUES (1, :en, :ch, "
      ":tpl, :days, :run, :lic, :brands, :req) ON CONFLICT (id) DO UPDATE SET reminders_enabled = excluded.reminders_enabled, "
      "reminder_channel = excluded.reminder_channel, reminder_template = excluded.reminder_template, "
      "reminder_days_ahead = excluded.reminder_days_ahead, reminders_run_on = excluded.reminders_run_on, "
      "licence_no = excluded.licence_no, authorised_brands = excluded.authorised_brands, "
      "require_marks = excluded.require_marks;");
  // The two flags are stored as exactly 0 or 1, whatever non-zero value the caller passed.
  st.Bind(":en", int32_t{in.reminders_enabled != 0 ? 1 : 0})
      .Bind(":ch", in.reminder_channel)
      .Bind(":tpl", in.reminder_template)
      .Bind(":days", in.reminder_days_ahead)
      .Bind(":run", in.reminders_run_on)
      .Bind(":lic", in.licence_no)
      .Bind(":brands", in.authorised_brands)
      .Bind(":req", int32_t{in.require_marks != 0 ? 1 : 0})
      .Exec();
}

bool SaveRegisterSettings(TGasWaterDB& db, std::string_view licence_no, std::string_view authorised_brands,
                          bool require_marks, std::string& error) {
  error.clear();
  std::string licence, brands;
  // CleanField sets the error on failure, and nothing is read or written then.
  if (!CleanField(licence_no, kMaxCodeChars, "Licence number", licence, error) ||
      !CleanField(authorised_brands, kMaxNotesChars, "Authorised brands", brands, error))
    return false;
  // Reading, overlaying and writing happen in one write scope, so the reminder fields are kept
  // exactly as stored.
  TWriteScope tx(db);
  TRefillCareSettings s;
  GetRefillCareSettings(db, s);
  s.licence_no = licence;
  // The list is rebuilt in a normal form: "Acme, ,Bgas" is saved as "Acme, Bgas".
  s.authorised_brands = JoinBrands(BrandList(brands));
  s.require_marks = require_marks ? 1 : 0;
  WriteRefillCareSettings(db, s);
  tx.Commit();
  return true;
}

std::vector<std::string> BrandList(std::string_view text) {
  std::vector<std::string> out;
  size_t at = 0;
  // The `<=` is what handles the text after the last comma. For "a,b", "a" comes from 0..1, then
  // at=2 finds no comma and takes "b", and at=4 ends the loop. Empty text runs once and yields
  // nothing.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    std::string brand = Trim(text.substr(at, comma - at));
    if (!brand.empty()) out.push_back(brand);
    at = comma + 1;
  }
  return out;
}

std::string ItemBrand(TGasWaterDB& db, int32_t cylinder_id) {
  TStatement st = db.Prepare("SELECT brand FROM item_brands WHERE cylinder_id = :id;");
  st.Bind(":id", cylinder_id);
  // With no row, the result is "", which reads the same as an item with no brand.
  return st.Step() ? st.Text(0) : std::string();
}

void WriteItemBrand(TGasWaterDB& db, int32_t cylinder_id, const std::string& brand) {
  TStatement st = db.Prepare(
      "INSERT INTO item_brands (cylinder_id, brand) VALUES (:id, :brand) "
      "ON CONFLICT (cylinder_id) DO UPDATE SET brand = excluded.brand;");
  st.Bind(":id", cylinder_id).Bind(":brand", brand).Exec();
}

std::vector<TItemBrand> ItemBrands(TGasWaterDB& db) {
  std::vector<TItemBrand> out;
  // Cleared items, whose brand is blank, are left out.
  TStatement st = db.Prepare("SELECT * FROM item_brands WHERE brand <> '' ORDER BY cylinder_id;");
  while (st.Step()) ReadRecord(st, out.emplace_back());
  return out;
}

bool CheckLineMark(TGasWaterDB& db, const TRefillCareSettings& settings, int32_t cylinder_id,
                   std::string_view sale_type, std::string_view serial, std::string_view seal_no,
                   TCylinderMark& mark, std::string& error) {
  mark = TCylinderMark{};
  std::string serial_clean, seal_clean;
  if (!CleanField(serial, kMaxNameChars, "Cylinder serial", serial_clean, error) ||
      !CleanField(seal_no, kMaxCodeChars, "Seal number", seal_clean, error))
    return false;
  const std::string brand = ItemBrand(db, cylinder_id);
  const std::vector<std::string> authorised = BrandList(settings.authorised_brands);
  // The licence check only applies when the item has a brand and the depot has listed brands; if
  // either is blank, any line passes.
  if (!brand.empty() && !authorised.empty()) {
    bool found = false;
    for (const std::string& a : authorised) found = found || SameBrand(a, brand);
    if (!found) {
      error = brand + " is not among the brands this depot is licensed for (" + JoinBrands(authorised) + ").";
      return false;
    }
  }
  const bool refill = sale_type == kSaleRefillExchange;
  // Serial and seal are demanded only on refill-exchange lines of branded items, and only when
  // require_marks is set.
  if (refill && !brand.empty() && settings.require_marks != 0) {
    if (serial_clean.empty()) {
      error = "Scan or type the cylinder's serial or QR code.";
      return false;
    }
    if (seal_clean.empty()) {
      error = "Enter the seal number.";
      return false;
    }
  }
  // If none of these holds, cylinder_id keeps its default and HasMark reports nothing to record.
  if ((refill && !brand.empty()) || !serial_clean.empty() || !seal_clean.empty()) {
    mark.cylinder_id = cylinder_id;
    mark.brand = brand;
    // Serials and seals are stored upper-cased, which is what makes the exact-match lookups in
    // WriteMark and SetRetestDue find them.
    mark.serial = AsciiUpper(serial_clean);
    mark.seal_no = AsciiUpper(seal_clean);
  }
  return true;
}

// A mark counts only with a positive cylinder_id, whatever its other fields hold.
bool HasMark(const TCylinderMark& mark) { return mark.cylinder_id > 0; }

void WriteMark(TGasWaterDB& db, TCylinderMark& mark) {
  std::string before;
  // The serial's newest mark gives both the earlier brand and the re-test date, and that date
  // carries over to the new mark.
  if (!mark.serial.empty()) {
    TStatement st = db.Prepare(
        "SELECT brand, retest_due FROM cylinder_marks WHERE serial = :serial ORDER BY id DESC LIMIT 1;");
    st.Bind(":serial", mark.serial);
    if (st.Step()) {
      before = st.Text(0);
      mark.retest_due = st.Text(1);
    }
  }
  // The customer's newest branded mark is asked only when the serial gave no brand, including when
  // the serial's last mark had a blank brand.
  if (before.empty() && !Trim(mark.customer_phone).empty()) {
    TStatement st = db.Prepare(
        "SELECT brand FROM cylinder_marks WHERE customer_phone = :phone AND brand <> '' ORDER BY id DESC LIMIT 1;");
    st.Bind(":phone", mark.customer_phone);
    if (st.Step()) before = st.Text(0);
  }
  // swapped_from is set only when both brands are known and differ by more than case or spaces.
  if (!before.empty() && !mark.brand.empty() && !SameBrand(before, mark.brand)) mark.swapped_from = before;
  mark.id = InsertOwnRecord(db, mark);
}

std::vector<TCylinderMark> MarksOfOrders(TGasWaterDB& db, int32_t first_order_id, int32_t last_order_id) {
  std::vector<TCylinderMark> out;
  if (last_order_id < first_order_id) return out;
  // There is one slot per order id: first=10 and last=12 give 3 slots, and order 11 lands in slot
  // 1. Orders with no mark keep a default mark.
  out.resize(static_cast<size_t>(last_order_id - first_order_id) + 1);
  TStatement st = db.Prepare("SELECT * FROM cylinder_marks WHERE order_id BETWEEN :first AND :last;");
  st.Bind(":first", first_order_id).Bind(":last", last_order_id);
  while (st.Step()) {
    TCylinderMark m;
    ReadRecord(st, m);
    // If an order has several marks, the row stepped last takes the slot.
    out[static_cast<size_t>(m.order_id - first_order_id)] = std::move(m);
  }
  return out;
}

std::vector<TRegisterEntry> CylinderRegister(TGasWaterDB& db, std::string_view query) {
  const std::string q = Trim(query);
  if (q.empty()) {
    TStatement st = db.Prepare(std::string(kRegisterHead) + " ORDER BY m.id DESC;");
    return ReadEntries(st);
  }
  // The filter joins the head's WHERE with AND, so it narrows the newest marks only, not older
  // marks of the same serial.
  TStatement st = db.Prepare(std::string(kRegisterHead) +
                             " AND (m.serial LIKE :q ESCAPE '\\' OR m.brand LIKE :q ESCAPE '\\' OR "
                             "m.customer_name LIKE :q ESCAPE '\\' OR m.customer_phone LIKE :q ESCAPE '\\') "
                             "ORDER BY m.id DESC;");
  // One bound pattern serves all four uses of :q.
  st.Bind(":q", ContainsPattern(q));
  return ReadEntries(st);
}

std::vector<TRegisterEntry> RetestDue(TGasWaterDB& db, const std::string& until) {
  TStatement st = db.Prepare(std::string(kRegisterHead) +
                             " AND m.retest_due <> '' AND m.retest_due <= :until ORDER BY m.retest_due, m.serial;");
  st.Bind(":until", until);
  return ReadEntries(st);
}

bool SetRetestDue(TGasWaterDB& db, std::string_view serial, std::string_view date, std::string& error) {
  error.clear();
  // The serial is upper-cased to match how CheckLineMark stored it.
  const std::string s = AsciiUpper(CleanText(serial));
  const std::string d = Trim(date);
  int64_t day = 0;
  if (s.empty()) {
    error = "Enter the cylinder's serial.";
    return false;
  }
  if (d.size() != 10 || !DayNumber(d, day)) {
    error = "Enter the re-test date as yyyy-mm-dd.";
    return false;
  }
  TWriteScope tx(db);
  // Every mark of the serial gets the date, not only the newest, so the register and RetestDue
  // both see it.
  TStatement st = db.Prepare("UPDATE cylinder_marks SET retest_due = :d WHERE serial = :s;");
  st.Bind(":d", d).Bind(":s", s).Exec();
  TStatement seen = db.Prepare("SELECT changes();");
  // changes() counts the rows the UPDATE touched. Zero means no mark has this serial, and the
  // function returns without Commit.
  if (!seen.Step() || seen.Int64(0) == 0) {
    error = "No cylinder with serial " + s + " is in the register.";
    return false;
  }
  tx.Commit();
  return true;
}

}  // namespace tovani
