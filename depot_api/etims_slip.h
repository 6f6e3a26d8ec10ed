// The tax invoice's part of a sale's slips: the depot's and the buyer's
// PINs, the tax per type, KRA's numbers and the QR code KRA's receipt
// check reads; "eTIMS pending" until KRA has accepted the invoice. A sale
// without an invoice keeps its slips exactly as they were.
#pragma once

#include <string>
#include <vector>

#include "depot/records.h"

namespace tovani {

// The QR code of `text`, row by row, true for a dark module, without the
// quiet zone; empty when the text cannot be encoded.
std::vector<std::vector<bool>> QrModules(const std::string& text);

// The 42-column text slip with the invoice's part added at the end; the
// QR code is drawn with half blocks, two module rows a line.
std::string AddEtimsText(const std::string& slip, const TEtimsInvoiceRecord& invoice, const TEtimsSettings& etims,
                         const TDepotSettings& s);
// The HTML slip with the invoice's part (and the QR code as SVG) at the end
// of the slip.
std::string AddEtimsHtml(const std::string& slip, const TEtimsInvoiceRecord& invoice, const TEtimsSettings& etims,
                         const TDepotSettings& s);

}  // namespace tovani
