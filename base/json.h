// The engine's JSON document model (nlohmann's ordered_json, which keeps
// member order) and the three written forms every document uses:
//  - compact:   {"ok":true,"id":12}           (fixed templates)
//  - spaced:    { "ok" : true, "a" : [] }      (API documents)
//  - formatted: one member per line, two-space indent, CR LF after each line
// Doubles are written in exponent form (1.5000000000000000E+003), integers as
// digits. Strings are escaped with the short escapes, \u00XX (upper-case hex)
// for other controls, the solidus left alone, UTF-8 kept; invalid UTF-8 bytes
// become U+FFFD so the output is always valid JSON.
//
// Also the request-field readers that every route uses.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovani {

using TJson = nlohmann::ordered_json;

// Escapes a string's content (no surrounding quotes).
std::string JsonEscape(std::string_view s);
// The same, appended to `out`.
void AppendJsonEscaped(std::string& out, std::string_view s);
// "1.5000000000000000E+003"; non-finite values are written as null.
std::string FormatJsonDouble(double v);
// The same, appended to `out` (no temporary text per number).
void AppendJsonDouble(std::string& out, double v);

std::string WriteJsonCompact(const TJson& doc);
std::string WriteJsonSpaced(const TJson& doc);
std::string WriteJsonFormatted(const TJson& doc);

// Appends the spaced form of `doc` to `out` (for large documents).
void AppendJsonSpaced(std::string& out, const TJson& doc);

// {"ok":false,"error":"..."} with the message escaped.
std::string JsonError(std::string_view message);

// What ParseJsonBody raises for a body that is not valid JSON: the
// client's fault, unlike other runtime errors.
struct TJsonSyntaxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Nothing for an empty or blank body or a document that is not an object;
// raises TJsonSyntaxError with the parser's message when the body is not
// valid JSON.
std::optional<TJson> ParseJsonBody(std::string_view body);

// Field readers: `name` first, else `alias` (when not empty), else `def`.
std::string JsonText(const TJson& obj, const char* name, const char* alias, std::string_view def);
int32_t JsonInteger(const TJson& obj, const char* name, const char* alias, int32_t def);
double JsonNumber(const TJson& obj, const char* name, const char* alias, double def);
bool JsonHas(const TJson& obj, const char* name, const char* alias);
// False when the member JsonInteger would read is a number, or a string
// holding a whole number, outside the 32-bit range (JsonInteger then gives
// its default, which must not stand in for what was sent); else true.
bool JsonIntegerFits(const TJson& obj, const char* name, const char* alias);

}  // namespace tovani

namespace tovani {

// Writes the spaced form straight into a string, without building a
// document first: for large listings (the dashboard state) where the
// document model's allocations would dominate.
class TJsonSpacedWriter {
 public:
  explicit TJsonSpacedWriter(std::string& out) : out_(out) {}
  TJsonSpacedWriter& BeginObject();
  TJsonSpacedWriter& EndObject();
  TJsonSpacedWriter& BeginArray();
  TJsonSpacedWriter& EndArray();
  TJsonSpacedWriter& Key(std::string_view name);
  // A member name given as its finished token, quotes and " : " included
  // (see KeyToken): for names written once per row of a long listing.
  TJsonSpacedWriter& KeyToken(std::string_view token);
  // The token KeyToken takes for `name`.
  static std::string MakeKeyToken(std::string_view name);
  TJsonSpacedWriter& String(std::string_view v);
  TJsonSpacedWriter& Int(int64_t v);
  TJsonSpacedWriter& Double(double v);
  TJsonSpacedWriter& Bool(bool v);
  // Appends an already built document as one value.
  TJsonSpacedWriter& Value(const TJson& v);

 private:
  void BeforeValue();
  void Close(char bracket);

  std::string& out_;
  // Per open container: whether it has a member yet. Bit stack, 64 deep.
  uint64_t has_items_ = 0;
  int depth_ = 0;
  bool after_key_ = false;
};

}  // namespace tovani
