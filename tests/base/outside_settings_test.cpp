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

// Every variable of the table is read, an override counts only when set and not empty, and the
// set read at start-up stays as it was when the environment changes later.
TEST(OutsideSettings, ReadOnceFromTheEnvironmentWhenSetAndNotEmpty) {
  using ostrel::OutsideSettings;
  const auto& url = ostrel::outside::kWebServiceUrl;
  const auto& endpoint = ostrel::outside::kUpdateEndpoint;
  for (const auto& s : ostrel::outside::kAll) ::unsetenv(std::string(s.env).c_str());
  ::setenv(std::string(url.env).c_str(), "", 1);
  const OutsideSettings unset = OutsideSettings::from_environment();
  for (const auto& s : ostrel::outside::kAll) {
    EXPECT_EQ(unset.override_of(s), std::nullopt) << s.env;
    EXPECT_EQ(unset.value_of(s), s.fallback) << s.env;
  }

  for (const auto& s : ostrel::outside::kAll) ::setenv(std::string(s.env).c_str(), std::string(s.env).c_str(), 1);
  const OutsideSettings set = OutsideSettings::from_environment();
  for (const auto& s : ostrel::outside::kAll) ::unsetenv(std::string(s.env).c_str());
  ::setenv(std::string(endpoint.env).c_str(), "http://127.0.0.1:9/later", 1);
  for (const auto& s : ostrel::outside::kAll) {
    EXPECT_EQ(set.override_of(s), std::string(s.env));
    EXPECT_EQ(set.value_of(s), s.env);
  }
  ::unsetenv(std::string(endpoint.env).c_str());

  // A set made by hand works the same way: an empty value is no override.
  OutsideSettings made;
  made.set(url, "http://127.0.0.1:9/x");
  EXPECT_EQ(made.value_of(url), "http://127.0.0.1:9/x");
  made.set(url, "");
  EXPECT_EQ(made.override_of(url), std::nullopt);
  EXPECT_EQ(made.value_of(url), url.fallback);
}
