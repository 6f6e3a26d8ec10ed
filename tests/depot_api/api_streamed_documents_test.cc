// Reports and exports as a client downloads them: the bytes of every kind,
// form and date range against a recorded reference, on a depot whose texts
// hold quotes, markup, formula leads, line breaks and non-ASCII letters, with
// enough orders that the documents run to several hundred kilobytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

const std::string kReferencePath =
    std::string(TOVANI_SOURCE_DIR) + "/tests/depot_api/golden/streamed_documents.txt";

class StreamedDocumentsTest : public TApiTest {
 protected:
  // 400 orders over the 40 days up to today, newest last, and ledger lines
  // from the shells not brought back.
  void SeedAwkwardDepot() {
    PostOk("/api/settings", TJson{{"depot_name", "Mama & <Sons> \"Gas\""},
                                  {"branch_name", "Kilimani, Caf\xC3\xA9 \xC3\x91"},
                                  {"phone", "+254 700 000"},
                                  {"tax_pin", "P0<51>"},
                                  {"paybill_no", "=522000"},
                                  {"till_no", "800'280"},
                                  {"receipt_footer", "Asante & karibu \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC"},
                                  {"brand_color", "#0E7490"},
                                  {"currency", "KES"}});
    const int gas = AddCylinder({{"sku", "=K-GAS,13"}, {"brand_name", "K-Gas \"Pro\" <13kg>"}});
    const int water = AddCylinder({{"sku", "WATR-20L"},
                                   {"brand_name", "Maji Safi 20L & Co"},
                                   {"category", "Water 20L"},
                                   {"refill_price", 250.5},
                                   {"outright_price", 1150.25}});
    AddCylinder({{"sku", "OLD-6"}, {"brand_name", "Retired"}, {"active", 0}});
    const int rider = PostOk("/api/rider", TJson{{"full_name", "+Otieno \"Jr\", Mwangi"},
                                                 {"phone", "@0700"},
                                                 {"bike_plate", "KMF <1>"},
                                                 {"route_zone", "Kilimani\nWest"}})
                          .value("id", 0);
    PostOk("/api/rider", TJson{{"full_name", "Idle & Away"}, {"active", 0}});
    const char* customers[] = {"-Jane, \"JJ\" <b>", "Zo\xC3\xAB & \xC3\x86r\xC3\xB8 \xE6\x97\xA5\xE6\x9C\xAC",
                               "=HYPERLINK(\"x\")", "Line\r\nBreak", "Plain Customer"};
    const char* estates[] = {"Kilimani <B4>", "Ngong Rd; Block 7", "  spaced", "Caf\xC3\xA9 &amp;", ""};
    for (int i = 0; i < 400; ++i) {
      now_ = today_ - (399 - i) * 8640 - 60;  // 40 days, ten a day
      TDeliveryRequest sale;
      sale.customer_name = customers[i % 5];
      sale.customer_phone = "07110000" + std::to_string(10 + i % 7);
      sale.estate_address = estates[i % 5];
      sale.cylinder_id = i % 3 ? gas : water;
      sale.sale_type = i % 4 ? "Refill Exchange" : "Outright";
      sale.qty = 1 + i % 3;
      sale.empties_returned = i % 2;
      sale.delivery_fee = 50.25 * (i % 4);
      sale.fee_given = i % 5 != 0;
      sale.payment_method = i % 2 ? "M-Pesa" : "Cash";
      sale.mpesa_ref = i % 2 ? "=SJK" + std::to_string(i) : "";
      sale.rider_id = i % 3 ? rider : 0;
      TDeliveryResult done;
      std::string error;
      ASSERT_TRUE(db_.CreateDelivery(sale, done, error)) << error;
    }
    now_ = today_;
  }

  // Every document the reports screen and the downloads can ask for.
  static std::vector<std::string> Targets() {
    const std::vector<std::string> bounds = {"",
                                             "&from=2025-03-07&to=2025-03-07",
                                             "&from=2025-02-20&to=2025-03-01",
                                             "&from=2025-03-01",
                                             "&to=2025-02-10",
                                             "&from=2025-03-07&to=2025-03-01",
                                             "&from=2025/03/01&to=2025-03-07",
                                             "&from=2025-03-01'%20OR%20'1'='1"};
    std::vector<std::string> out;
    for (const char* kind : {"sales", "cylinder_audit", "empties_owed", "riders", "%20RIDERS%20", "stock"}) {
      for (const std::string& b : bounds) {
        for (const char* route : {"/api/report-preview?type=", "/api/export/csv?type=", "/api/export/excel?type="})
          out.push_back(route + std::string(kind) + b);
        if (std::string(kind) != "sales") break;  // the bounds change only the period line of the others
      }
    }
    out.push_back("/api/report-preview?kind=empties_owed&from=2025-03-01");
    return out;
  }
};

// The reference was recorded from the documents built whole in memory, before
// they were streamed; each line is target, status, length and SHA-256.
TEST_F(StreamedDocumentsTest, DocumentsAreTheRecordedBytes) {
  SeedAwkwardDepot();
  std::map<std::string, std::string> answers;
  for (const std::string& target : Targets()) {
    THttpResult r = Get(target);
    answers[target] = std::to_string(r.status) + " " + std::to_string(r.body.size()) + " " + Sha256Hex(r.body);
  }
  if (std::getenv("TOVANI_RECORD_REFERENCE")) {
    std::ofstream out(kReferencePath, std::ios::binary | std::ios::trunc);
    for (const auto& [target, answer] : answers) out << target << " " << answer << "\n";
    GTEST_SKIP() << "reference recorded";
  }
  std::ifstream in(kReferencePath, std::ios::binary);
  ASSERT_TRUE(in) << kReferencePath;
  std::map<std::string, std::string> want;
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    want[line.substr(0, sp)] = line.substr(sp + 1);
  }
  EXPECT_EQ(want.size(), answers.size());
  for (const auto& [target, answer] : answers) EXPECT_EQ(answer, want[target]) << target;
}

}  // namespace
}  // namespace tovani::testing
