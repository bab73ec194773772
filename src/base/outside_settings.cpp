#include "base/outside_settings.hpp"

#include <cstdlib>

namespace ostrel {

std::optional<std::string> override_of(const OutsideSetting& setting) {
  const char* v = std::getenv(std::string(setting.env).c_str());
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::string value_of(const OutsideSetting& setting) {
  return override_of(setting).value_or(std::string(setting.fallback));
}

}  // namespace ostrel
