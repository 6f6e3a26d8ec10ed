// A staff account linked to a rider, over real HTTP: the link is stored on
// the account only when set and a link that names no rider is refused; the
// rider's phone session marks his own drops and reads his own trip money
// without the financials right, and every route that acts for a rider
// refuses another rider's order, trip or ledger; unlinked staff act for
// any rider as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "depot_api/api_fixture.h"

namespace tovani::testing {
namespace {

constexpr const char* kOtherRider =
    "Your staff account is linked to a rider, so it can act only on that rider's own drops, trips and ledger.";

class ApiRiderLinkTest : public TApiTest {
 protected:
  void SetUp() override {
    TApiTest::SetUp();
    gas_ = AddCylinder({{"sku", "KGAS-13"}, {"refill_price", 1900}});
    juma_ = AddRider("Juma Otieno");
    ali_ = AddRider("Ali Hassan");
    const TJson on = PostOk("/api/tovani/rbac/save", TJson{{"enabled", true}, {"users", Users(juma_)}});
    owner_ = on["token"].get<std::string>();
    carl_ = SignIn("carl", "3333")["token"].get<std::string>();
    phone_ = SignIn("juma", "5555")["token"].get<std::string>();
  }

  // The owner, a cashier, and Juma's phone: a cashier's role (no money
  // right) linked to `link` (a JSON value; null sends no member).
  static TJson Users(const TJson& link) {
    TJson users = TJson::array();
    for (auto [id, name, username, role, pin] : {std::tuple{"usr-admin", "Admin / Owner", "admin", "admin", "1111"},
                                                 std::tuple{"usr-cash", "Carl Cashier", "carl", "cashier", "3333"},
                                                 std::tuple{"usr-juma", "Juma's phone", "juma", "cashier", "5555"}})
      users.push_back(TJson{{"id", id}, {"name", name}, {"username", username}, {"roleId", role}, {"active", true},
                            {"pin", pin}});
    if (!link.is_null()) users[2]["riderId"] = link;
    return users;
  }

  TJson SignIn(const std::string& username, const std::string& pin) {
    return PostOk("/api/tovani/rbac/login", TJson{{"username", username}, {"pin", pin}});
  }

  THttpResult SaveUsers(const TJson& users) {
    return Post("/api/tovani/rbac/save", TJson{{"users", users}, {"token", owner_}});
  }

  std::string StoredText() {
    std::ifstream in(env_.Paths().data + "tovani_rbac.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TJson StoredUser(const std::string& id) {
    const TJson doc = TJson::parse(StoredText());
    for (const TJson& u : doc["users"])
      if (u["id"] == id) return u;
    return TJson();
  }

  static TJson As(TJson body, const std::string& token) {
    body["_tvnToken"] = token;
    return body;
  }
  THttpResult GetAs(const std::string& target, const std::string& token) {
    return Get(target + (target.find('?') == std::string::npos ? "?" : "&") + "_tvn_tok=" + token);
  }

  // An order of one refill paid in cash, given to `rider` (0: the counter's).
  int Order(int rider) {
    return PostOk("/api/delivery", As({{"rider_id", rider}, {"cylinder_id", gas_}, {"payment_method", "Cash"},
                                       {"delivery_fee", 0}},
                                      owner_))["id"];
  }
  int OpenTrip(int rider) {
    return PostOk("/api/trip/open", As({{"rider_id", rider}, {"load", {{{"cylinder_id", gas_}, {"qty", 2}}}}}, owner_))
        ["trip_id"];
  }
  std::string StatusOf(int order) {
    return ById(Parse(GetAs("/api/state", owner_))["deliveries"], order).value("status", "");
  }

  int gas_ = 0, juma_ = 0, ali_ = 0;
  std::string owner_, carl_, phone_;
};

TEST_F(ApiRiderLinkTest, TheLinkIsStoredOnlyWhenSetAndMustNameARider) {
  EXPECT_EQ(StoredUser("usr-juma")["riderId"], juma_);
  EXPECT_EQ(SignIn("juma", "5555")["user"]["riderId"], juma_);
  // Accounts without a link keep the members they always had.
  std::vector<std::string> carl = Keys(StoredUser("usr-cash"));
  std::sort(carl.begin(), carl.end());
  EXPECT_EQ(carl, (std::vector<std::string>{"active", "id", "name", "pinHash", "roleId", "username"}));

  // No rider (null or 0) leaves no member behind.
  for (const TJson& none : {TJson(nullptr), TJson(0)}) {
    TJson users = Users(juma_);
    users[2]["riderId"] = none;
    ASSERT_EQ(SaveUsers(users).status, 200) << none;
    EXPECT_FALSE(StoredUser("usr-juma").contains("riderId")) << none;
  }

  ASSERT_EQ(SaveUsers(Users(juma_)).status, 200);
  const std::string before = StoredText();
  for (const TJson& bad : {TJson("2"), TJson(-3), TJson(1.5), TJson(99999999999LL), TJson::array({juma_})}) {
    THttpResult refused = SaveUsers(Users(bad));
    EXPECT_EQ(refused.status, 422) << bad;
    EXPECT_EQ(Parse(refused).dump(),
              TJson({{"ok", false},
                     {"error", "The rider linked to Juma's phone is not one of the riders. Choose a rider from the "
                               "list, or none."}})
                  .dump())
        << bad;
    EXPECT_EQ(StoredText(), before) << bad;
  }
}

TEST_F(ApiRiderLinkTest, ALinkedRiderActsOnlyForHisOwnRiderAndSeesHisOwnMoney) {
  const int juma_trip = OpenTrip(juma_), ali_trip = OpenTrip(ali_);
  const int mine = Order(juma_), alis = Order(ali_), counter = Order(0);
  const std::string counter_status = StatusOf(counter);
  const std::string j = std::to_string(juma_), a = std::to_string(ali_);

  // His own drop, and his trip's money though his role may not see money.
  PostOk("/api/delivery-status", As({{"delivery_id", mine}, {"status", "Delivered"}}, phone_));
  const TJson trip = Parse(GetAs("/api/trip?rider_id=" + j, phone_));
  EXPECT_EQ(trip["trip_id"], juma_trip);
  EXPECT_EQ(trip["cash_collected"].get<double>(), 1900);
  EXPECT_EQ(trip["hand_over"].get<double>(), 1900);
  EXPECT_EQ(GetAs("/api/trip?trip_id=" + std::to_string(juma_trip), phone_).status, 200);
  EXPECT_EQ(GetAs("/api/rider-ledger?rider_id=" + j, phone_).status, 200);

  struct TCase {
    const char* method;
    std::string target;
    TJson body;
  };
  const TCase refused[] = {
      {"POST", "/api/delivery-status", {{"delivery_id", alis}, {"status", "Delivered"}}},
      {"POST", "/api/delivery-status", {{"delivery_id", counter}, {"status", "Failed"}}},
      {"GET", "/api/trip?rider_id=" + a, {}},
      {"GET", "/api/trip?trip_id=" + std::to_string(ali_trip), {}},
      {"POST", "/api/trip/open", {{"rider_id", ali_}, {"load", {{{"cylinder_id", gas_}, {"qty", 1}}}}}},
      {"POST",
       "/api/trip/close",
       {{"trip_id", ali_trip}, {"counted_cash", 0}, {"counted_mpesa", 0}, {"workstation", "Till 1"}}},
      {"GET", "/api/rider-ledger?rider_id=" + a, {}},
      {"POST", "/api/rider-ledger", {{"rider_id", ali_}, {"kind", "payment"}, {"amount", 5}}},
  };
  for (const TCase& c : refused) {
    THttpResult res = std::string(c.method) == "GET" ? GetAs(c.target, phone_) : Post(c.target, As(c.body, phone_));
    EXPECT_EQ(res.status, 403) << c.target << " " << c.body;
    EXPECT_EQ(Parse(res).dump(), TJson({{"ok", false}, {"error", kOtherRider}}).dump()) << c.target;
  }
  // Nothing of Ali's moved, and the counter's order stays as it was.
  EXPECT_EQ(StatusOf(alis), "Dispatched");
  EXPECT_EQ(StatusOf(counter), counter_status);
  EXPECT_EQ(Parse(GetAs("/api/trip?rider_id=" + a, owner_))["status"], "open");

  // The day's trips: his own alone on his phone, everyone's at the desk.
  const TJson his_day = Parse(GetAs("/api/trip/day", phone_));
  ASSERT_EQ(his_day["riders"].size(), 1u) << his_day.dump();
  EXPECT_EQ(his_day["riders"][0]["rider_id"], juma_);
  EXPECT_EQ(his_day["trips"].size(), 1u);
  EXPECT_EQ(Parse(GetAs("/api/trip/day", owner_))["trips"].size(), 2u);

  // A cashier without a link acts for any rider, as before.
  EXPECT_EQ(GetAs("/api/trip?rider_id=" + a, carl_).status, 200);
  PostOk("/api/delivery-status", As({{"delivery_id", alis}, {"status", "Delivered"}}, carl_));
  EXPECT_EQ(StatusOf(alis), "Delivered");

  // Unlinked, the same account acts for any rider again.
  ASSERT_EQ(SaveUsers(Users(nullptr)).status, 200);
  EXPECT_EQ(GetAs("/api/trip?rider_id=" + a, phone_).status, 200);
}

}  // namespace
}  // namespace tovani::testing
