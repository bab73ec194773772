/*
 * Walks the text one UTF-8 character at a time: utf8_character decodes the front, log_safe_text
 * chooses an escape or copies the character's own bytes, and append_hex writes an escape's two
 * lowercase hex digits.
 */
#include "base/log_text.hpp"

#include <cstdint>

namespace ostrel {
namespace {

// The length of the well-formed UTF-8 character at the front of `s` (no overlong form, surrogate
// or value above U+10FFFF), with its code point; 0 when the first byte begins none.
size_t utf8_character(std::string_view s, uint32_t& code) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // Leads 0xC0 and 0xC1 could only begin overlong two-byte forms, so they are refused here and the
  // overlong test below needs no two-byte case.
  size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3 A9 it
  // gives 0x03, then 0xE9.
  code = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(k) & 0x3F);
  }
  bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

void append_hex(std::string& out, const char* prefix, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

}  // namespace

std::string log_safe_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    size_t n = utf8_character(text, code);
    if (n == 0) {
      append_hex(out, "\\x", static_cast<unsigned char>(text.front()));
      // Only the one stray byte is consumed, so a valid character right after it is still read
      // whole.
      text.remove_prefix(1);
      continue;
    }
    if (code == '\n') out += "\\n";
    else if (code == '\r') out += "\\r";
    else if (code == '\t') out += "\\t";
    else if (code < 0x20 || code == 0x7F) append_hex(out, "\\x", code);
    else if (code >= 0x80 && code <= 0x9F) append_hex(out, "\\u00", code);
    else out.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace ostrel
