// How a window's X properties become an application identity and a title, without a display.
#include <gtest/gtest.h>

#include "desktop/desktop.hpp"
#include "desktop/x11/x11_identity.hpp"

using namespace ostrel::desktop;
using namespace ostrel::desktop::x11;

// Each case runs one WindowIdentity (instance, class, GTK id, pid) through application_of with the
// same window id and own pid, then checks bundle, name and pid.
TEST(X11Identity, ApplicationOfAWindow) {
  struct Case {
    const char* what;
    WindowIdentity identity;
    std::optional<std::string> bundle, name;
    int64_t pid;
  };
  // The last case uses this pid, so its bundle becomes kOwnBundleIdentifier even though a GTK id
  // is present.
  const int64_t own = 4242;
  const uint64_t window = 0x2a00007;
  // A missing or zero pid yields the base plus the window id, giving each such window an
  // application of its own.
  const int64_t synthetic = kSyntheticApplicationBase + 0x2a00007;
  std::vector<Case> cases = {
      {"class and pid", {"gedit", "Gedit", std::nullopt, 77}, "gedit", "Gedit", 77},
      {"gtk id wins for the bundle",
       {"nautilus", "Org.gnome.Nautilus", "org.gnome.Nautilus", 78},
       "org.gnome.Nautilus",
       "Org.gnome.Nautilus",
       78},
      {"instance only", {"xterm", std::nullopt, std::nullopt, 79}, "xterm", "xterm", 79},
      {"empty parts count as missing", {"", "Foo", "", 80}, "Foo", "Foo", 80},
      {"nothing at all", {std::nullopt, std::nullopt, std::nullopt, 81}, std::nullopt, std::nullopt, 81},
      {"no pid: an application of its own", {"a", "A", std::nullopt, std::nullopt}, "a", "A", synthetic},
      {"pid 0 is no pid", {"a", "A", std::nullopt, 0}, "a", "A", synthetic},
      {"our own process",
       {"ostrel", "Ostrel", "org.example.Other", own},
       std::string(kOwnBundleIdentifier),
       "Ostrel",
       own},
  };
  for (const auto& c : cases) {
    auto app = application_of(c.identity, window, own);
    EXPECT_EQ(app.bundle_identifier, c.bundle) << c.what;
    EXPECT_EQ(app.localized_name, c.name) << c.what;
    EXPECT_EQ(app.process_identifier, c.pid) << c.what;
  }
  // Linux caps pids at 2^22, so synthetic ids cannot clash with real ones.
  EXPECT_GT(kSyntheticApplicationBase, int64_t{1} << 22) << "above the largest Linux pid";
}

TEST(X11Identity, WmClassBytes) {
  WindowIdentity id;
  // WM_CLASS is two NUL-terminated strings, instance then class; the explicit length keeps the
  // embedded NULs.
  parse_wm_class(std::string("navigator\0Firefox\0", 18), id);
  EXPECT_EQ(id.res_name, "navigator");
  EXPECT_EQ(id.res_class, "Firefox");
  // Parsing again overwrites the earlier fields: a lone string leaves the class empty.
  parse_wm_class(std::string("only", 4), id);
  EXPECT_EQ(id.res_name, "only");
  EXPECT_EQ(id.res_class, std::nullopt);
  parse_wm_class(std::string("x\0Y", 3), id);  // class without its terminator
  EXPECT_EQ(id.res_class, "Y");
}

TEST(X11Identity, TitleBytesBecomeValidUtf8) {
  struct Case {
    std::string in, out;
  };
  // The UTF-8 encoding of U+FFFD, the replacement character.
  const std::string bad = "\xEF\xBF\xBD";
  // Each byte of an invalid sequence becomes one replacement, so overlong gives two, surrogate
  // three, and past U+10FFFF four.
  std::vector<Case> cases = {
      {"plain", "plain"},
      {"Grüße – 日本 😀", "Grüße – 日本 😀"},
      {"a\xff"
       "b",
       "a" + bad + "b"},
      {"\xc3", bad},                                // cut short
      {"\xc0\xaf", bad + bad},                      // overlong
      {"\xed\xa0\x80", bad + bad + bad},            // surrogate
      {"\xf4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_utf8(c.in), c.out) << c.in;
  // Each Latin-1 byte maps to its own code point, so 0xE9 becomes the two-byte é.
  EXPECT_EQ(latin1_to_utf8("caf\xe9"), "café");
}
