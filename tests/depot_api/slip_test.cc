/*
 * Tests TReceiptFormatter's delivery-slip output: a 42-column CRLF text slip, an HTML fragment or
 * full page, and the barcode, stamp and logo pieces inside them. Two golden files pin the whole
 * output, and the other tests check single rules such as wrapping, centring, escaping, blank
 * fields and empties owed. The SlipTest fixture fills one TDeliveryRecord and one TDepotSettings
 * with sample values. Each test changes fields and then rebuilds, so a change only shows in builds
 * made after it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "depot_api/receipt_formatter.h"
#include "base/text.h"

namespace tovani {
namespace {

using F = TReceiptFormatter;

// Reads in binary so the CRLF and LF bytes reach the comparison unchanged; a missing golden file
// gives an empty string and the test fails instead of crashing.
std::string ReadGolden(const std::string& name) {
  std::ifstream in(std::string(TOVANI_SOURCE_DIR) + "/tests/depot_api/golden/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts non-overlapping matches, because each search resumes after the previous match: "aaa"
// holds "aa" once.
size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

// Splits only on "\r\n". The text after the last separator is always pushed, so "a\r\nb" gives
// {"a","b"}, a trailing CRLF gives a final empty line, and a lone "\n" stays inside its line.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, p - start));
    start = p + 2;
  }
  lines.push_back(text.substr(start));
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (StartsWith(l, prefix)) return true;
  return false;
}

// Builds the markup expected for one label/value row. The value is inserted raw, so callers pass
// text that is already escaped, or badge markup.
std::string KvHtml(const std::string& label, const std::string& value) {
  return "<div class=\"gw-kv\"><span>" + label + "</span><span>" + value + "</span></div>";
}

// Shared sample order and depot. Most tests change a few fields and rebuild from this baseline.
class SlipTest : public ::testing::Test {
 protected:
  SlipTest() {
    d_.order_no = "GW-2025-001";
    d_.customer_name = "Amina Otieno";
    d_.customer_phone = "0712345678";
    d_.estate_address = "Kilimani, Argwings Kodhek Road, Block C Apartment 4B";
    d_.cylinder_name = "K-Gas 13kg Refill";
    d_.sale_type = "Refill Exchange";
    d_.qty = 2;
    d_.empties_returned = 1;
    d_.unit_price = 1250;
    d_.delivery_fee = 150;
    // Matches qty times unit price plus delivery: 2 * 1250 + 150 = 2650.
    d_.total_amount = 2650;
    d_.payment_method = "M-Pesa";
    d_.mpesa_ref = "SJK801001A";
    d_.rider_name = "Brian Mwangi";
    d_.status = "Dispatched";
    d_.created_at = "2025-03-07 14:05:09";

    s_.depot_name = "Tovani Gas & Water";
    s_.branch_name = "Kilimani Branch";
    s_.currency = "KES";
    s_.paybill_no = "247247";
    s_.till_no = "5123456";
    s_.tax_pin = "P051234567X";
    s_.phone = "0700 111 222";
    s_.receipt_footer = "Thank you for choosing Tovani! Keep this slip as proof of your cylinder exchange.";
    s_.brand_color = "#ea580c";
  }

  // Rebuilds from the current d_ and s_ on every call, so it sees any field changed earlier in the
  // test.
  std::vector<std::string> TextLines() const { return SplitCrLf(F::BuildSlipText(d_, s_)); }
  // False asks for the bare fragment; the page form (true) is built directly where a test needs
  // it.
  std::string Html() const { return F::BuildSlipHtml(d_, s_, false); }

  TDeliveryRecord d_;
  TDepotSettings s_;
};

TEST_F(SlipTest, TextSlipMatchesGolden) {
  // The golden file is stored with LF endings and a final newline, so CRLF is normalised and one
  // "\n" appended before comparing.
  EXPECT_EQ(ReplaceAll(F::BuildSlipText(d_, s_), "\r\n", "\n") + "\n", ReadGolden("slip.txt"));
}

TEST_F(SlipTest, HtmlPageMatchesGolden) {
  EXPECT_EQ(F::BuildSlipHtml(d_, s_, true) + "\n", ReadGolden("slip.html"));
}

TEST_F(SlipTest, TextLinesEndInCrLfExceptTheLast) {
  std::string text = F::BuildSlipText(d_, s_);
  // Every "\n" and every "\r" must belong to a CRLF pair, with no bare LF or CR.
  EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));
  EXPECT_EQ(Count(text, "\r"), Count(text, "\r\n"));
  ASSERT_FALSE(text.empty());
  // The last line carries no CRLF after it.
  EXPECT_TRUE(text.ends_with("*** VERIFY SEAL ON DELIVERY ***"));
  for (const std::string& line : SplitCrLf(text)) EXPECT_LE(line.size(), 42u) << line;
}

TEST_F(SlipTest, FragmentIsOneLineAndPageWrapsIt) {
  std::string fragment = Html();
  EXPECT_EQ(fragment.find('\n'), std::string::npos);
  EXPECT_TRUE(fragment.starts_with("<style>"));
  EXPECT_TRUE(fragment.ends_with("</div>"));
  // Angle brackets in the order number show that the page title is escaped too.
  d_.order_no = "GW-<1>";
  std::string page = F::BuildSlipHtml(d_, s_, true);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"));
  EXPECT_NE(page.find("<title>Delivery Slip GW-&lt;1&gt;</title></head><body style=\"margin:12px;background:#f8fafc\"><style>"),
            std::string::npos);
  EXPECT_TRUE(page.ends_with("</div></body></html>"));
}

TEST_F(SlipTest, BlankOptionalFieldsDropTextLinesButKeepHtmlRows) {
  d_.customer_phone = "";
  d_.mpesa_ref = "";
  s_.phone = "";
  s_.tax_pin = "";
  s_.paybill_no = "";
  s_.till_no = "";
  std::vector<std::string> lines = TextLines();
  for (const char* gone : {"Phone:", "M-Pesa Ref:"}) EXPECT_FALSE(HasLineStarting(lines, gone)) << gone;
  for (const std::string& l : lines)
    for (const char* gone : {"Tel:", "PIN:", "Paybill:"}) EXPECT_EQ(l.find(gone), std::string::npos) << l;
  // With the phone and PIN blank, the header line under the branch vanishes, so the rule moves up
  // to index 2.
  EXPECT_EQ(lines[2], std::string(42, '='));  // name, branch, then the rule

  std::string html = Html();
  // HTML keeps the row and only leaves its value empty, unlike the text slip.
  EXPECT_NE(html.find(KvHtml("Phone:", "")), std::string::npos);
  EXPECT_NE(html.find(KvHtml("Payment Mode:", "M-Pesa")), std::string::npos);
  // The separators stay in place even though the values around them are empty.
  EXPECT_NE(html.find("<div class=\"gw-slip-sub\">Tel:  &bull; PIN: </div>"), std::string::npos);
  EXPECT_NE(html.find("<strong>Paybill:</strong>  &bull; <strong>Till:</strong> <div"), std::string::npos);

  // Whitespace counts as blank too.
  d_.customer_phone = " \t ";
  s_.phone = "  ";
  lines = TextLines();
  EXPECT_FALSE(HasLineStarting(lines, "Phone:"));
  for (const std::string& l : lines) EXPECT_EQ(l.find("Tel:"), std::string::npos) << l;
}

TEST_F(SlipTest, PaybillLineWhenOnlyOneIsSet) {
  s_.paybill_no = "";
  // The centring floors the odd column: "Paybill:  | Till: 5123456" is 25 wide, (42 - 25) / 2 = 8
  // spaces. Below, the 23-wide line gets 9.
  EXPECT_TRUE(HasLine(TextLines(), "        Paybill:  | Till: 5123456"));
  s_.paybill_no = "247247";
  s_.till_no = "";
  // The wrap trims the dangling blank after "Till:".
  EXPECT_TRUE(HasLine(TextLines(), "         Paybill: 247247 | Till:"));
}

TEST_F(SlipTest, EmptiesOwedAndBadge) {
  const std::string owed_style =
      "<span style=\"display:inline-block;padding:2px 8px;border-radius:999px;background:#fef3c7;color:#92400e;"
      "font-weight:800;font-size:11px\">";
  const std::string settled =
      "<span style=\"display:inline-block;padding:2px 8px;border-radius:999px;background:#cffafe;color:#0e7490;"
      "font-weight:800;font-size:11px\">Settled / 0 Owed</span>";
  // Credit Empty owes the full qty whatever comes back. Refill Exchange owes qty minus returned,
  // never below 0. Other labels, including a differently cased one, owe 0. The last case shows a
  // negative return count cannot push the result past qty, even at INT_MAX.
  struct TCase {
    const char* sale_type;
    int qty, returned, owed;
  } cases[] = {
      {"Refill Exchange", 2, 5, 0},     {"Refill Exchange", 3, 1, 2}, {"Credit Empty", 3, 0, 3},
      {"Credit Empty", 3, 3, 3},        {"Outright + Cylinder", 4, 0, 0},
      {"refill exchange", 2, 0, 0},  // labels compare exactly
      {"Refill Exchange", 2147483647, -5, 2147483647},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.sale_type) + " " + std::to_string(c.qty));
    d_.sale_type = c.sale_type;
    d_.qty = c.qty;
    d_.empties_returned = c.returned;
    EXPECT_EQ(SlipEmptiesOwed(d_), c.owed);
    // The text slip shows the count through the same label/value layout used everywhere else.
    EXPECT_TRUE(HasLine(TextLines(), F::LabelValueLine("Empties Owed (Order):", std::to_string(c.owed))));
    // One or more owed picks the amber badge with the count; zero picks the Settled badge.
    std::string badge = c.owed >= 1 ? owed_style + std::to_string(c.owed) + " Empty Owed</span>" : settled;
    EXPECT_NE(Html().find(KvHtml("Empties Balance:", badge)), std::string::npos);
  }
}

// Each of the 18 string fields gets a unique "fN" prefix, so a raw or missing value can be traced
// to one field. The single quote is expected to stay unescaped.
TEST_F(SlipTest, EveryRecordTextIsEscapedInHtml) {
  const std::string raw = "&<>\"'";
  const std::string escaped = "&amp;&lt;&gt;&quot;'";
  std::string* fields[] = {&d_.order_no,       &d_.customer_name, &d_.customer_phone, &d_.estate_address,
                           &d_.cylinder_name,  &d_.sale_type,     &d_.payment_method, &d_.mpesa_ref,
                           &d_.rider_name,     &d_.status,        &s_.depot_name,     &s_.branch_name,
                           &s_.currency,       &s_.paybill_no,    &s_.till_no,        &s_.tax_pin,
                           &s_.phone,          &s_.receipt_footer};
  int i = 0;
  for (std::string* f : fields) *f = "f" + std::to_string(i++) + raw;
  // The brand colour is escaped as well, wherever it is substituted.
  s_.brand_color = "#123\"x";
  std::string html = F::BuildSlipHtml(d_, s_, true);
  for (int k = 0; k < i; ++k) {
    std::string tag = "f" + std::to_string(k);
    EXPECT_EQ(html.find(tag + raw), std::string::npos) << tag;
    EXPECT_NE(html.find(tag + escaped), std::string::npos) << tag;
  }
  // 3 in the style, 1 in the crest, 6 in the stamp.
  EXPECT_EQ(Count(html, "#123&quot;x"), 10u);
  EXPECT_EQ(Count(html, "#123\"x"), 0u);
  // Stamp letters of the depot name: F7&<>"' upper-cased, one per slot.
  for (const char* letter : {">&amp;</text>", ">&lt;</text>", ">&gt;</text>", ">&quot;</text>", ">'</text>"})
    EXPECT_NE(html.find(letter), std::string::npos) << letter;
}

// A colour that is only whitespace falls back to #0891b2 at all ten sites; padding around a real
// colour is trimmed, so nothing falls back.
TEST_F(SlipTest, BlankBrandColourFallsBackEverywhere) {
  s_.brand_color = "   ";
  std::string html = Html();
  EXPECT_EQ(Count(html, "#0891b2"), 10u);
  EXPECT_EQ(Count(html, "border-bottom:2px solid #0891b2;"), 1u);
  s_.brand_color = " #ea580c ";
  EXPECT_EQ(Count(Html(), "#0891b2"), 0u);
  EXPECT_EQ(Count(Html(), "#ea580c"), 10u);
}

TEST(SlipLines, CenterLine) {
  // Trims, then pads on the left only with floor((42 - len) / 2): "abc" gets 19, "ab" gets 20, ""
  // gets 21. Longer text is cut to 42.
  EXPECT_EQ(F::CenterLine("  abc \t"), std::string(19, ' ') + "abc");
  EXPECT_EQ(F::CenterLine("ab"), std::string(20, ' ') + "ab");
  EXPECT_EQ(F::CenterLine(std::string(50, 'x')), std::string(42, 'x'));
  EXPECT_EQ(F::CenterLine(""), std::string(21, ' '));
}

// Puts the trimmed label on the left and the value right-aligned, padded to exactly 42 columns.
// The value is capped at 22 columns (30 'v' become 22). The label is cut to leave one space: 42 -
// 22 - 1 = 19 characters of "Empties Owed (Order):".
TEST(SlipLines, LabelValueLine) {
  struct TCase {
    std::string label, value, want;
  } cases[] = {
      {"Order No:", "GW-2025-001", "Order No:" + std::string(22, ' ') + "GW-2025-001"},
      {"Empties Owed (Order):", std::string(22, 'v'), "Empties Owed (Order " + std::string(22, 'v')},
      {"Customer:", std::string(30, 'v'), "Customer:" + std::string(11, ' ') + std::string(22, 'v')},
      {"  Rider: ", "  Brian  ", "Rider:" + std::string(31, ' ') + "Brian"},
      {std::string(50, 'L'), "", std::string(41, 'L') + " "},
      {"Status:", "", "Status:" + std::string(35, ' ')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label + "|" + c.value);
    EXPECT_EQ(F::LabelValueLine(c.label, c.value), c.want);
    EXPECT_EQ(F::LabelValueLine(c.label, c.value).size(), 42u);
  }
}

// Appends to the caller's vector, breaking at the last blank within 42 columns and centring each
// piece when asked. "Sunrise … Depot" (34) gets 4 pads, "Kilimani Estate" (15) gets 13.
TEST(SlipLines, AddWrapped) {
  const std::string fifty = "Sunrise Gas and Water Refill Depot Kilimani Estate";  // 50 chars
  struct TCase {
    std::string text;
    bool centred;
    std::vector<std::string> want;
  } cases[] = {
      {fifty, true, {"    Sunrise Gas and Water Refill Depot", "             Kilimani Estate"}},
      {std::string(60, 'W'), true, {std::string(42, 'W'), std::string(12, ' ') + std::string(18, 'W')}},
      {std::string(60, 'W'), false, {std::string(42, 'W'), std::string(18, 'W')}},
      // The only blank sits before column 13, so the line is cut hard.
      {std::string(11, 'A') + " " + std::string(40, 'B'), false,
       {std::string(11, 'A') + " " + std::string(30, 'B'), std::string(10, 'B')}},
      {"   ", false, {}},
      {"  short  ", false, {"short"}},
      {std::string(42, 'x'), false, {std::string(42, 'x')}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Seeding "kept" shows the call appends and never clears existing lines.
    std::vector<std::string> lines = {"kept"};
    F::AddWrapped(lines, c.text, c.centred);
    std::vector<std::string> want = {"kept"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(lines, want);
  }
}

// The depot name is upper-cased before wrapping; the branch line keeps its case and follows the
// two wrapped lines.
TEST_F(SlipTest, LongDepotNameWrapsCentredOnTheTextSlip) {
  s_.depot_name = "Sunrise Gas and Water Refill Depot Kilimani Estate";
  std::vector<std::string> lines = TextLines();
  EXPECT_EQ(lines[0], "    SUNRISE GAS AND WATER REFILL DEPOT");
  EXPECT_EQ(lines[1], "             KILIMANI ESTATE");
  EXPECT_EQ(lines[2], "             Kilimani Branch");
}

// Cuts count bytes but never leave half a UTF-8 character.
TEST(SlipLines, CutsKeepUtf8CharactersWhole) {
  const std::string e_acute = "\xC3\xA9";
  // Byte 42 falls inside the two-byte é, so the whole character is dropped and 41 bytes remain.
  EXPECT_EQ(F::CenterLine(std::string(41, 'a') + e_acute + "zz"), std::string(41, 'a'));
  // The value is 23 bytes, past the 22 cap; dropping é leaves 21 and the padding grows to 12.
  EXPECT_EQ(F::LabelValueLine("Customer:", std::string(21, 'b') + e_acute),
            "Customer:" + std::string(12, ' ') + std::string(21, 'b'));
  std::vector<std::string> lines;
  F::AddWrapped(lines, std::string(41, 'c') + e_acute + "dd", false);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(41, 'c'), e_acute + "dd"}));
}

TEST(SlipPieces, HtmlEscapeAndCsvField) {
  // Escapes &, <, > and " but leaves '. An existing entity is escaped again, so &amp; becomes
  // &amp;amp;.
  EXPECT_EQ(F::HtmlEscape("a&b<c>d\"e'f &amp;"), "a&amp;b&lt;c&gt;d&quot;e'f &amp;amp;");
  struct TCase {
    const char* in;
    const char* want;
  } csv[] = {
      {"plain", "plain"},
      {" padded ; semi ", " padded ; semi "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "two  lines"},
      {"x\ny,z", "\"x y,z\""},
      {"", ""},
  };
  for (const TCase& c : csv) EXPECT_EQ(F::CsvField(c.in), c.want) << c.in;
}

TEST(SlipPieces, BarcodeWorkedExample) {
  // Eleven characters yield 22 bars in a 107-wide image, and the caption sits at x = 53, half the
  // width rounded down.
  std::string svg = F::BarcodeSvg("GW-2025-001");
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"107\" height=\"42\" "
                              "viewBox=\"0 0 107 42\" style=\"display:block;margin:0 auto\">"
                              "<rect x=\"8\" y=\"4\" width=\"3\" height=\"26\" fill=\"#0f172a\"/>"
                              "<rect x=\"13\" y=\"4\" width=\"2\" height=\"26\" fill=\"#0f172a\"/>"
                              "<rect x=\"18\" y=\"4\" width=\"1\" height=\"26\" fill=\"#0f172a\"/>"
                              "<rect x=\"21\" y=\"4\" width=\"2\" height=\"26\" fill=\"#0f172a\"/>"))
      << svg;
  EXPECT_EQ(Count(svg, "<rect "), 22u);
  EXPECT_TRUE(svg.ends_with("<text x=\"53\" y=\"39\" text-anchor=\"middle\" font-family=\"monospace\" "
                            "font-size=\"8.5\" fill=\"#334155\">GW-2025-001</text></svg>"));

  // An empty code leaves a 16-wide image with no bars and the caption at its centre, x = 8.
  std::string empty = F::BarcodeSvg("");
  EXPECT_NE(empty.find("width=\"16\" height=\"42\" viewBox=\"0 0 16 42\""), std::string::npos);
  EXPECT_EQ(Count(empty, "<rect "), 0u);
  EXPECT_NE(empty.find("<text x=\"8\" y=\"39\""), std::string::npos);
  EXPECT_NE(F::BarcodeSvg("A&\"").find(">A&amp;&quot;</text>"), std::string::npos);
}

// Expected markup for one top-arc letter, rotated about the centre (75,75) of the 150-unit
// viewBox.
std::string TopLetter(const std::string& angle, const std::string& glyph) {
  return "<text x=\"75\" y=\"26.2\" text-anchor=\"middle\" transform=\"rotate(" + angle + " 75 75)\">" + glyph +
         "</text>";
}

TEST(SlipPieces, StampTopArc) {
  TDepotSettings s;
  s.depot_name = "abc";
  std::string svg = F::StampSvg(s, "2025-03-07 14:05:09", "");
  // Three letters 7.20 degrees apart, centred on 0 and upper-cased. A blank status word gives
  // DISPATCHED in the default colour.
  EXPECT_NE(svg.find(TopLetter("-7.20", "A") + TopLetter("0.00", "B") + TopLetter("7.20", "C")), std::string::npos);
  EXPECT_NE(svg.find("font-size=\"9.5\" font-weight=\"900\" fill=\"#0891b2\">DISPATCHED</text></svg>"),
            std::string::npos);

  s.depot_name = " Q ";
  // Surrounding blanks are trimmed, so " Q " is one letter at 0 degrees.
  EXPECT_EQ(Count(F::StampSvg(s, "", "x"), "y=\"26.2\""), 1u);
  EXPECT_NE(F::StampSvg(s, "", "x").find(TopLetter("0.00", "Q")), std::string::npos);

  // A blank keeps its slot: the neighbours sit where "A_B" would put them.
  s.depot_name = "A B";
  svg = F::StampSvg(s, "", "");
  EXPECT_NE(svg.find(TopLetter("-7.20", "A") + TopLetter("7.20", "B")), std::string::npos);

  // 40 letters: cut to 32 and the step narrows to 192/31.
  s.depot_name = std::string(40, 'm');
  svg = F::StampSvg(s, "", "");
  // 32 letters over 31 steps of 192/31 span exactly -96 to 96 degrees.
  EXPECT_EQ(Count(svg, "y=\"26.2\""), 32u);
  EXPECT_NE(svg.find(TopLetter("-96.00", "M")), std::string::npos);
  EXPECT_NE(svg.find(TopLetter("96.00", "M")), std::string::npos);

  s.depot_name = "";
  // An empty depot name leaves the top arc with no letters.
  EXPECT_EQ(Count(F::StampSvg(s, "", ""), "y=\"26.2\""), 0u);

  // A character outside ASCII is one letter, never split across two.
  s.depot_name = "caf\xC3\xA9";
  svg = F::StampSvg(s, "", "");
  EXPECT_EQ(Count(svg, "y=\"26.2\""), 4u);
  EXPECT_NE(svg.find(">\xC3\xA9</text>"), std::string::npos);
}

TEST(SlipPieces, StampBottomArcAndCentre) {
  TDepotSettings s;
  s.brand_color = "#ea580c";
  // Leading blanks in the date and status are trimmed, and the status is upper-cased for the
  // centre word.
  std::string svg = F::StampSvg(s, " 2025-03-07 14:05:09", " delivered ");
  // "TOVANI GAS * 2025-03-07": 23 slots 5.40 apart, three of them blank.
  EXPECT_EQ(Count(svg, "y=\"130.8\""), 20u);
  // The bottom arc runs the other way: the first slot sits at +59.40 and the last at -59.40, since
  // 22 steps * 5.40 = 118.80.
  EXPECT_NE(svg.find("<text x=\"75\" y=\"130.8\" text-anchor=\"middle\" transform=\"rotate(59.40 75 75)\">T</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("transform=\"rotate(0.00 75 75)\">&#8226;</text>"), std::string::npos);
  EXPECT_NE(svg.find("transform=\"rotate(-59.40 75 75)\">7</text>"), std::string::npos);
  EXPECT_NE(svg.find(">DELIVERED</text></svg>"), std::string::npos);
  EXPECT_NE(svg.find(">LPG &amp; WATER</text>"), std::string::npos);
  // The brand colour appears six times in the stamp, matching the six counted in the escape test.
  EXPECT_EQ(Count(svg, "#ea580c"), 6u);
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"112\" height=\"112\" "
                              "viewBox=\"0 0 150 150\" style=\"display:block;transform:rotate(-8deg);opacity:0.92\">"));
}

// A data URI has its surrounding blanks trimmed and every double quote removed before going into
// src.
TEST(SlipPieces, LogoImageOrCrest) {
  TDepotSettings s;
  s.logo_data_uri = "  data:image/png;base64,AB\"CD\" onload=\"x  ";
  EXPECT_EQ(F::LogoHtml(s, 44),
            "<img src=\"data:image/png;base64,ABCD onload=x\" alt=\"Depot Logo\" width=\"44\" height=\"44\" "
            "style=\"display:block;width:44px;height:44px;object-fit:contain;border-radius:10px\">");
  // Web links, an upper-case scheme, empty text and non-image data all fall back to the SVG crest
  // in the default colour.
  for (const char* not_data : {"https://example.com/logo.png", "DATA:IMAGE/png;base64,AA", "", "data:text/html,x"}) {
    s.logo_data_uri = not_data;
    std::string crest = F::LogoHtml(s, 52);
    EXPECT_TRUE(crest.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"52\" height=\"52\" "
                                  "viewBox=\"0 0 72 72\" style=\"display:block\">"))
        << not_data;
    EXPECT_NE(crest.find("<stop offset=\"0%\" stop-color=\"#0891b2\"/>"), std::string::npos);
    EXPECT_EQ(Count(crest, "<path "), 4u);
  }
}

}  // namespace
}  // namespace tovani
