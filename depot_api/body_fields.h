// TBodyFields: the depot routes' reader of a parsed request body. Texts and
// numbers read as the JSON field readers read them; an integer member whose
// number does not fit 32 bits is remembered as a refusal instead of being
// read as the default (2147483648 units must not become a 1-unit sale).
#pragma once

#include <cstdint>
#include <string>

#include "base/json.h"

namespace tovani {

class TBodyFields {
 public:
  explicit TBodyFields(const TJson& body) : body_(body) {}

  std::string Text(const char* name, const char* alias, std::string_view def) const {
    return JsonText(body_, name, alias, def);
  }
  double Number(const char* name, const char* alias, double def) const { return JsonNumber(body_, name, alias, def); }
  bool Has(const char* name, const char* alias) const { return JsonHas(body_, name, alias); }
  // True for the member true, a number other than 0, or the text "true"
  // or "1"; false for anything else, and when it is missing.
  bool Flag(const char* name, const char* alias) const;
  // JsonInteger; a value out of range also records the first refusal.
  int32_t Integer(const char* name, const char* alias, int32_t def);

  // Empty when every integer read fitted; else the refusal for the first
  // that did not: "The number given for <name> is out of range."
  const std::string& Error() const { return error_; }

 private:
  const TJson& body_;
  std::string error_;
};

}  // namespace tovani
