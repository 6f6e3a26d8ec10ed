// The correction slip (80 mm HTML and 42-column text), and the mark a
// reprinted sale or order slip carries once corrected: "VOID" or
// "RETURNED" with the reason.
#pragma once

#include <string>
#include <vector>

#include "depot/records.h"
#include "depot/requests.h"

namespace tovani {

// The reason code as people read it ("wrong_qty": "Wrong quantity").
std::string ReasonLabel(const std::string& reason_code);

// The slip of one correction: what it reversed line by line, the money
// and how it went back, the reason, who made and who approved it.
std::string CorrectionSlipText(const TCorrectionResult& c, const TDepotSettings& s);
std::string CorrectionSlipHtml(const TCorrectionResult& c, const TDepotSettings& s, bool full_page);

// A slip reprinted after corrections: the slip as it always was, with the
// corrections of its lines marked at the top. Unchanged without any.
std::string MarkCorrectedText(const std::string& slip, const std::vector<TCorrectionRecord>& corrections,
                              const TDepotSettings& s);
std::string MarkCorrectedHtml(const std::string& slip, const std::vector<TCorrectionRecord>& corrections,
                              const TDepotSettings& s);

}  // namespace tovani
