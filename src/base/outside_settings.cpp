/*
 * Keeps the environment overrides in a map keyed by variable name, and lookups fall back to each
 * setting's compiled-in default.
 */
#include "base/outside_settings.hpp"

#include <cstdlib>

namespace ostrel {

OutsideSettings OutsideSettings::from_environment() {
  OutsideSettings settings;
  for (const auto& setting : outside::kAll) {
    if (const char* v = std::getenv(setting.env.data())) settings.set(setting, v);
  }
  return settings;
}

OutsideSettings& OutsideSettings::set(const OutsideSetting& setting, std::string value) {
  // An empty value removes any earlier override, so an empty variable counts as unset.
  if (value.empty()) overrides_.erase(std::string(setting.env));
  else overrides_[std::string(setting.env)] = std::move(value);
  return *this;
}

std::optional<std::string> OutsideSettings::override_of(const OutsideSetting& setting) const {
  // The map's std::less<> lets the string_view key be looked up without building a string.
  auto it = overrides_.find(setting.env);
  if (it == overrides_.end()) return std::nullopt;
  return it->second;
}

std::string OutsideSettings::value_of(const OutsideSetting& setting) const {
  return override_of(setting).value_or(std::string(setting.fallback));
}

}  // namespace ostrel
