/*
 * Checks how the migration loader turns a tree of files into an ordered list of migrations. Small
 * helpers build in-memory `TreeNode` trees, and each path in them is written in full from the
 * root, as in "1-a/up.sql". A parameterised suite runs every tree through `load_migrations` and
 * checks either the exact `LoaderError` message or the labels in the order returned. Separate
 * tests check the up and down contents of each entry, how `tree_from_files` builds directories
 * from a flat list of paths, and the migrations shipped with the program.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "base/embedded.hpp"
#include "base/migrations.hpp"

using namespace ostrel::migrations;

namespace {

// The default contents are a valid statement, so cases that only test names never fail the
// contents check.
TreeNode file(std::string path, std::string contents = "SELECT 1;") {
  return TreeNode::file(std::move(path), std::move(contents));
}
// With no children given, this makes an empty directory, which the loader reports as a migration
// without an up script.
TreeNode dir(std::string path, std::vector<TreeNode> children = {}) {
  return TreeNode::directory(std::move(path), std::move(children));
}
// A migration directory with an up script.
TreeNode migration(const std::string& name) { return dir(name, {file(name + "/up.sql", "-- " + name)}); }

// The loader must refuse these contents as not UTF-8, whether they sit in the up script or the
// down script.
const std::string kNotUtf8 = std::string("SELECT '") + char(0xC3) + char(0x28) + "';";

struct LoaderCase {
  const char* what;
  std::vector<TreeNode> children;
  // The test name is built from `what`, and `labels` is compared only when `error` is empty.
  std::string error;  // expected message; empty when loading succeeds
  std::vector<std::string> labels = {};
};

class LoaderRules : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderRules, AppliesTheNamingRule) {
  const auto& c = GetParam();
  // The root has an empty path, so each child's path starts with its own name.
  TreeNode root = dir("", c.children);
  if (!c.error.empty()) {
    try {
      load_migrations(root);
      // This is reached only when `load_migrations` returned without throwing; FAIL() records the
      // failure and leaves the test.
      FAIL() << "expected: " << c.error;
    } catch (const LoaderError& e) {
      // The message is compared in full, so any change to the loader's wording breaks these cases.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // Returning here keeps the label check below from running on a tree that was expected to fail.
    return;
  }
  auto list = load_migrations(root);
  std::vector<std::string> labels;
  for (auto& m : list) labels.push_back(m.label);
  // The labels come in the list's order, so this checks the ordering as well as the names.
  EXPECT_EQ(labels, c.labels);
}

// In the numeric-order case, text order would put "10-j" right after "1-a". In the leading-zero
// case, "+2" and "003" are read as 2 and 3 while the label keeps its spelling. Plain files such as
// ".DS_Store" are skipped without their contents being read.
INSTANTIATE_TEST_SUITE_P(
    Trees, LoaderRules,
    ::testing::Values(
        LoaderCase{"missing up script",
                   {dir("1-a", {file("1-a/down.sql")})},
                   "Missing upward migration file for migration 1-a"},
        LoaderCase{"empty migration directory", {dir("1-a")}, "Missing upward migration file for migration 1-a"},
        LoaderCase{"name merely ends in up.sql",
                   {dir("1-a", {file("1-a/backup-up.sql"), file("1-a/up.sql.bak")})},
                   "Missing upward migration file for migration 1-a"},
        LoaderCase{"up script only in a deeper directory",
                   {dir("1-a", {dir("1-a/old", {file("1-a/old/up.sql")})})},
                   "Missing upward migration file for migration 1-a"},
        LoaderCase{"a directory named up.sql is no script",
                   {dir("1-a", {dir("1-a/up.sql")})},
                   "Missing upward migration file for migration 1-a"},
        LoaderCase{"up script not UTF-8",
                   {dir("1-a", {file("1-a/up.sql", kNotUtf8)})},
                   "Could not load contents from 1-a/up.sql"},
        LoaderCase{"down script not UTF-8",
                   {dir("1-a", {file("1-a/down.sql", kNotUtf8), file("1-a/up.sql")})},
                   "Could not load contents from 1-a/down.sql"},
        LoaderCase{"overlong UTF-8 form",
                   {dir("1-a", {file("1-a/up.sql", std::string("\xC0\xAF"))})},
                   "Could not load contents from 1-a/up.sql"},
        LoaderCase{"no hyphen", {migration("1init")}, "Could not extract migration id from file name 1init"},
        LoaderCase{"id 0", {migration("0-zero")}, "0-zero has an incorrect migration id: migration id cannot be 0"},
        LoaderCase{"id part not a number",
                   {migration("x-a")},
                   "x-a has an incorrect migration id: the id is not a decimal number"},
        LoaderCase{"empty id part", {migration("-a")}, "-a has an incorrect migration id: the id is empty"},
        LoaderCase{"id too large",
                   {migration("99999999999999999999-a")},
                   "99999999999999999999-a has an incorrect migration id: the id is too large"},
        LoaderCase{"no readable last component",
                   {dir("1-a/", {file("1-a//up.sql")})},
                   "Could not get the directory name of migration path \"1-a/\""},
        LoaderCase{"gap in the ids", {migration("1-a"), migration("3-c")}, "Migration ids must be consecutive numbers"},
        LoaderCase{"id taken twice",
                   {migration("1-a"), migration("2-a"), migration("2-b")},
                   "Multiple migrations detected for migration id: 2"},
        LoaderCase{"only plain files",
                   {file(".gitkeep", ""), file("1-a.sql")},
                   "Directory does not contain any migration files"},
        LoaderCase{"empty tree", {}, "Directory does not contain any migration files"},
        LoaderCase{"ids placed by number, not by text order",
                   {migration("1-a"), migration("10-j"), migration("2-b"), migration("3-c"), migration("4-d"),
                    migration("5-e"), migration("6-f"), migration("7-g"), migration("8-h"), migration("9-i")},
                   "",
                   {"1-a", "2-b", "3-c", "4-d", "5-e", "6-f", "7-g", "8-h", "9-i", "10-j"}},
        LoaderCase{"leading zeros and plus sign",
                   {file(".DS_Store", "\xff\xfe"), migration("+2-b"), migration("003-c"), migration("1-a")},
                   "",
                   {"1-a", "+2-b", "003-c"}},
        LoaderCase{"the name may hold further hyphens", {migration("1-remove-browsers")}, "", {"1-remove-browsers"}}),
    [](const ::testing::TestParamInfo<LoaderCase>& info) {
      std::string n;
      // Parameter names may hold only letters, digits and underscores, so any other character
      // becomes '_': "id 0" turns into "id_0". The cast keeps `isalnum` defined for bytes above
      // 127.
      for (char ch : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(Loader, EntryCarriesUpAndDownScriptsAndLabel) {
  TreeNode root = dir("",
                      {dir("1-a", {file("1-a/down.sql", "DROP TABLE t;"), file("1-a/up.sql", "CREATE TABLE t (x);")}),
                       migration("2-b")});
  auto list = load_migrations(root);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].up, "CREATE TABLE t (x);");
  EXPECT_EQ(list[0].down, "DROP TABLE t;");
  EXPECT_EQ(list[0].label, "1-a");
  EXPECT_EQ(list[1].down, "");
}

TEST(Loader, TreeFromFilesImpliesDirectoriesAndSortsByName) {
  // Directories are never listed here; they follow from the path prefixes, and "2-b/nested" must
  // come out as a directory of its own.
  std::vector<ostrel::embedded::File> files = {
      {".gitkeep", "", false},      {"3-c/up.sql", "three", false}, {"2-b/nested/x.sql", "deep", false},
      {"2-b/up.sql", "two", false}, {"1-a.txt", "note", false},     {"1-a/up.sql", "one", false},
  };
  TreeNode root = tree_from_files(files);
  std::vector<std::string> names;
  for (auto& c : root.children) names.push_back(c.name() + (c.is_directory() ? "/" : ""));
  // The order is by name: "1-a" sorts before "1-a.txt" because it is a prefix of it, and
  // ".gitkeep" comes first.
  EXPECT_EQ(names, (std::vector<std::string>{".gitkeep", "1-a/", "1-a.txt", "2-b/", "3-c/"}));
  // Index 3 is "2-b" in the sorted order checked above.
  const TreeNode& two = root.children[3];
  EXPECT_EQ(two.path, "2-b");
  ASSERT_EQ(two.children.size(), 2u);
  EXPECT_EQ(two.children[0].path, "2-b/nested");
  EXPECT_TRUE(two.children[0].is_directory());
  EXPECT_EQ(two.children[0].children.at(0).contents, "deep");
  EXPECT_EQ(two.children[1].path, "2-b/up.sql");

  // A nested directory and stray top-level files do not stop the load, and `list[1]` is 2-b.
  auto list = load_migrations(root);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].up, "two");
  EXPECT_EQ(list[2].up, "three");
}

TEST(Loader, ShippedTreeGivesTwentyOneEntriesInIdOrder) {
  TreeNode root = tree_from_files(ostrel::embedded::migrations());
  int plain_files = 0;
  for (auto& c : root.children) plain_files += c.is_directory() ? 0 : 1;
  EXPECT_EQ(plain_files, 1);  // the folder-metadata file is skipped
  // That is 21 migration directories plus the one plain file.
  EXPECT_EQ(root.children.size(), 22u);

  auto list = embedded_migrations();
  ASSERT_EQ(list.size(), 21u);
  for (size_t k = 0; k < list.size(); ++k) {
    // The text before the first hyphen must equal k + 1, so the ids run from 1 to 21 with no gap,
    // in list order.
    EXPECT_EQ(list[k].label.substr(0, list[k].label.find('-')), std::to_string(k + 1));
    EXPECT_FALSE(list[k].up.empty());
    // No shipped migration has a down script.
    EXPECT_TRUE(list[k].down.empty());
  }
  EXPECT_EQ(list[0].label, "1-init");
  EXPECT_EQ(list[1].label, "2-add_categories_and_keywords");
  EXPECT_EQ(list[9].label, "10-add_autoincrement_to_categories_primary_key_fix");
  EXPECT_EQ(list[20].label, "21-remove_code_keyword");
}

}  // namespace
