// The trip and rider-ledger routes over real HTTP: a rider sent out with a
// load, his drops, the preview and the hand-over with a shortage read back
// byte for byte, the debt paid; the day's trips per rider; the refusals
// with their status; a write-off
// only with the settings right, and the hand-over refused at a till
// without a shift when shifts are on.
#include <gtest/gtest.h>

#include <tuple>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

class ApiTripTest : public TApiTest {
 protected:
  // Each drop in these tests is one refill at this refill_price of 1900, so every cash or M-Pesa
  // total below is a multiple of 1900 plus the 500 float.
  void SetUp() override {
    TApiTest::SetUp();
    gas_ = AddCylinder({{"sku", "KGAS-13"}, {"refill_price", 1900}});
    rider_ = AddRider("Juma Otieno");
  }

  // A rider's order of one refill, no fee; marked delivered when asked.
  // `token`: the session, once Staff Access is on.
  int Drop(const char* method, const char* code, bool delivered, const std::string& token = "") {
    // A fee of 0 keeps each order's amount at the refill price alone, which the hand-over figures
    // depend on.
    TJson order = {{"rider_id", rider_}, {"cylinder_id", gas_}, {"payment_method", method}, {"mpesa_ref", code},
                   {"delivery_fee", 0}};
    TJson status = {{"status", "Delivered"}};
    // The chained assignment puts the same session on both bodies, since the status change is a
    // second request that must be signed too.
    if (!token.empty()) order["_tvnToken"] = status["_tvnToken"] = token;
    const int id = PostOk("/api/delivery", order)["id"];
    // The status body learns the order's id only after the order is created, so the two posts must
    // run in this order.
    status["delivery_id"] = id;
    if (delivered) PostOk("/api/delivery-status", status);
    return id;
  }

  TJson OpenBody() const {
    // Three of gas_ go out with a float of 500, so the rider is expected to hand over 500 plus
    // whatever cash he collects.
    return {{"rider_id", rider_}, {"load", {{{"cylinder_id", gas_}, {"qty", 3}}}}, {"float", 500}};
  }

  // One full and two empties come back, which with one drop per delivered order accounts for all
  // three shells in the first test; counted_mpesa is always 1900, and the default till matters
  // once shifts are on.
  TJson CloseBody(int trip_id, double cash, const std::string& till = "Till 1") const {
    return {{"trip_id", trip_id},
            {"returned", {{{"cylinder_id", gas_}, {"full", 1}, {"empty", 2}}}},
            {"counted_cash", cash},
            {"counted_mpesa", 1900},
            {"workstation", till}};
  }

  int gas_ = 0, rider_ = 0;
};

TEST_F(ApiTripTest, SendOutDeliverPreviewHandOverShortAndPayTheDebt) {
  const TJson opened = PostOk("/api/trip/open", OpenBody());
  EXPECT_EQ(opened["status"], "open");
  // The request sends only cylinder_id and qty, so cylinder_name here comes from the stored
  // cylinder; the expected text also relies on gas_ having id 1.
  EXPECT_EQ(opened["load"].dump(), TJson::parse(R"([{"cylinder_id":1,"cylinder_name":"K-Gas 13kg","qty":3}])").dump());
  const int trip_id = opened["trip_id"];
  Drop("Cash", "", true);
  Drop("M-Pesa", "QK12AB34CD", true);

  // After both drops: cash 1900 plus float 500 gives hand_over 2400, and M-Pesa 1900 is kept apart
  // from the cash.
  const TJson mine = Parse(Get("/api/trip?rider_id=" + std::to_string(rider_)));
  EXPECT_EQ(mine["drops"].size(), 2u);
  EXPECT_EQ(mine["drops_left"], 0);
  EXPECT_EQ(mine["cash_collected"].get<double>(), 1900);
  EXPECT_EQ(mine["mpesa_collected"].get<double>(), 1900);
  EXPECT_EQ(mine["hand_over"].get<double>(), 2400);
  EXPECT_TRUE(mine["counted_cash"].is_null());

  // The preview shows the differences and saves nothing.
  TJson preview_body = CloseBody(trip_id, 2300);
  preview_body["preview"] = true;
  const TJson preview = PostOk("/api/trip/close", preview_body);
  EXPECT_EQ(preview["preview"], true);
  EXPECT_EQ(preview["cash_difference"].get<double>(), -100);
  // Reading the trip again still finds it open, which is what shows the preview saved nothing.
  EXPECT_EQ(Parse(Get("/api/trip?rider_id=" + std::to_string(rider_)))["status"], "open");

  // The same body without the preview flag really closes the trip; 2300 counted against 2400
  // expected leaves 100 short.
  THttpResult closed = Post("/api/trip/close", CloseBody(trip_id, 2300));
  ASSERT_EQ(closed.status, 200) << closed.body;
  const TJson handover = Parse(closed);
  for (const char* member : {"ok", "expected_cash", "expected_mpesa", "counted_cash", "counted_mpesa",
                             "cash_difference", "mpesa_difference", "missing"})
    EXPECT_TRUE(handover.contains(member)) << member;
  EXPECT_EQ(handover["expected_cash"].get<double>(), 2400);
  EXPECT_EQ(handover["counted_cash"].get<double>(), 2300);
  EXPECT_EQ(handover["cash_difference"].get<double>(), -100);
  EXPECT_EQ(handover["mpesa_difference"].get<double>(), 0);
  // All three shells are accounted for (two delivered, one full back), so nothing is missing; the
  // 100 short cash becomes debt, while M-Pesa matches exactly.
  EXPECT_EQ(handover["missing"].dump(), "[]");
  EXPECT_EQ(handover["debt_added"].get<double>(), 100);

  THttpResult again = Get("/api/trip?trip_id=" + std::to_string(trip_id));
  EXPECT_EQ(again.status, 200);
  // The closed trip, read back by its id, must give exactly the bytes of the hand-over answer.
  EXPECT_EQ(again.body, closed.body);
  THttpResult none = Get("/api/trip?rider_id=" + std::to_string(rider_));
  // Asking by rider finds only an open trip, so once the trip is closed the answer is 404 with the
  // rider's name.
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(Parse(none)["error"], "Juma Otieno has no open trip.");

  const std::string ledger = "/api/rider-ledger?rider_id=" + std::to_string(rider_);
  TJson owed = Parse(Get(ledger));
  EXPECT_EQ(owed["balance"].get<double>(), 100);
  ASSERT_EQ(owed["entries"].size(), 1u);
  EXPECT_EQ(owed["entries"][0]["kind"], "debt");
  EXPECT_EQ(owed["entries"][0]["trip_id"], trip_id);
  // Paying the whole 100 brings the balance to 0 and adds a second entry after the debt.
  const TJson paid = PostOk("/api/rider-ledger", TJson{{"rider_id", rider_}, {"kind", "payment"}, {"amount", 100}});
  EXPECT_EQ(paid["balance"].get<double>(), 0);
  EXPECT_EQ(paid["entry"]["kind"], "payment");
  EXPECT_EQ(Parse(Get(ledger))["entries"].size(), 2u);
}

TEST_F(ApiTripTest, TheDayListsItsTripsAndAddsThemUpPerRider) {
  const int first = PostOk("/api/trip/open", OpenBody())["trip_id"];
  Drop("Cash", "", true);
  THttpResult closed = Post("/api/trip/close", CloseBody(first, 2300));
  ASSERT_EQ(closed.status, 200) << closed.body;
  // This second trip for the same rider stays open, so the day shows one closed trip and one open
  // trip.
  PostOk("/api/trip/open", OpenBody());  // out again, not yet back
  // The clock moves a day ahead, so Ali Hassan's trip falls on the next day and is left out of
  // 2025-03-07.
  now_ += 24 * 3600;
  const int other = AddRider("Ali Hassan");
  PostOk("/api/trip/open", TJson{{"rider_id", other}, {"load", {{{"cylinder_id", gas_}, {"qty", 1}}}}});

  const TJson day = Parse(Get("/api/trip/day?date=2025-03-07"));
  ASSERT_EQ(day["trips"].size(), 2u) << day.dump();
  EXPECT_EQ(day["trips"][0].dump(), Parse(closed).dump());
  // Trips come in the order they were opened. Below, expected_cash 2900 is the closed trip's 500
  // float plus 1900 cash, plus the open trip's 500; mpesa_difference 1900 is CloseBody's fixed
  // count against no M-Pesa drops.
  EXPECT_EQ(day["trips"][1]["status"], "open");
  // Out 3 + 3, one delivered, one back, one missing; the open trip's float
  // is expected, and nothing of it counted yet.
  EXPECT_EQ(day["riders"].dump(),
            TJson::parse(R"([{"rider_id":)" + std::to_string(rider_) + R"(,"rider_name":"Juma Otieno","trips":2,
              "out":6,"delivered":1,"back":1,"missing":1,"expected_cash":2900.0,"counted_cash":2300.0,
              "cash_difference":-100.0,"expected_mpesa":0.0,"counted_mpesa":1900.0,"mpesa_difference":1900.0}])")
                .dump());
  EXPECT_EQ(Parse(Get("/api/trip/day"))["riders"][0]["rider_name"], "Ali Hassan");  // today
  // A date with trailing text is refused, not read up to the junk.
  THttpResult bad = Get("/api/trip/day?date=2025-02-30x");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Parse(bad)["error"], "Give the date as yyyy-mm-dd.");
}

TEST_F(ApiTripTest, RefusalsAnswerWithTheirStatusAndReason) {
  // The open trip is what makes the re-sent OpenBody case refuse with this trip's number and
  // opening time.
  const int trip_id = PostOk("/api/trip/open", OpenBody())["trip_id"];
  const std::string r = std::to_string(rider_), t = std::to_string(trip_id);
  struct TCase {
    const char* method;
    std::string target;
    std::string body;
    int status;
    std::string error;
  };
  const TCase cases[] = {
      {"POST", "/api/trip/open", "{}", 400, "Selected delivery rider not found."},
      {"POST", "/api/trip/open", R"({"rider_id":)" + r + R"(,"load":[5]})", 400,
       "Load line 1: Please check the entered details and try again."},
      {"POST", "/api/trip/open", R"({"rider_id":)" + r + R"(,"load":[{"cylinder_id":1,"qty":99999999999}]})", 400,
       "Load line 1: The number given for qty is out of range."},
      {"POST", "/api/trip/open", OpenBody().dump(), 400,
       "Juma Otieno is already out on trip " + t + ", opened at 2025-03-07 14:05:09. Settle it first."},
      {"POST", "/api/trip/close", R"({"trip_id":)" + t + "}", 400, "Enter the counted cash and M-Pesa."},
      {"POST", "/api/trip/close", R"({"trip_id":99,"counted_cash":0,"counted_mpesa":0,"workstation":"Till 1"})", 400,
       "Trip 99 was not found."},
      {"GET", "/api/trip", "", 400, "Name the rider (rider_id) or the trip (trip_id)."},
      {"GET", "/api/trip?trip_id=abc", "", 404, "Trip abc was not found."},
      {"GET", "/api/trip?rider_id=99", "", 404, "Selected delivery rider not found."},
      {"GET", "/api/rider-ledger", "", 400, "Name the rider (rider_id)."},
      {"GET", "/api/rider-ledger?rider_id=99", "", 404, "Selected delivery rider not found."},
      {"POST", "/api/rider-ledger", R"({"rider_id":)" + r + R"(,"kind":"gift","amount":5})", 400,
       "Kind must be \"payment\" or \"write_off\"."},
      {"POST", "/api/rider-ledger", R"({"rider_id":)" + r + R"(,"kind":"payment","amount":5})", 400,
       "Juma Otieno owes nothing."},
  };
  for (const TCase& c : cases) {
    THttpResult res = std::string(c.method) == "GET" ? Get(c.target) : Post(c.target, c.body);
    EXPECT_EQ(res.status, c.status) << c.target << " " << c.body << " -> " << res.body;
    // Comparing whole dumps means a refusal may carry no member besides ok and error.
    EXPECT_EQ(Parse(res).dump(), TJson({{"ok", false}, {"error", c.error}}).dump()) << c.target << " " << c.body;
  }
}

TEST_F(ApiTripTest, AWriteOffTakesTheSettingsRightAndShiftsOnNeedTheTillsShift) {
  const std::string owner = TurnOnStaffAccess();
  const std::string cashier = SignIn("usr-cash", "3333");
  // The lambda takes the body by value and returns a signed copy, so OpenBody and CloseBody stay
  // unsigned for reuse.
  auto as = [](TJson body, const std::string& token) {
    body["_tvnToken"] = token;
    return body;
  };
  // Only the owner turns shifts on; from here a hand-over needs an open shift at its till.
  PostOk("/api/shift/settings", as({{"enabled", true}}, owner));

  const int trip_id = PostOk("/api/trip/open", as(OpenBody(), cashier))["trip_id"];
  // A GET carries the session in the query string, since it has no body.
  EXPECT_EQ(Parse(Get("/api/trip?trip_id=" + std::to_string(trip_id) + "&_tvn_tok=" + cashier))["opened_by"],
            "Carl Cashier");
  Drop("Cash", "", true, cashier);
  // The cashier counts 2000 against 2400 expected. Until Till 1 has a shift the close is refused
  // with 409, with shift_required set for the client.
  THttpResult refused = Post("/api/trip/close", as(CloseBody(trip_id, 2000), cashier));
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(Parse(refused).dump(),
            R"({"ok":false,"error":"Open a shift at Till 1 before receiving a rider's cash.","shift_required":true})");
  PostOk("/api/shift/open", as({{"workstation", "Till 1"}, {"opening_float", 0}}, cashier));
  const TJson handover = PostOk("/api/trip/close", as(CloseBody(trip_id, 2000), cashier));
  EXPECT_EQ(handover["received_by"], "Carl Cashier");
  // The shift report at Till 1 (space encoded as %20) books the 2000 received from the rider.
  EXPECT_EQ(Parse(Get("/api/shift/report?workstation=Till%201&_tvn_tok=" + owner))["rider_cash"].get<double>(), 2000);

  const TJson write_off = {{"rider_id", rider_}, {"kind", "write_off"}, {"amount", 400}, {"reason", "Float lost"}};
  // The 400 short at close is the debt being written off; the cashier may not do it, the owner
  // may, and that brings the balance to 0.
  THttpResult denied = Post("/api/rider-ledger", as(write_off, cashier));
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(Parse(denied)["error"], "Only staff who may change the settings can write off a rider's debt.");
  EXPECT_EQ(PostOk("/api/rider-ledger", as(write_off, owner))["balance"].get<double>(), 0);
}

}  // namespace
}  // namespace tovani::testing
