// The JSON written forms (compact, spaced, formatted), string escaping and
// the request-field readers every depot route uses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "base/json.h"

namespace tovani {
namespace {

TEST(JsonNumberFormTest, DoublesUseSixteenDecimalsAndThreeDigitExponent) {
  struct TCase {
    double value;
    const char* want;
  } cases[] = {
      {1500, "1.5000000000000000E+003"},
      {-2.5, "-2.5000000000000000E+000"},
      {0, "0.0000000000000000E+000"},
      // Sixteen decimals of the double itself, not of the decimal it was
      // typed as: 1e-7 and 1e300 are not exact in binary. Read back, both
      // give the same double again.
      {1e-7, "9.9999999999999995E-008"},
      {1e300, "1.0000000000000001E+300"},
      {-1e-300, "-1.0000000000000000E-300"},
      {3050.75, "3.0507500000000000E+003"},
      // Not representable in JSON: written as null so the document stays valid.
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatJsonDouble(c.value), c.want);
    EXPECT_EQ(WriteJsonSpaced(TJson(c.value)), c.want);
    if (std::isfinite(c.value)) {
      EXPECT_EQ(TJson::parse(c.want).get<double>(), c.value);
    }
  }
}

TEST(JsonWriteTest, SpacedForm) {
  struct TCase {
    TJson doc;
    const char* want;
  } cases[] = {
      {TJson{{"ok", true}, {"a", TJson::array()}}, R"({ "ok" : true, "a" : [] })"},
      {TJson::object(), "{}"},
      {TJson::array(), "[]"},
      {TJson{{"ok", true}, {"id", 12}, {"total", 1500.0}, {"none", nullptr}},
       R"({ "ok" : true, "id" : 12, "total" : 1.5000000000000000E+003, "none" : null })"},
      {TJson{{"list", {1, "x", TJson{{"n", -2.5}}}}, {"empty", TJson::object()}, {"big", int64_t{-9000000000}}},
       R"({ "list" : [ 1, "x", { "n" : -2.5000000000000000E+000 } ], "empty" : {}, "big" : -9000000000 })"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteJsonSpaced(c.doc), c.want);
}

TEST(JsonWriteTest, CompactForm) {
  TJson doc{{"ok", false}, {"error", "x"}, {"id", 12}, {"a", {1, 2}}, {"o", TJson::object()}, {"m", 0.5}};
  EXPECT_EQ(WriteJsonCompact(doc),
            R"({"ok":false,"error":"x","id":12,"a":[1,2],"o":{},"m":5.0000000000000000E-001})");
  EXPECT_EQ(JsonError("Stock \"low\""), R"({"ok":false,"error":"Stock \"low\""})");
}

TEST(JsonWriteTest, FormattedFormPutsEachItemOnItsOwnCrLfLine) {
  TJson doc{{"ok", true},
            {"list", {1, TJson{{"a", "b"}}}},
            {"e", TJson::object()},
            {"z", TJson::array()},
            {"n", 2.5}};
  EXPECT_EQ(WriteJsonFormatted(doc),
            "{\r\n"
            "  \"ok\" : true,\r\n"
            "  \"list\" : [\r\n"
            "    1,\r\n"
            "    {\r\n"
            "      \"a\" : \"b\"\r\n"
            "    }\r\n"
            "  ],\r\n"
            "  \"e\" : {},\r\n"
            "  \"z\" : [],\r\n"
            "  \"n\" : 2.5000000000000000E+000\r\n"
            "}\r\n");
  EXPECT_EQ(WriteJsonFormatted(TJson::array()), "[]\r\n");
}

TEST(JsonWriteTest, MemberOrderIsKeptThroughParseAndWrite) {
  auto parsed = ParseJsonBody(R"({"zeta":1,"alpha":2,"mid":{"y":1,"b":2}})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(WriteJsonCompact(*parsed), R"({"zeta":1,"alpha":2,"mid":{"y":1,"b":2}})");
  TJson built;
  built["ok"] = true;
  built["z"] = 1;
  built["a"] = 2;
  EXPECT_EQ(WriteJsonSpaced(built), R"({ "ok" : true, "z" : 1, "a" : 2 })");
}

// The streaming writer used for large documents must give the very same text
// as the document model's spaced form.
TEST(JsonWriteTest, SpacedWriterMatchesDocumentForm) {
  std::string out;
  TJsonSpacedWriter w(out);
  w.BeginObject()
      .Key("ok").Bool(true)
      .Key("rows").BeginArray()
          .BeginObject().Key("id").Int(1).Key("price").Double(1500).Key("name").String("Gas \"13\"").EndObject()
          .BeginObject().EndObject()
      .EndArray()
      .Key("none").BeginArray().EndArray()
      .Key("settings").Value(TJson{{"a", 1}})
      .EndObject();
  TJson doc{{"ok", true},
            {"rows", {TJson{{"id", 1}, {"price", 1500.0}, {"name", "Gas \"13\""}}, TJson::object()}},
            {"none", TJson::array()},
            {"settings", TJson{{"a", 1}}}};
  EXPECT_EQ(out, WriteJsonSpaced(doc));
}

TEST(JsonEscapeTest, Escapes) {
  struct TCase {
    std::string in;
    std::string want;
  } cases[] = {
      {"say \"hi\" \\ now", R"(say \"hi\" \\ now)"},
      {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
      {std::string("\x00\x01\x1F", 3), R"(\u0000\u0001\u001F)"},
      {"a/b</script>", "a/b</script>"},
      {"\x7F", "\x7F"},
      {"Wanjir\xC5\xA9 \xE2\x80\x94 \xE2\x9C\x93 \xF0\x9F\x98\x80", "Wanjir\xC5\xA9 \xE2\x80\x94 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(JsonEscape(c.in), c.want);
    // Escaped text read back by a JSON parser gives the original.
    EXPECT_EQ(TJson::parse("\"" + JsonEscape(c.in) + "\"").get<std::string>(), c.in);
  }
}

TEST(JsonEscapeTest, InvalidUtf8BecomesReplacementCharacters) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct TCase {
    std::string in;
    std::string want;
  } cases[] = {
      {"a\xFF" "b", "a" + kFffd + "b"},
      {"cut \xC3", "cut " + kFffd},                            // truncated sequence at the end
      {"\xC0\xAF", kFffd + kFffd},                             // overlong solidus
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},                 // UTF-16 surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},     // past U+10FFFF
      {"\xE2\x80" "x", kFffd + kFffd + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::string written = WriteJsonCompact(TJson{{"s", c.in}});
    TJson back = TJson::parse(written);  // must be valid JSON
    EXPECT_EQ(back["s"].get<std::string>(), c.want);
  }
}

TEST(JsonBodyTest, ParseJsonBody) {
  EXPECT_FALSE(ParseJsonBody(""));
  EXPECT_FALSE(ParseJsonBody(" \t\r\n "));
  EXPECT_FALSE(ParseJsonBody("[1,2]"));
  EXPECT_FALSE(ParseJsonBody("42"));
  EXPECT_FALSE(ParseJsonBody("\"text\""));
  auto obj = ParseJsonBody(" {\"qty\":2} \n");
  ASSERT_TRUE(obj);
  EXPECT_EQ((*obj)["qty"], 2);
  ASSERT_TRUE(ParseJsonBody("{}"));
  EXPECT_THROW(ParseJsonBody("{\"qty\":"), std::runtime_error);
  EXPECT_THROW(ParseJsonBody("qty=2"), std::runtime_error);
  EXPECT_THROW(ParseJsonBody("{\"a\":1} trailing"), std::runtime_error);
}

TJson Body(const char* text) { return TJson::parse(text); }

TEST(JsonFieldTest, JsonInteger) {
  struct TCase {
    const char* body;
    const char* alias;
    int32_t want;
  } cases[] = {
      {R"({"qty":3})", "quantity", 3},
      {R"({"qty":2.5})", "quantity", 2},     // halves go to the even neighbour
      {R"({"qty":3.5})", "quantity", 4},
      {R"({"qty":-2.5})", "quantity", -2},
      {R"({"qty":2.6})", "quantity", 3},
      {R"({"qty":" 7 "})", "quantity", 7},
      {R"({"qty":"7x"})", "quantity", -1},
      {R"({"qty":"2.5"})", "quantity", -1},  // a string must be a whole integer
      {R"({"qty":""})", "quantity", -1},
      {R"({"qty":true})", "quantity", 1},
      {R"({"qty":false})", "quantity", 0},
      {R"({"qty":null})", "quantity", -1},
      {R"({"qty":[1]})", "quantity", -1},
      {R"({"qty":{"n":1}})", "quantity", -1},
      {R"({"quantity":2})", "quantity", 2},   // alias
      {R"({"quantity":2})", "", -1},          // no alias given
      {R"({"qty":5,"quantity":2})", "quantity", 5},
      {R"({"quantity":2,"qty":5})", "quantity", 5},
      // The name is present, so its unusable value wins over a usable alias.
      {R"({"qty":null,"quantity":2})", "quantity", -1},
      {R"({"QTY":4})", "quantity", -1},       // names match with letter case
      {R"({})", "quantity", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(JsonInteger(Body(c.body), "qty", c.alias, -1), c.want);
  }
}

TEST(JsonFieldTest, JsonNumber) {
  struct TCase {
    const char* body;
    double want;
  } cases[] = {
      {R"({"unit_price":12.5})", 12.5},
      {R"({"unit_price":3})", 3},
      {R"({"unit_price":"12.5"})", 12.5},
      {R"({"unit_price":" 12.5 "})", 12.5},
      {R"({"unit_price":"12,5"})", -1},
      {R"({"unit_price":"abc"})", -1},
      {R"({"unit_price":true})", -1},
      {R"({"unit_price":null})", -1},
      {R"({"unit_price":[]})", -1},
      {R"({"unitPrice":99.5})", 99.5},
      {R"({"unitPrice":1,"unit_price":2})", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(JsonNumber(Body(c.body), "unit_price", "unitPrice", -1), c.want);
  }
}

TEST(JsonFieldTest, JsonTextAndJsonHas) {
  struct TCase {
    const char* body;
    const char* want;
    bool has;
  } cases[] = {
      {R"({"customer_phone":"0712345678"})", "0712345678", true},
      {R"({"customer_phone":712345678})", "<default>", true},  // a text sent as a number
      {R"({"customer_phone":true})", "<default>", true},
      {R"({"customer_phone":null})", "<default>", true},
      {R"({"customer_phone":["x"]})", "<default>", true},
      {R"({"customerPhone":"0700"})", "0700", true},
      {R"({"customerPhone":"alias","customer_phone":"name"})", "name", true},
      {R"({"customer_phone":"","customerPhone":"alias"})", "", true},
      {R"({"other":"x"})", "<default>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    TJson b = Body(c.body);
    EXPECT_EQ(JsonText(b, "customer_phone", "customerPhone", "<default>"), c.want);
    EXPECT_EQ(JsonHas(b, "customer_phone", "customerPhone"), c.has);
  }
}

}  // namespace
}  // namespace tovani
