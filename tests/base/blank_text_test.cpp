#include "base/blank_text.hpp"

#include <gtest/gtest.h>

TEST(BlankText, OnlyUnicodeWhiteSpaceIsBlank) {
  struct Case {
    const char* text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\n\v\f\r", true},
      {"\u00a0", true},  // no-break space
      {"\u0085\u1680\u2000\u200a\u2028\u2029", true},
      {"\u202f\u205f\u3000", true},
      {"\u00a0mail\u00a0", false},
      {"\u200b", false},  // zero width space is not white space
      {"\u00e9", false},
      {"\xC2", false},          // cut UTF-8 is text, not space
      {"\xE0\x80\xA0", false},  // an overlong form of " "
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ostrel::is_blank_text(c.text), c.blank) << c.text;
}
