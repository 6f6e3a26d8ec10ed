// KRA's eTIMS as the depot speaks it through the online sales control unit
// (OSCU): the tax types and their rates, the invoice's states, the item
// codes, and the requests and answers of the calls the sender makes.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "depot/records.h"

namespace tovani {

inline constexpr const char* kEtimsPending = "pending";
inline constexpr const char* kEtimsAccepted = "accepted";
inline constexpr const char* kEtimsRefused = "refused";

// The OSCU calls, after the base.
inline constexpr const char* kOscuInitPath = "/selectInitOsdcInfo";
inline constexpr const char* kOscuItemPath = "/saveItem";
inline constexpr const char* kOscuSalePath = "/saveTrnsSalesOsdc";
// KRA's result codes: accepted, and an invoice number it already holds.
inline constexpr const char* kOscuOk = "000";
inline constexpr const char* kOscuDuplicate = "994";

// "A".."E".
bool IsEtimsTaxType(std::string_view type);
// The rate in percent of a tax type: B 16, E 8, the others 0.
double EtimsTaxRate(std::string_view type);
// The tax inside a tax-inclusive amount, to the cent, as KRA counts it.
double EtimsTaxOf(double amount, std::string_view type);

// KRA's refund reason code for one of the depot's correction reasons.
std::string EtimsRefundReason(std::string_view reason_code);

// The body of saveTrnsSalesOsdc: the stored invoice with the device's ids.
std::string OscuSaleBody(const TEtimsInvoiceRecord& invoice, const TEtimsSettings& settings);
// The body of saveItem for one line of a stored invoice.
std::string OscuItemBody(const TJson& line, const TEtimsSettings& settings);
// The body of selectInitOsdcInfo.
std::string OscuInitBody(const TEtimsSettings& settings);

// What came back from an OSCU call.
struct TOscuAnswer {
  bool answered = false;   // a JSON answer with a result code came back
  std::string code;        // resultCd
  std::string message;     // resultMsg, or why nothing usable came back
  TJson data;              // "data", when there is one
};
TOscuAnswer ReadOscuAnswer(bool reached, int status, const std::string& body);
// Fills the receipt members of `invoice` from an accepted sale's answer,
// and the QR's text: KRA's page that checks the receipt.
void TakeOscuReceipt(const TJson& data, const TEtimsSettings& settings, TEtimsInvoiceRecord& invoice);

}  // namespace tovani
