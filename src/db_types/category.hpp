#pragma once
#include <cstdint>
#include <string>

namespace ostrel::db_types {

// A category id and name, as attached to keywords in the keyword map.
struct Category {
  int64_t id = 0;
  std::string name;
  bool operator==(const Category&) const = default;
};

}  // namespace ostrel::db_types
