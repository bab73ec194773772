#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db_types/category.hpp"

namespace ostrel::matcher {

struct KeywordEntry {
  std::vector<db_types::Category> categories;
  int64_t id = 0;
  std::optional<bool> productivity;  // true productive, false unproductive, none neutral
};

// Fixed, unseeded multiplicative hash: whole 8-byte little-endian words, then one 4-, 2- and
// 1-byte piece as far as bytes remain, then 0xff; each piece: rotate left 5, xor, multiply.
struct KeywordHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const noexcept {
    constexpr uint64_t k = 0x517cc1b727220a95ULL;
    uint64_t h = 0;
    auto add = [&](uint64_t piece) { h = ((h << 5) | (h >> 59)) ^ piece, h *= k; };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
    size_t n = key.size();
    auto le = [&](size_t bytes) {
      uint64_t v = 0;
      for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
      p += bytes;
      n -= bytes;
      return v;
    };
    while (n >= 8) add(le(8));
    if (n >= 4) add(le(4));
    if (n >= 2) add(le(2));
    if (n >= 1) add(le(1));
    add(0xff);
    return static_cast<size_t>(h);
  }
};

// Key: the keyword text in ASCII lower case.
using KeywordMap = std::unordered_map<std::string, KeywordEntry, KeywordHash, std::equal_to<>>;

}  // namespace ostrel::matcher
