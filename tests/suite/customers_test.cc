// The customers directory and the business profile over HTTP on a whole
// engine: the matching rules that decide whether a save replaces an entry,
// the delete forms and the profile's member rules.
#include <gtest/gtest.h>

#include "base/json.h"
#include "engine/engine_fixture.h"

namespace tovani::testing {
namespace {

// Every test gets its own engine server, started in SetUp before the test body runs.
class CustomersTest : public TEngineServerTest {
 protected:
  void SetUp() override { StartServer(); }

  // The reply is parsed whatever its status, so a caller that expects a refusal still gets the
  // parsed body; a status mismatch fails the test but does not stop it.
  TJson Save(const TJson& body, int status = 200) {
    THttpResult r = Post("/api/tovani/customers", body.dump());
    EXPECT_EQ(r.status, status) << r.body;
    return TJson::parse(r.body);
  }
  // Only the "customers" member of the GET reply is returned, in the order the engine stores it.
  TJson List() { return TJson::parse(Get("/api/tovani/customers").body)["customers"]; }
  // "name/phone" of each entry, in order.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const TJson& c : List()) out.push_back(c["name"].get<std::string>() + "/" + c["phone"].get<std::string>());
    return out;
  }
  // Raw bytes of the customers file, so a test can check that a refused save left it byte-for-byte
  // unchanged.
  std::string File() { return ReadFile(AppPath() / "data" / "tovani_customers.json"); }
};

TEST_F(CustomersTest, SaveBuildsTheEntryAndAnswersWithTheList) {
  // Every text member carries spaces at both ends, and the body adds an unknown member and a
  // numeric id, to show what the stored entry keeps.
  const TJson saved = Save({{"name", "  Wanjiru Kamau "}, {"phone", " 0712000000 "}, {"email", " w@k.ke "},
                            {"kraPin", " p051234567x "}, {"address", " Thika Rd "}, {"nfcTag", " ab12 "},
                            {"notes", " 13 kg "}, {"extra", "dropped"}, {"id", 5}});
  EXPECT_EQ(saved["ok"], true);
  EXPECT_EQ(saved["message"], "Customer saved for instant recall!");
  const TJson& c = saved["customer"];
  const std::string id = c["id"];
  // 19 characters are "CUST-" plus the save time as fourteen digits; a total of 22 leaves three
  // more characters after them.
  EXPECT_EQ(id.substr(0, 19), "CUST-20250307140509");
  EXPECT_EQ(id.size(), 22u) << id;
  // Comparing dump() output checks member order as well as values: text is trimmed, kraPin and
  // nfcTag are upper-cased, "extra" and the sent id are dropped, and updatedAt is added.
  EXPECT_EQ(c.dump(), TJson({{"id", id}, {"name", "Wanjiru Kamau"}, {"phone", "0712000000"}, {"email", "w@k.ke"},
                             {"kraPin", "P051234567X"}, {"address", "Thika Rd"}, {"nfcTag", "AB12"},
                             {"notes", "13 kg"}, {"updatedAt", "2025-03-07 14:05:09"}})
                       .dump());
  EXPECT_EQ(saved["customers"], TJson::array({c}));
  EXPECT_EQ(List(), TJson::array({c}));

  const std::string before = File();
  // An empty name and an all-spaces name are both refused, since trimming leaves nothing.
  for (const char* name : {"", "   "}) {
    THttpResult r = Post("/api/tovani/customers", TJson({{"name", name}, {"phone", "0700"}}).dump());
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, "{\"ok\":false,\"error\":\"Enter customer name.\"}");
  }
  EXPECT_EQ(File(), before) << "a refused save writes nothing";
}

// The cases run in order, each on the list the previous one left, so their expected lists only
// hold in this sequence.
TEST_F(CustomersTest, SavesReplaceByIdOrByNameAndPhone) {
  Save({{"name", "Amina"}, {"phone", "0711"}});
  Save({{"name", "Baraka"}, {"phone", "0722"}, {"id", "B-1"}});
  struct TCase {
    const char* what;
    TJson body;
    std::vector<std::string> expect;
  } cases[] = {
      {"same name and phone, no id", {{"name", "Amina"}, {"phone", "0711"}}, {"Amina/0711", "Baraka/0722"}},
      {"name in capitals, same phone", {{"name", "AMINA"}, {"phone", "0711"}}, {"AMINA/0711", "Baraka/0722"}},
      {"same name, another phone", {{"name", "amina"}, {"phone", "0733"}},
       {"amina/0733", "AMINA/0711", "Baraka/0722"}},
      {"the id of an existing entry moves it to the front", {{"name", "Baraka Otieno"}, {"phone", "0799"}, {"id", " B-1 "}},
       {"Baraka Otieno/0799", "amina/0733", "AMINA/0711"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // now_ moves on by one between cases, so these saves happen at different times; the block
    // after the loop checks saves that skip this step.
    now_ += 1;
    // The reply's list size shows whether a save replaced an entry or added one: a
    // case-insensitive name match with the same phone keeps two, another phone adds a third, and a
    // matching id (trimmed from " B-1 ") keeps three.
    EXPECT_EQ(Save(c.body)["customers"].size(), c.expect.size());
    EXPECT_EQ(Names(), c.expect);
  }
  // Saves within one second still get ids of their own.
  Save({{"name", "C1"}});
  Save({{"name", "C2"}});
  const TJson list = List();
  EXPECT_NE(list[0]["id"], list[1]["id"]);
}

TEST_F(CustomersTest, DeleteFormsAndEntriesWithoutAnId) {
  // The planted list mixes entries with ids, one with no id, one with a blank id and a bare
  // string.
  WriteFile(AppPath() / "data" / "tovani_customers.json",
            R"([{"id":"A","name":"a","phone":""},{"name":"no id","phone":""},"not an object",
                {"id":"","name":"blank id","phone":""},{"id":"B","name":"b","phone":""},{"id":"C","name":"c","phone":""}])");
  THttpResult r = HttpCall(port_, "DELETE", "/api/tovani/customers");
  ASSERT_EQ(r.status, 200);
  // A blank id counts as no id, so "blank id" goes along with "no id"; the string is not listed
  // either way.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a/", "b/", "c/"}))
      << "no id removes the entries without one; non-objects go at the next save";
  // Deleting A leaves B and C.
  EXPECT_EQ(TJson::parse(HttpCall(port_, "DELETE", "/api/tovani/customers?id=A").body)["customers"].size(), 2u);
  // POST with the delete action: the query wins, the body's id when it is blank.
  Post("/api/tovani/customers?id=B", R"({"action":"DELETE","id":"C"})");
  EXPECT_EQ(Names(), std::vector<std::string>{"c/"});
  // With no query id, the body's id is trimmed to "C" and used.
  Post("/api/tovani/customers", R"({"action":"delete","id":" C "})");
  EXPECT_EQ(List(), TJson::array());
}

TEST_F(CustomersTest, BusinessProfileKeepsTextMembersOnly) {
  EXPECT_EQ(TJson::parse(Get("/api/tovani/business-profile").body),
            TJson::parse(R"({"ok":true,"profile":{}})"));
  // Members that are not text, here an array and a number, are stored as empty strings; the name
  // is trimmed.
  THttpResult r = Post("/api/tovani/business-profile", R"({"name":" Depot ","phones":["0711"],"kraPin":"P1","n":3})");
  EXPECT_EQ(TJson::parse(r.body),
            TJson::parse(R"({"ok":true,"profile":{"name":"Depot","phones":"","kraPin":"P1","n":""},
                             "message":"Business details & Tax PIN saved."})"));
  // Only kraPin is sent; the other members keep their stored values.
  Post("/api/tovani/business-profile", R"({"kraPin":"P2"})");
  EXPECT_EQ(TJson::parse(Get("/api/tovani/business-profile").body)["profile"],
            TJson::parse(R"({"name":"Depot","phones":"","kraPin":"P2","n":""})"))
      << "members the body does not name keep their values";
  // The info document reports the same profile.
  EXPECT_EQ(TJson::parse(Get("/api/tovani/info").body)["businessProfile"]["kraPin"], "P2");
}

}  // namespace
}  // namespace tovani::testing
