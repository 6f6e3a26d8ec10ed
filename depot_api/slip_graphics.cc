// The drawn pieces of the slip and the reports: the depot logo (or the
// flame-and-drop crest), the round rubber stamp and the decorative barcode.
#include <string>
#include <vector>

#include "depot_api/receipt_formatter.h"
#include "base/text.h"

namespace tovani {

namespace {

// Every standalone SVG drawn here carries this namespace attribute.
constexpr const char* kSvgNs = "xmlns=\"http://www.w3.org/2000/svg\"";

// One filled shape of the crest: its path data and fill colour.
struct TCrestPath {
  const char* d;
  const char* fill;
};

// Drawn in array order in a 72×72 box, so each inner shape paints over its outer one.
constexpr TCrestPath kCrestPaths[] = {
    // outer flame
    {"M27 16 C32 25 38 31 38 41 C38 50 32 55 26 55 C19 55 15 49 15 41 C15 33 20 29 20 23 "
     "C23 25 24 28 24 29 C24 23 25 19 27 16 Z",
     "#fbbf24"},
    // inner flame
    {"M26.5 31 C30 36 33 40 33 45 C33 50 29.5 52 26 52 C22.5 52 20 49 20 45 C20 40 23.5 35 26.5 31 Z",
     "#fef3c7"},
    // outer drop
    {"M47 18 C51 27 58 35 58 43 C58 50 53 55 47 55 C41 55 36 50 36 43 C36 35 43 27 47 18 Z", "#ffffff"},
    // inner drop
    {"M47 26 C50 32 54 37 54 43 C54 48 51 51 47 51 C43 51 40 48 40 43 C40 37 44 32 47 26 Z", "#cffafe"},
};

// Splits UTF-8 text into characters so that a stamp letter is never half a
// character (which would leave invalid UTF-8 in the page). Stray
// continuation bytes stand alone.
std::vector<std::string> Letters(std::string_view s) {
  // One entry per character, in order.
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    // Only a lead byte (11xxxxxx) takes the continuation bytes after it, up to 4 bytes in all. For
    // example, "é1" gives {"é", "1"}.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0xC0)
      while (i + len < s.size() && len < 4 && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
    out.emplace_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// The angle step between neighbouring letters of an arc: the span shared
// out, but never wider than `max_step`. Single precision, as the stamp's
// letter positions have always been computed.
float ArcStep(size_t n, float span, float max_step) {
  // Zero or one letter has no spacing, so a single letter sits at the centre.
  if (n <= 1) return 0.0f;
  // For example, 11 letters over 192° give 19.2°, which is capped to 7.2°. Short names bunch at
  // the top, and only long names spread toward the full span.
  float step = span / static_cast<float>(n - 1);
  return step > max_step ? max_step : step;
}

// Each letter is placed straight above or below the centre (75,75), then rotated about that centre
// by an angle printed with two decimals.
std::string ArcLetter(const char* y, double angle, const std::string& glyph) {
  return "<text x=\"75\" y=\"" + std::string(y) + "\" text-anchor=\"middle\" transform=\"rotate(" +
         FormatFixed2(angle) + " 75 75)\">" + glyph + "</text>";
}

}  // namespace

std::string TReceiptFormatter::LogoHtml(const TDepotSettings& settings, int size) {
  // Trimmed first, so padding around a data URI still counts as an image.
  std::string u = Trim(settings.logo_data_uri);
  const std::string px = std::to_string(size);
  // Anything that is not an inline image, including a blank setting, falls back to the drawn
  // crest.
  if (StartsWith(u, "data:image/")) {
    // Only a quote could end the attribute early.
    u = ReplaceAll(u, "\"", "");
    return "<img src=\"" + u + "\" alt=\"Depot Logo\" width=\"" + px + "\" height=\"" + px +
           "\" style=\"display:block;width:" + px + "px;height:" + px +
           "px;object-fit:contain;border-radius:10px\">";
  }
  // The crest's gradient runs from the brand colour to a fixed teal.
  std::string svg = "<svg " + std::string(kSvgNs) + " width=\"" + px + "\" height=\"" + px +
                    "\" viewBox=\"0 0 72 72\" style=\"display:block\">"
                    "<defs><linearGradient id=\"gwCrest\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
                    "<stop offset=\"0%\" stop-color=\"" + HtmlEscape(SlipBrandColor(settings)) + "\"/>"
                    "<stop offset=\"100%\" stop-color=\"#0e7490\"/></linearGradient></defs>"
                    "<rect x=\"4\" y=\"4\" width=\"64\" height=\"64\" rx=\"16\" fill=\"url(#gwCrest)\"/>";
  // The four crest paths are appended over the rounded square.
  for (const TCrestPath& path : kCrestPaths)
    svg += "<path d=\"" + std::string(path.d) + "\" fill=\"" + path.fill + "\"/>";
  return svg + "</svg>";
}

std::string TReceiptFormatter::StampSvg(const TDepotSettings& settings, std::string_view date_text,
                                        std::string_view word) {
  // Escaped once, then used for every ring, letter and centre line.
  const std::string brand = HtmlEscape(SlipBrandColor(settings));
  std::string centre = AsciiUpper(Trim(word));
  // A blank word prints "DISPATCHED".
  if (centre.empty()) centre = "DISPATCHED";

  std::vector<std::string> top = Letters(AsciiUpper(Trim(settings.depot_name)));
  // Capped at 32 characters. Trailing single-byte blanks and control bytes are then dropped, so
  // the cut does not leave a gap that skews the arc.
  if (top.size() > 32) {
    top.resize(32);
    while (!top.empty() && top.back().size() == 1 && static_cast<unsigned char>(top.back()[0]) <= 32)
      top.pop_back();
  }
  // The bottom arc uses a fixed text plus up to 10 characters of the date.
  const std::vector<std::string> bottom = Letters("TOVANI GAS * " + Trim(date_text).substr(0, 10));

  std::string letters;
  const float top_step = ArcStep(top.size(), 192.0f, 7.2f);
  for (size_t k = 0; k < top.size(); ++k) {
    std::string glyph = HtmlEscape(top[k]);
    // Blanks keep their slot in the spacing but draw nothing.
    if (glyph == " ") continue;
    // Angles are symmetric about zero. For example, 3 letters at 7.2° sit at −7.2°, 0° and 7.2°,
    // so the name is centred over the top.
    double angle = static_cast<double>(k) * top_step - static_cast<double>(top.size() - 1) * top_step * 0.5;
    letters += ArcLetter("26.2", angle, glyph);
  }
  const float bottom_step = ArcStep(bottom.size(), 136.0f, 5.4f);
  for (size_t k = 0; k < bottom.size(); ++k) {
    if (bottom[k] == " ") continue;
    // The asterisk is drawn as a bullet.
    std::string glyph = bottom[k] == "*" ? "&#8226;" : HtmlEscape(bottom[k]);
    // The sign is reversed: letters below the centre move left when rotated clockwise, so this
    // keeps the bottom text reading left to right.
    double angle = static_cast<double>(bottom.size() - 1) * bottom_step * 0.5 - static_cast<double>(k) * bottom_step;
    letters += ArcLetter("130.8", angle, glyph);
  }

  // All rings share the centre and the brand stroke. `extra` adds raw attributes such as a dash
  // pattern.
  auto circle = [&](const char* r, const char* width, const char* extra) {
    return "<circle cx=\"75\" cy=\"75\" r=\"" + std::string(r) + "\" fill=\"none\" stroke=\"" + brand +
           "\" stroke-width=\"" + width + "\"" + extra + "/>";
  };
  // Three rings, the two arcs, and two centre lines. The whole stamp is tilted 8° and slightly
  // faded.
  return "<svg " + std::string(kSvgNs) +
         " width=\"112\" height=\"112\" viewBox=\"0 0 150 150\""
         " style=\"display:block;transform:rotate(-8deg);opacity:0.92\">" +
         circle("68", "3.2", "") + circle("63", "1", " stroke-dasharray=\"3,2\"") + circle("42", "1.6", "") +
         "<g fill=\"" + brand + "\" font-family=\"Inter,Arial,sans-serif\" font-size=\"8.4\" font-weight=\"800\">" +
         letters + "</g>" +
         "<text x=\"75\" y=\"72\" text-anchor=\"middle\" font-family=\"Inter,Arial,sans-serif\" font-size=\"10\""
         " font-weight=\"900\" fill=\"" + brand + "\">LPG &amp; WATER</text>" +
         "<text x=\"75\" y=\"85\" text-anchor=\"middle\" font-family=\"Inter,Arial,sans-serif\" font-size=\"9.5\""
         " font-weight=\"900\" fill=\"" + brand + "\">" + HtmlEscape(centre) + "</text></svg>";
}

std::string TReceiptFormatter::BarcodeSvg(std::string_view text) {
  // Bars start 8 units in from the left edge.
  long long x = 8;
  std::string bars;
  // Draws one bar at the current position, then moves past it plus a gap.
  auto bar = [&](long long width, long long advance) {
    bars += "<rect x=\"" + std::to_string(x) + "\" y=\"4\" width=\"" + std::to_string(width) +
            "\" height=\"26\" fill=\"#0f172a\"/>";
    x += width + advance;
  };
  for (char ch : text) {
    unsigned c = static_cast<unsigned char>(ch);
    // Each byte gives two bars. The first is 1–3 units wide from c % 3 + 1, then a gap of 2; the
    // second is 2 wide when bit 4 is set, else 1, then a gap of 3. For example, 'A' (65) gives
    // widths 3 and 1 and advances 9.
    bar(c % 3 + 1, 2);
    bar((c & 4) ? 2 : 1, 3);
  }
  // The drawing is 8 units wider than the end of the bars, and the caption is centred at half that
  // width. Empty text gives a 16-unit box with no bars.
  const std::string w = std::to_string(x + 8);
  return "<svg " + std::string(kSvgNs) + " width=\"" + w + "\" height=\"42\" viewBox=\"0 0 " + w +
         " 42\" style=\"display:block;margin:0 auto\">" + bars + "<text x=\"" + std::to_string((x + 8) / 2) +
         "\" y=\"39\" text-anchor=\"middle\" font-family=\"monospace\" font-size=\"8.5\" fill=\"#334155\">" +
         HtmlEscape(text) + "</text></svg>";
}

}  // namespace tovani
