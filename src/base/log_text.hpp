#pragma once
// Text from outside the process (what the web service sends, errors that quote it) as it may go
// into the log: one line of valid UTF-8 that a terminal shows as it stands. Control characters
// (C0, DEL and the C1 range, which terminals read as escape sequences) are written "\xHH" or
// "\u00HH", CR, LF and TAB as "\r", "\n" and "\t", and each byte that is not part of a UTF-8
// character as "\xHH". Everything else, the backslash included, is kept, so escaping an escaped
// text changes nothing.
#include <string>
#include <string_view>

namespace ostrel {

std::string log_safe_text(std::string_view text);

}  // namespace ostrel
