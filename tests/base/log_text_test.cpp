#include "base/log_text.hpp"

#include <gtest/gtest.h>

using ostrel::log_safe_text;

TEST(LogSafeText, EscapesControlsAndBytesThatAreNotUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u009b2J"},                              // C1 control, read by terminals as ESC [
      {"\xff\xfe", "\\xff\\xfe"},                    // never UTF-8
      {"\xc3", "\\xc3"},                             // cut character
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xe2\x80x", "\\xe2\\x80x"},                  // a lead byte followed by a plain one
      {"back\\slash \\x1b", "back\\slash \\x1b"},    // kept: escaping twice changes nothing
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(log_safe_text(in), out) << in;
    EXPECT_EQ(log_safe_text(log_safe_text(in)), out) << in;
  }
}
