#include "base/blank_text.hpp"

#include <cstdint>

namespace ostrel {
namespace {

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank_text(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    uint32_t c = b(i);
    size_t n = 1;
    if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
      c = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F), n = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
      c = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F), n = 3;
      if (c < 0x800) return false;  // an overlong form is not UTF-8
    } else if (c >= 0x80) {
      return false;  // any other sequence is visible text (or not UTF-8): not white space
    }
    if (!is_white_space(c)) return false;
    i += n;
  }
  return true;
}

}  // namespace ostrel
