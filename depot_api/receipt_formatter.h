// TReceiptFormatter: the documents the depot hands to people. Stateless,
// class-level operations only; they never fail (report and export builders
// pass database errors on to the caller).
//
//  - slip pieces and the two slips: slip.cc, slip_graphics.cc
//  - reports: reports.cc
//  - CSV and spreadsheet exports: exports.cc
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "depot/records.h"

namespace tovani {

class TGasWaterDB;

// What a sale slip adds for the register: the depot's licence and, per
// line, the cylinder's brand, serial and seal as captured. Left empty, the
// slip is as it always was.
struct TSlipRegister {
  std::string licence_no;
  std::vector<TCylinderMark> marks;  // by line; a blank mark adds nothing
};

class TReceiptFormatter {
 public:
  TReceiptFormatter() = delete;

  static constexpr int kSlipWidth = 42;

  // & < > " escaped, in that order; the single quote is kept.
  static std::string HtmlEscape(std::string_view s);
  // CR and LF become blanks; a text that a spreadsheet would run as a
  // formula (OpensAsFormula) gets a leading apostrophe; quoted (quotes
  // doubled) when holding , or ".
  static std::string CsvField(std::string_view s);
  // Begins with =, +, - or @.
  static bool OpensAsFormula(std::string_view s);
  // `s` with a leading apostrophe when OpensAsFormula, so that a
  // spreadsheet shows it as text instead of running it.
  static std::string SpreadsheetText(std::string_view s);
  // An <img> of the data: URI logo, or the inline SVG crest.
  static std::string LogoHtml(const TDepotSettings& settings, int size);
  // The round rubber stamp in the brand colour.
  static std::string StampSvg(const TDepotSettings& settings, std::string_view date_text,
                              std::string_view word);
  // A decorative bar pattern with the text under it.
  static std::string BarcodeSvg(std::string_view text);

  static std::string CenterLine(std::string_view s);
  static std::string LabelValueLine(std::string_view label, std::string_view value);
  static void AddWrapped(std::vector<std::string>& lines, std::string_view s, bool centred);

  // The 42-column text slip, lines joined by CR LF, no trailing line break.
  static std::string BuildSlipText(const TDeliveryRecord& d, const TDepotSettings& s,
                                   const TSlipRegister& reg = {});
  // The HTML slip: a one-line fragment, or a whole page when full_page.
  static std::string BuildSlipHtml(const TDeliveryRecord& d, const TDepotSettings& s,
                                   bool full_page, const TSlipRegister& reg = {});
  // The slips of a sale of one or more order rows (`orders`, in line
  // order): every line, the fee once, the total, the tendered amount and
  // change, the M-Pesa code or "M-Pesa code to follow".
  static std::string BuildSaleSlipText(const TSaleRecord& sale, const TSalePaymentRecord& payment,
                                       const std::vector<TDeliveryRecord>& orders, const TDepotSettings& s,
                                       const TSlipRegister& reg = {});
  static std::string BuildSaleSlipHtml(const TSaleRecord& sale, const TSalePaymentRecord& payment,
                                       const std::vector<TDeliveryRecord>& orders, const TDepotSettings& s,
                                       bool full_page, const TSlipRegister& reg = {});

  // Reports. The kind is trimmed and lower-cased; "cylinder_audit",
  // "empties_owed" and "riders" select their reports, anything else sales.
  static std::string NormalizeReportKind(std::string_view kind);
  // The bound when it has the shape yyyy-mm-dd after trimming, else empty.
  static std::string ReportDateParam(std::string_view text);
  static std::string ReportCss(std::string_view brand_color);
  static std::string BuildReportHtml(TGasWaterDB& db, std::string_view kind,
                                     std::string_view from, std::string_view to);
  static std::string BuildReportJson(TGasWaterDB& db, std::string_view kind,
                                     std::string_view from, std::string_view to);

  // Exports.
  static std::string BuildExportCsv(TGasWaterDB& db, std::string_view kind,
                                    std::string_view from, std::string_view to);
  static std::string BuildExportSpreadsheet(TGasWaterDB& db, std::string_view kind,
                                            std::string_view from, std::string_view to);
};

// Values shared by both slip forms.
std::string SlipBrandColor(const TDepotSettings& s);   // trimmed, "#0891b2" when empty
int SlipEmptiesOwed(const TDeliveryRecord& d);          // owed by this order: EmptiesOwedBy of its fields

}  // namespace tovani
