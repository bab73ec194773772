#pragma once
// Whether a text shows nothing: empty, or only Unicode white space (U+0009–U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Bytes that are not
// UTF-8 count as text.
#include <string_view>

namespace ostrel {

bool is_blank_text(std::string_view utf8);

}  // namespace ostrel
