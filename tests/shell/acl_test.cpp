/*
 * Tests the permission table for the main window, the table type's grant and deny rules, the glob
 * matcher behind window labels, and the refusal message. Each table test builds a fresh table with
 * main_window_permissions() and asks allows() about a command name and a Caller. A Caller pairs a
 * window label with a flag telling whether the page is local. A command is granted only when its
 * exact name has a matching record and no denial matches.
 */
#include <gtest/gtest.h>

#include "shell/acl.hpp"
#include "shell/main_window_grant.hpp"

using namespace ostrel::shell;

namespace {
// A local page in the window labelled "main", which is the only caller the shipped grant admits.
const Caller kMainLocal{"main", true};
}

TEST(MainWindowGrant, HoldsTheResolvedTable) {
  auto table = main_window_permissions();
  size_t records = 0;
  // Each key maps to a list of records, so the record count can exceed the key count.
  for (auto& [key, list] : table.allowed()) {
    records += list.size();
    for (auto& r : list) {
      EXPECT_TRUE(r.local) << key;
      EXPECT_EQ(r.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(r.webviews.empty()) << key;
    }
  }
  // The table has 119 keys and 124 records, so five records sit on keys that are granted more than
  // once.
  EXPECT_EQ(table.allowed().size(), 119u);
  EXPECT_EQ(records, 124u);
  EXPECT_TRUE(table.denied().empty());
}

TEST(MainWindowGrant, GrantsWhatTheInterfaceCallsAndRefusesTheRest) {
  auto table = main_window_permissions();
  // Each of these names is granted by the table.
  for (auto cmd : {"plugin:store|get",
                   "plugin:store|set",
                   "plugin:store|save",
                   "plugin:notification|is_permission_granted",
                   "plugin:notification|request_permission",
                   "plugin:notification|notify",
                   "plugin:updater|check",
                   "plugin:updater|download_and_install",
                   "plugin:process|restart",
                   "plugin:window|is_visible",
                   "plugin:window|minimize",
                   "plugin:window|hide",
                   "plugin:window|start_dragging",
                   "plugin:window|internal_toggle_maximize",
                   "plugin:event|listen",
                   "plugin:event|unlisten",
                   "plugin:autostart|is_enabled",
                   "plugin:autostart|enable",
                   "plugin:autostart|disable",
                   "plugin:app|version",
                   "plugin:os|platform"}) {
    EXPECT_TRUE(table.allows(cmd, kMainLocal)) << cmd;
  }
  // Names are matched whole and case-sensitively. A different case, a trailing space, a module
  // without a command, and a name without the "plugin:" form are all refused, as are commands the
  // table lacks.
  for (auto cmd : {"plugin:store|clear",
                   "plugin:store|keys",
                   "plugin:http|fetch",
                   "plugin:http|fetch_send",
                   "plugin:webview|print",
                   "plugin:webview|create_webview",
                   "plugin:image|new",
                   "plugin:os|hostname",
                   "plugin:shell|execute",
                   "plugin:shell|spawn",
                   "plugin:window|close",
                   "plugin:window|show",
                   "plugin:window|set_title",
                   "plugin:window|create",
                   "plugin:app|app_hide",
                   "plugin:Store|get",
                   "plugin:store|GET",
                   "plugin:store|get ",
                   "plugin:store",
                   "plugin:",
                   "select_categories"}) {
    EXPECT_FALSE(table.allows(cmd, kMainLocal)) << cmd;
  }
}

TEST(MainWindowGrant, OnlyLocalPagesOfWindowMain) {
  auto table = main_window_permissions();
  EXPECT_FALSE(table.allows("plugin:store|get", Caller{"main", false}));  // a remote page in "main"
  // The label "main" carries no wildcard, so only the exact string matches: a different case, a
  // prefix, an extension, a leading space, and the empty label all fail.
  for (auto label : {"Main", "MAIN", "main2", "mai", "", "other", " main"}) {
    EXPECT_FALSE(table.allows("plugin:store|get", Caller{label, true})) << label;
  }
  // A key granted twice behaves like one granted once.
  EXPECT_TRUE(table.allows("plugin:process|restart", kMainLocal));
  // Being granted twice widens nothing: another window is still refused.
  EXPECT_FALSE(table.allows("plugin:process|restart", Caller{"other", true}));
}

TEST(PermissionTable, DenialsOverrideGrants) {
  // The grant covers local pages in any window, and a denial for window "secret" is then layered
  // on top of it.
  PermissionRecord r{true, {"*"}, {}};
  PermissionTable t({{"plugin:a|b", {r}}}, {{"plugin:a|b", {PermissionRecord{true, {"secret"}, {}}}}});
  EXPECT_TRUE(t.allows("plugin:a|b", Caller{"main", true}));
  EXPECT_FALSE(t.allows("plugin:a|b", Caller{"secret", true}));
}

TEST(Glob, MatchesWholeLabelsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {{"main", "main", true}, {"main", "Main", false}, {"main", "main1", false}, {"main", "", false},
               {"*", "", true},        {"*", "anything", true}, {"m*n", "main", true},    {"m*n", "mai", false},
               {"ma?n", "main", true}, {"ma?n", "man", false},  {"*-*", "a-b", true},     {"a*b*c", "abxc", true},
               {"a*b*c", "acb", false}};
  for (auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(Acl, RefusalText) {
  EXPECT_EQ(not_allowed_text("plugin:store|clear"), "Command plugin:store|clear not allowed by ACL");
}
