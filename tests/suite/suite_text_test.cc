// The suite's text functions, on the cases a clerk's input produces.
#include <gtest/gtest.h>

#include "suite/service_urls.h"
#include "suite/suite_text.h"

namespace tovani {
namespace {

// The trimmed text is masked: more than 8 characters keep the last 4 behind four stars, so 9
// characters give ****fghi; 1 to 8 give eight stars; blank gives empty.
TEST(SuiteTextTest, MaskSecret) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"abcdefghij", "****ghij"}, {"abcdefghi", "****fghi"}, {"abcdefgh", "********"}, {"   ", ""}, {"", ""},
               {"  sk_live_0123456789  ", "****6789"}, {"a", "********"}};
  for (const auto& c : cases) EXPECT_EQ(MaskSecret(c.in), c.out) << c.in;
}

TEST(SuiteTextTest, PercentXmlAndDigits) {
  // Space becomes %20, not a plus; letters, digits and -_.~ are kept; everything else, including /
  // and ? and each UTF-8 byte separately, becomes uppercase %XX.
  EXPECT_EQ(PercentEncode("a b&c"), "a%20b%26c");
  EXPECT_EQ(PercentEncode("A-z_0.9~"), "A-z_0.9~");
  EXPECT_EQ(PercentEncode("caf\xC3\xA9/?"), "caf%C3%A9%2F%3F");
  EXPECT_EQ(XmlEscape("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;");
  // An existing entity is escaped again; already escaped text is not detected.
  EXPECT_EQ(XmlEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(DigitsOnly("+254 (712) 345-678"), "254712345678");
}

// Worked from the digits only: ten starting with 0 swap the 0 for 254, nine starting with 7 or 1
// get 254 in front, anything else just gets a plus, and no digits give empty.
TEST(SuiteTextTest, NormalizePhoneKE) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"0712 345 678", "+254712345678"}, {"254712345678", "+254712345678"},
               {"712345678", "+254712345678"},    {"112345678", "+254112345678"},
               {"+1 (555) 010-9999", "+15550109999"}, {"no digits", ""},
               {"812345678", "+812345678"},       {"0712", "+0712"}};
  for (const auto& c : cases) EXPECT_EQ(NormalizePhoneKE(c.in), c.out) << c.in;
}

// Scheme, port, path and query are dropped; a URL without a path works too.
TEST(SuiteTextTest, UrlHost) {
  EXPECT_EQ(UrlHost("https://suite.example.co.ke"), "suite.example.co.ke");
  EXPECT_EQ(UrlHost("http://127.0.0.1:8080/api?x=1"), "127.0.0.1");
  EXPECT_EQ(UrlHost("https://a.b/"), "a.b");
}

}  // namespace
}  // namespace tovani
