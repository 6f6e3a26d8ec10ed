#include "depot_api/body_fields.h"

namespace tovani {

int32_t TBodyFields::Integer(const char* name, const char* alias, int32_t def) {
  if (error_.empty() && !JsonIntegerFits(body_, name, alias))
    error_ = std::string("The number given for ") + (JsonHas(body_, name, nullptr) ? name : alias) +
             " is out of range.";
  return JsonInteger(body_, name, alias, def);
}

}  // namespace tovani
