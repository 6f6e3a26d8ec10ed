/*
 * Serialises TJson documents in three layouts through one recursive Write, escapes strings,
 * formats doubles in the engine's exponent form, parses request bodies, and reads request fields
 * by name or alias with lenient type conversion. WriteContainer handles brackets, separators and
 * indentation for objects and arrays alike, and Write recurses through it one depth level deeper
 * per container. TJsonSpacedWriter produces the same spaced layout directly from a sequence of
 * calls. It keeps one bit per open container to know whether a comma is due, and a flag so that a
 * key's value gets no separator.
 */
#include "base/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/text.h"
#include "base/utf8.h"

namespace tovani {
namespace {

// True for the bytes that are written as they are: printable ASCII other
// than the quote and the backslash.
constexpr auto kPlainJsonBytes = [] {
  std::array<bool, 256> plain{};
  // Bytes from 0x80 up stay false, so anything non-ASCII reaches the UTF-8 check below. 0x7F
  // counts as plain.
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();
bool IsPlainJsonByte(unsigned char c) { return kPlainJsonBytes[c]; }

void AppendEscaped(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  // Reserves the unescaped size plus the quotes; escapes and replacements can only make the output
  // longer.
  out.reserve(out.size() + s.size() + 2);
  for (size_t i = 0; i < s.size();) {
    // Runs of plain bytes, most of every document, are copied in one go.
    size_t run = i;
    while (run < s.size() && IsPlainJsonByte(static_cast<unsigned char>(s[run]))) ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A valid multi-byte sequence is copied whole. An invalid byte is replaced on its own, and
    // scanning resumes at the very next byte.
    size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      ++i;
    } else {
      out.append(s.data() + i, n);
      i += n;
    }
  }
}

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  AppendEscaped(out, s);
  out += '"';
}

void AppendNumber(std::string& out, const TJson& v) {
  char buf[32];
  if (v.is_number_integer()) {
    // Values above INT64_MAX are only held as unsigned, so they need the uint64_t path. 32
    // characters hold any 64-bit integer with its sign.
    auto [p, ec] = v.is_number_unsigned() ? std::to_chars(buf, buf + sizeof buf, v.get<uint64_t>())
                                          : std::to_chars(buf, buf + sizeof buf, v.get<int64_t>());
    (void)ec;
    out.append(buf, p);
  } else {
    AppendJsonDouble(out, v.get<double>());
  }
}

enum class TForm { kCompact, kSpaced, kFormatted };

void Write(std::string& out, const TJson& v, TForm form, int depth);

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

template <typename Each>
void WriteContainer(std::string& out, bool empty, char open, char close, TForm form, int depth, Each each) {
  if (empty) {
    out += open;
    out += close;
    return;
  }
  out += open;
  if (form == TForm::kSpaced) out += ' ';
  if (form == TForm::kFormatted) out += "\r\n";
  bool first = true;
  each([&](auto&& write_item) {
    // Separators are "," compact, ", " spaced, and ",\r\n" formatted, with the indent following on
    // the next line.
    if (!first) out += form == TForm::kCompact ? "," : form == TForm::kSpaced ? ", " : ",\r\n";
    first = false;
    if (form == TForm::kFormatted) Indent(out, depth + 1);
    write_item();
  });
  if (form == TForm::kSpaced) out += ' ';
  // The closing bracket goes on its own line at the parent's indent. Formatted, {"a":1} becomes
  // "{", then "  "a" : 1", then "}", separated by CR LF.
  if (form == TForm::kFormatted) {
    out += "\r\n";
    Indent(out, depth);
  }
  out += close;
}

void Write(std::string& out, const TJson& v, TForm form, int depth) {
  switch (v.type()) {
    case TJson::value_t::object:
      WriteContainer(out, v.empty(), '{', '}', form, depth, [&](auto&& item) {
        for (auto it = v.begin(); it != v.end(); ++it) {
          item([&] {
            AppendString(out, it.key());
            // The spaced and formatted forms share the " : " separator; only the compact form uses
            // a bare colon.
            out += form == TForm::kCompact ? ":" : " : ";
            Write(out, it.value(), form, depth + 1);
          });
        }
      });
      break;
    case TJson::value_t::array:
      WriteContainer(out, v.empty(), '[', ']', form, depth, [&](auto&& item) {
        for (const auto& e : v) item([&] { Write(out, e, form, depth + 1); });
      });
      break;
    case TJson::value_t::string: AppendString(out, v.get_ref<const std::string&>()); break;
    case TJson::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned:
    case TJson::value_t::number_float: AppendNumber(out, v); break;
    // Null and any other type, such as binary or discarded values, are written as null.
    default: out += "null"; break;
  }
}

// `name` wins when both names are present. A non-object document or an absent member gives
// nullptr, which every reader turns into its default.
const TJson* Member(const TJson& obj, const char* name, const char* alias) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  if (it != obj.end()) return &*it;
  if (alias && *alias) {
    it = obj.find(alias);
    if (it != obj.end()) return &*it;
  }
  return nullptr;
}

}  // namespace

std::string JsonEscape(std::string_view s) {
  std::string out;
  AppendEscaped(out, s);
  return out;
}

void AppendJsonEscaped(std::string& out, std::string_view s) { AppendEscaped(out, s); }

void AppendJsonDouble(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  // Sixteen digits after the point make seventeen significant digits, enough for the text to read
  // back as the same double.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 16);
  if (ec != std::errc()) {
    out += "null";
    return;
  }
  // to_chars writes "1.5000000000000000e+03"; the engine's form has an
  // upper-case E and a signed exponent of at least three digits.
  std::string_view s(buf, static_cast<size_t>(p - buf));
  size_t e = s.find('e');
  out.append(s.data(), e);
  out += 'E';
  // to_chars always writes the exponent's sign and at least two digits. "e+03" becomes "E+003",
  // while "e-308" keeps its three digits.
  out += s[e + 1];
  std::string_view digits = s.substr(e + 2);
  if (digits.size() < 3) out.append(3 - digits.size(), '0');
  out.append(digits);
}

std::string FormatJsonDouble(double v) {
  std::string out;
  AppendJsonDouble(out, v);
  return out;
}

std::string WriteJsonCompact(const TJson& doc) {
  std::string out;
  Write(out, doc, TForm::kCompact, 0);
  return out;
}

std::string WriteJsonSpaced(const TJson& doc) {
  std::string out;
  Write(out, doc, TForm::kSpaced, 0);
  return out;
}

void AppendJsonSpaced(std::string& out, const TJson& doc) { Write(out, doc, TForm::kSpaced, 0); }

std::string WriteJsonFormatted(const TJson& doc) {
  std::string out;
  Write(out, doc, TForm::kFormatted, 0);
  // Only the formatted form ends with a line break.
  out += "\r\n";
  return out;
}

std::string JsonError(std::string_view message) {
  std::string out = "{\"ok\":false,\"error\":\"";
  AppendEscaped(out, message);
  out += "\"}";
  return out;
}

std::optional<TJson> ParseJsonBody(std::string_view body) {
  // Blank bodies return before the parser runs, so they never raise.
  if (Trim(body).empty()) return std::nullopt;
  TJson doc;
  try {
    doc = TJson::parse(body.begin(), body.end());
  } catch (const TJson::exception& e) {
    // Bad syntax, or a number beyond a double's range (1e999).
    throw TJsonSyntaxError(e.what());
  }
  // A valid array or scalar body is treated like an empty one, not as a syntax error.
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

std::string JsonText(const TJson& obj, const char* name, const char* alias, std::string_view def) {
  const TJson* m = Member(obj, name, alias);
  // Only strings count: a number or boolean under this name gives the default, not its text.
  if (m && m->is_string()) return m->get<std::string>();
  return std::string(def);
}

int32_t JsonInteger(const TJson& obj, const char* name, const char* alias, int32_t def) {
  const TJson* m = Member(obj, name, alias);
  if (!m) return def;
  if (m->is_boolean()) return m->get<bool>() ? 1 : 0;
  if (m->is_number_integer()) {
    // Whole numbers outside the 32-bit range read as the default, like text.
    if (m->is_number_unsigned() && m->get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) return def;
    long long v = m->is_number_unsigned() ? static_cast<long long>(m->get<uint64_t>()) : m->get<long long>();
    if (v < INT32_MIN || v > INT32_MAX) return def;
    return static_cast<int32_t>(v);
  }
  if (m->is_number_float()) {
    double d = std::nearbyint(m->get<double>());  // halves go to the even neighbour
    // NaN fails both comparisons and so gives the default. 2.5 rounds to 2, and 3.5 to 4.
    if (!(d >= INT32_MIN && d <= INT32_MAX)) return def;
    return static_cast<int32_t>(d);
  }
  if (m->is_string()) {
    long long v;
    // Text that ParseInt refuses, or a value outside the 32-bit range, gives the default.
    if (!ParseInt(m->get<std::string>(), v) || v < INT32_MIN || v > INT32_MAX) return def;
    return static_cast<int32_t>(v);
  }
  return def;
}

double JsonNumber(const TJson& obj, const char* name, const char* alias, double def) {
  const TJson* m = Member(obj, name, alias);
  if (!m) return def;
  // Integers and floats alike are returned as double.
  if (m->is_number()) return m->get<double>();
  if (m->is_string()) {
    double v;
    return ParseDouble(m->get<std::string>(), v) ? v : def;
  }
  return def;
}

bool JsonHas(const TJson& obj, const char* name, const char* alias) { return Member(obj, name, alias) != nullptr; }

bool JsonIntegerFits(const TJson& obj, const char* name, const char* alias) {
  const TJson* m = Member(obj, name, alias);
  // An absent member, and any type JsonInteger ignores, counts as fitting. Only a value that is
  // numeric but out of range reports false.
  if (!m) return true;
  if (m->is_number_unsigned()) return m->get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX);
  if (m->is_number_integer()) {
    long long v = m->get<long long>();
    return v >= INT32_MIN && v <= INT32_MAX;
  }
  if (m->is_number_float()) {
    double d = std::nearbyint(m->get<double>());
    return d >= INT32_MIN && d <= INT32_MAX;
  }
  if (m->is_string()) {
    long long v;
    const std::string& text = m->get_ref<const std::string&>();
    if (ParseInt(text, v)) return v >= INT32_MIN && v <= INT32_MAX;
    // Digits too many for ParseInt are still a number that does not fit.
    std::string t = Trim(text);
    size_t start = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // ParseInt refused the text here. Digits alone after an optional sign mean a number too long,
    // so false. An empty text, a bare sign or any other character was never a number, so true.
    return t.size() == start || t.find_first_not_of("0123456789", start) != std::string::npos;
  }
  return true;
}

}  // namespace tovani

namespace tovani {

// Runs before every key and every value that does not follow a key. After Key, the separator is
// already written. At depth 0 there is no container. Otherwise the container's bit chooses ", " or
// a leading " ", then is set, giving { "a" : 1, "b" : 2 }.
void TJsonSpacedWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  // Depth 1 uses bit 0, so the stack covers 64 nested containers.
  uint64_t bit = uint64_t{1} << (depth_ - 1);
  out_ += (has_items_ & bit) ? ", " : " ";
  has_items_ |= bit;
}

void TJsonSpacedWriter::Close(char bracket) {
  uint64_t bit = uint64_t{1} << (depth_ - 1);
  // A non-empty container gets a space before its bracket, while an empty one closes tight as {}.
  // Clearing the bit lets a later sibling at this depth start empty. Each Close must match an
  // earlier Begin.
  if (has_items_ & bit) out_ += ' ';
  has_items_ &= ~bit;
  --depth_;
  out_ += bracket;
}

TJsonSpacedWriter& TJsonSpacedWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  ++depth_;
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::EndObject() {
  Close('}');
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  ++depth_;
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::EndArray() {
  Close(']');
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::Key(std::string_view name) {
  BeforeValue();
  AppendString(out_, name);
  out_ += " : ";
  // The flag makes the following value skip its separator, since " : " already precedes it.
  after_key_ = true;
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::KeyToken(std::string_view token) {
  BeforeValue();
  // The token already holds the quoted name and " : ", so it is appended as it is.
  out_.append(token);
  after_key_ = true;
  return *this;
}

// Builds exactly what Key writes, so output from KeyToken and from Key is identical.
std::string TJsonSpacedWriter::MakeKeyToken(std::string_view name) {
  std::string token;
  AppendString(token, name);
  token += " : ";
  return token;
}

TJsonSpacedWriter& TJsonSpacedWriter::String(std::string_view v) {
  BeforeValue();
  AppendString(out_, v);
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::Int(int64_t v) {
  BeforeValue();
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out_.append(buf, p);
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::Double(double v) {
  BeforeValue();
  AppendJsonDouble(out_, v);
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::Bool(bool v) {
  BeforeValue();
  out_ += v ? "true" : "false";
  return *this;
}

TJsonSpacedWriter& TJsonSpacedWriter::Value(const TJson& v) {
  BeforeValue();
  // The prebuilt document is written in the same spaced layout, so it blends with the writer's own
  // output.
  AppendJsonSpaced(out_, v);
  return *this;
}

}  // namespace tovani
