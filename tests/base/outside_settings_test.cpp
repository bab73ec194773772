// The table of settings that point outside: the README documents exactly its variables, and an
// override is read only when set and not empty.
#include "base/outside_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The variables named in the first column of the README's settings table ("| `NAME` |" or
// "| `NAME=value` |").
std::set<std::string> readme_variables() {
  std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/README.md");
  EXPECT_TRUE(in) << "README.md not found";
  std::set<std::string> names;
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Settings that point outside";
    if (!in_section || line.rfind("| `", 0) != 0) continue;
    auto end = line.find_first_of("`=", 3);
    names.insert(line.substr(3, end - 3));
  }
  return names;
}

}  // namespace

TEST(OutsideSettings, TheReadmeListsEveryVariableOfTheTableAndNoOther) {
  std::set<std::string> table;
  for (const auto& s : ostrel::outside::kAll) {
    EXPECT_TRUE(table.insert(std::string(s.env)).second) << "variable used twice: " << s.env;
  }
  EXPECT_EQ(readme_variables(), table);
}

TEST(OutsideSettings, AnOverrideCountsOnlyWhenSetAndNotEmpty) {
  const auto& s = ostrel::outside::kWebServiceUrl;
  const std::string env(s.env);
  ::unsetenv(env.c_str());
  EXPECT_EQ(ostrel::override_of(s), std::nullopt);
  EXPECT_EQ(ostrel::value_of(s), s.fallback);
  ::setenv(env.c_str(), "", 1);
  EXPECT_EQ(ostrel::override_of(s), std::nullopt);
  EXPECT_EQ(ostrel::value_of(s), s.fallback);
  ::setenv(env.c_str(), "http://127.0.0.1:9/x", 1);
  EXPECT_EQ(ostrel::override_of(s), "http://127.0.0.1:9/x");
  EXPECT_EQ(ostrel::value_of(s), "http://127.0.0.1:9/x");
  ::unsetenv(env.c_str());
}
