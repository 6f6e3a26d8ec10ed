/*
 * Reads request body members: integers that do not fit 32 bits leave the first refusal in error_,
 * and flags are read leniently from booleans, numbers or text.
 */
#include "depot_api/body_fields.h"

namespace tovani {

int32_t TBodyFields::Integer(const char* name, const char* alias, int32_t def) {
  // Only the first refusal is kept; the value is still read and returned for every call.
  if (error_.empty() && !JsonIntegerFits(body_, name, alias))
    error_ = std::string("The number given for ") + (JsonHas(body_, name, nullptr) ? name : alias) +
             " is out of range.";
  return JsonInteger(body_, name, alias, def);
}

bool TBodyFields::Flag(const char* name, const char* alias) const {
  if (!body_.is_object()) return false;
  auto it = body_.find(name);
  // An empty alias is skipped, so only the main name is looked up.
  if (it == body_.end() && alias && *alias) it = body_.find(alias);
  if (it == body_.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    return text == "true" || text == "1";
  }
  return false;
}

}  // namespace tovani
