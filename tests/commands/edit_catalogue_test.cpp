// Category and keyword editing through the router: results, refusals, rollbacks and the matcher
// rebuild that follows every catalogue change.
#include <gtest/gtest.h>

#include "commands/fakes.hpp"
#include "matcher/matcher.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

// Each test gets a fresh harness. The helpers read the database through it, and they read the
// matcher's keyword map, whose keys are lowercase keyword texts: "Python" is looked up as
// "python".
class CatalogueEditing : public ::testing::Test {
 protected:
  int64_t keyword_id(const std::string& text) {
    return h.with_db([&](sqlite::Connection& db) {
      auto st = db.prepare("SELECT id FROM keywords WHERE keyword = ?1");
      st.bind(1, text);
      // -1 stands for "no keyword with exactly this text", so a test can assert absence without a
      // throwing read.
      return st.step() ? st.column_int64(0) : int64_t{-1};
    });
  }
  int64_t links(int64_t category_id, int64_t kw) {
    // Only integer ids are concatenated into the query text, so nothing needs quoting; in these
    // tests the result is 0 or 1.
    return h.scalar("SELECT count(*) FROM category_keywords WHERE category_id = " + std::to_string(category_id) +
                    " AND keyword_id = " + std::to_string(kw));
  }
  std::optional<matcher::KeywordEntry> entry(const std::string& key) {
    auto map = h.state->keyword_map.read();
    auto it = map->find(key);
    if (it == map->end()) return std::nullopt;
    // Returns a copy, so nothing refers into the map once the read handle `map` goes out of scope.
    return it->second;
  }
  std::vector<std::string> category_names(const std::string& key) {
    std::vector<std::string> names;
    if (auto e = entry(key))
      for (auto& c : e->categories) names.push_back(c.name);
    // An absent key and a keyword without categories both give an empty list; use entry() to tell
    // them apart.
    return names;
  }
  // Rebuilds the keyword map from the database as it stands, so a later check compares against a
  // known matcher.
  void build_matcher() { matcher::generate_matcher(h.app.state<AppState>()); }

  CommandHarness h;
};

TEST_F(CatalogueEditing, InsertCategoryHandsOutNewIdsAndRefusesAUsedName) {
  // The command answers the new category's id.
  EXPECT_EQ(h.ok("insert_category", {{"categoryName", "Art"}}), 25);
  auto before = h.snapshot();
  // The refused duplicate surfaces with exactly this text.
  EXPECT_EQ(h.error("insert_category", {{"categoryName", "Art"}}),
            "Execute returned results - did you mean to call query?");
  // Equal snapshots prove that the refused insert wrote nothing.
  EXPECT_EQ(h.snapshot(), before);
  // Names compare exactly: another letter case is another category.
  EXPECT_EQ(h.ok("insert_category", {{"categoryName", "art"}}), 26);
  // Id 26 is deleted, yet the next category gets 27: deleted ids are not handed out again.
  h.ok("delete_category", {{"categoryId", 26}});
  EXPECT_EQ(h.ok("insert_category", {{"categoryName", "Crafts"}}), 27);
}

TEST_F(CatalogueEditing, UpdateCategoriesRenamesAndRebuildsTheMatcher) {
  // A successful update answers null. Category 3 holds the keyword Python, so the matcher check
  // below shows that the rebuild followed the rename.
  EXPECT_TRUE(
      h.ok("update_categories",
           {{"categories", json::array({{{"id", 3}, {"name", "Programming"}}, {{"id", 5}, {"name", "Design"}}})}})
          .is_null());
  EXPECT_EQ(h.scalar("SELECT count(*) FROM categories WHERE id = 3 AND name = 'Programming'"), 1);
  EXPECT_EQ(category_names("python"), std::vector<std::string>{"Programming"});
  // The array form of a record, and an empty list.
  h.ok("update_categories", {{"categories", json::array({json::array({4, "Support desk"})})}});
  EXPECT_EQ(h.scalar("SELECT count(*) FROM categories WHERE id = 4 AND name = 'Support desk'"), 1);
  EXPECT_TRUE(h.ok("update_categories", {{"categories", json::array()}}).is_null());
}

TEST_F(CatalogueEditing, UpdateCategoriesIsAllOrNothing) {
  // Built first so that category_names reports the state from before the refused command.
  build_matcher();
  auto before = h.snapshot();
  auto err = h.error(
      "update_categories",
      {{"categories", json::array({{{"id", 3}, {"name", "Programming"}}, {{"id", 4}, {"name", "Design"}}})}});
  // Renaming 4 to "Design" collides with category 5's name. The rename of 3, listed first, is
  // undone with it: the snapshot is unchanged and the matcher still shows "Code".
  EXPECT_EQ(err, "UNIQUE constraint failed: categories.name");
  EXPECT_EQ(h.snapshot(), before);
  EXPECT_EQ(category_names("python"), std::vector<std::string>{"Code"});
  // The failure ended in a rollback, not in a transaction left open on the connection.
  EXPECT_FALSE(h.with_db([](sqlite::Connection& db) { return db.in_transaction(); }));
}

TEST_F(CatalogueEditing, TheFixedCategoriesCannotBeRenamedOrDeleted) {
  auto before = h.snapshot();
  // Ids 0 and 1 are Uncategorized and Focus. Each is refused even when it comes after a valid
  // rename in the same list, and that rename is not kept either.
  for (int id : {0, 1}) {
    SCOPED_TRACE(id);
    auto list = json::array({{{"id", 3}, {"name", "Programming"}}, {{"id", id}, {"name", "Other"}}});
    EXPECT_EQ(h.error("update_categories", {{"categories", list}}),
              "The categories Uncategorized and Focus cannot be renamed");
    EXPECT_EQ(h.error("delete_category", {{"categoryId", id}}),
              "The categories Uncategorized and Focus cannot be deleted");
  }
  EXPECT_EQ(h.snapshot(), before);
}

TEST_F(CatalogueEditing, DeleteCategoryTakesItsLinksAndTotalsButKeepsItsKeywords) {
  // Category 5 gets a total too, so the test can show that only category 3's totals go.
  h.exec(
      "INSERT INTO daily_category_reports(category_id, seconds, date_created) VALUES (3, 60, '2024-03-01'), "
      "(5, 30, '2024-03-01');");
  int64_t python = keyword_id("Python");
  EXPECT_TRUE(h.ok("delete_category", {{"categoryId", 3}}).is_null());
  EXPECT_EQ(h.scalar("SELECT count(*) FROM category_keywords WHERE category_id = 3"), 0);
  EXPECT_EQ(h.scalar("SELECT count(*) FROM daily_category_reports WHERE category_id = 3"), 0);
  // Only category 5's row of 30 seconds is left.
  EXPECT_EQ(h.scalar("SELECT count(*) FROM daily_category_reports"), 1);
  // The keyword keeps its row and id, and its matcher entry remains with an empty category list.
  EXPECT_EQ(keyword_id("Python"), python);
  ASSERT_TRUE(entry("python"));
  EXPECT_TRUE(entry("python")->categories.empty());
  // Deleting an id that does not exist is not an error.
  EXPECT_TRUE(h.ok("delete_category", {{"categoryId", 999}}).is_null());
}

TEST_F(CatalogueEditing, InsertCategoryKeywordCreatesOrReusesTheKeyword) {
  json args = {{"categoryId", 5},       {"keyword", "Inkscape"}, {"isProductive", true},          {"submitted", true},
               {"checkInTitle", false}, {"checkInUrl", true},    {"checkInExecutableName", false}};
  // The command answers the keyword's id, and each flag lands in its own column, with is_disabled
  // starting at 0.
  auto id = h.ok("insert_category_keyword", args).get<int64_t>();
  EXPECT_EQ(h.scalar("SELECT count(*) FROM keywords WHERE id = " + std::to_string(id) +
                     " AND keyword = 'Inkscape' AND is_productive = 1 AND submitted = 1 AND check_in_title = 0 "
                     "AND check_in_url = 1 AND check_in_executable_name = 0 AND is_disabled = 0"),
            1);
  EXPECT_EQ(links(5, id), 1);
  ASSERT_TRUE(entry("inkscape"));
  EXPECT_EQ(entry("inkscape")->id, id);

  // Again, and into another category with other flags: the same keyword, its own flags kept.
  EXPECT_EQ(h.ok("insert_category_keyword", args), id);
  // Linking the same text into category 6 with other flags reuses the keyword and adds one link,
  // while its stored flags stay as first inserted.
  args["categoryId"] = 6;
  args["checkInTitle"] = true;
  args["isProductive"] = false;
  EXPECT_EQ(h.ok("insert_category_keyword", args), id);
  EXPECT_EQ(links(5, id), 1);
  EXPECT_EQ(links(6, id), 1);
  // check_in_title stays 0 and is_productive stays 1, giving 0 + 10 * 1 = 10; had the new flags
  // been written, this would be 1 + 0 = 1.
  EXPECT_EQ(h.scalar("SELECT check_in_title + 10 * is_productive FROM keywords WHERE id = " + std::to_string(id)), 10);

  // Another letter case is another keyword; a missing productivity is neutral.
  args.erase("isProductive");
  args["keyword"] = "inkscape";
  // Without "isProductive" the new keyword's is_productive is stored as NULL.
  auto other = h.ok("insert_category_keyword", args).get<int64_t>();
  EXPECT_NE(other, id);
  EXPECT_EQ(h.scalar("SELECT is_productive IS NULL FROM keywords WHERE id = " + std::to_string(other)), 1);
}

TEST_F(CatalogueEditing, InsertCategoryKeywordLinksADisabledKeywordWithoutEnablingIt) {
  int64_t python = keyword_id("Python");
  // Disabling takes the keyword out of the matcher.
  h.ok("disable_keyword", {{"keywordId", python}});
  EXPECT_FALSE(entry("python"));
  json args = {{"categoryId", 5},      {"keyword", "Python"}, {"isProductive", nullptr},      {"submitted", false},
               {"checkInTitle", true}, {"checkInUrl", true},  {"checkInExecutableName", true}};
  // Linking returns the existing id without enabling it: is_disabled stays 1 and the matcher still
  // leaves it out.
  EXPECT_EQ(h.ok("insert_category_keyword", args), python);
  EXPECT_EQ(links(5, python), 1);
  EXPECT_EQ(h.scalar("SELECT is_disabled FROM keywords WHERE id = " + std::to_string(python)), 1);
  EXPECT_FALSE(entry("python"));
}

TEST_F(CatalogueEditing, RefusedKeywordInsertsLeaveNothingBehind) {
  auto before = h.snapshot();
  json args = {{"categoryId", 999},    {"keyword", "Brand new"}, {"submitted", false},
               {"checkInTitle", true}, {"checkInUrl", true},     {"checkInExecutableName", true}};
  // The link is refused, and the keyword created for it goes with it.
  EXPECT_EQ(h.error("insert_category_keyword", args), "FOREIGN KEY constraint failed");
  EXPECT_EQ(h.snapshot(), before);
  args["categoryId"] = 3;
  // Unicode white space is blank too: no-break, ideographic, line separator, narrow no-break.
  for (const char* blank : {"", " ", "\t \n", "\u00a0\u00a0", "\u3000", " \u2028\u202f\u0085 "}) {
    args["keyword"] = blank;
    // Each text is blank once its Unicode white space is set aside, and the refusal comes before
    // anything is stored.
    EXPECT_EQ(h.error("insert_category_keyword", args), "Keyword text must not be empty");
  }
  // Linking an unknown keyword id fails its foreign key as well.
  EXPECT_EQ(h.error("insert_category_keyword_by_id", {{"categoryId", 3}, {"keywordId", 99999}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(h.snapshot(), before);
}

TEST_F(CatalogueEditing, InsertCategoryKeywordByIdLinksAndRebuilds) {
  int64_t python = keyword_id("Python");
  // The by-id link answers null, and the rebuilt matcher now lists both categories for python.
  EXPECT_TRUE(h.ok("insert_category_keyword_by_id", {{"categoryId", 5}, {"keywordId", python}}).is_null());
  EXPECT_EQ(links(5, python), 1);
  EXPECT_EQ(category_names("python"), (std::vector<std::string>{"Code", "Design"}));
}

json keyword_record(int64_t id, const std::string& text) {
  // Builds a complete update_keywords record. isProductive false is a stored 0, which differs from
  // a neutral NULL.
  return {{"id", id},
          {"keyword", text},
          {"checkInTitle", false},
          {"checkInUrl", true},
          {"checkInExecutableName", false},
          {"isProductive", false},
          {"isDisabled", false}};
}

TEST_F(CatalogueEditing, UpdateKeywordsStoresEachFlagInItsOwnColumn) {
  int64_t python = keyword_id("Python");
  // The update rewrites the text and every flag of the row with that id.
  EXPECT_TRUE(h.ok("update_keywords", {{"keywords", json::array({keyword_record(python, "Python3")})}}).is_null());
  EXPECT_EQ(h.scalar("SELECT count(*) FROM keywords WHERE id = " + std::to_string(python) +
                     " AND keyword = 'Python3' AND check_in_title = 0 AND check_in_url = 1 AND "
                     "check_in_executable_name = 0 AND is_productive = 0 AND is_disabled = 0"),
            1);
  // The matcher key moves with the text, from "python" to "python3", and the productivity stays
  // false rather than neutral.
  EXPECT_FALSE(entry("python"));
  ASSERT_TRUE(entry("python3"));
  EXPECT_EQ(entry("python3")->productivity, std::optional<bool>(false));

  // Without "isProductive" it is neutral; disabling and enabling again go through the same command.
  auto rec = keyword_record(python, "Python3");
  rec.erase("isProductive");
  rec["isDisabled"] = true;
  h.ok("update_keywords", {{"keywords", json::array({rec})}});
  // Checks both columns at once: the product of the two tests is 1 only if productivity is NULL
  // and the keyword is disabled.
  EXPECT_EQ(h.scalar("SELECT is_productive IS NULL AND is_disabled FROM keywords WHERE id = " + std::to_string(python)),
            1);
  EXPECT_FALSE(entry("python3"));
  rec["isDisabled"] = false;
  h.ok("update_keywords", {{"keywords", json::array({rec})}});
  // Setting isDisabled to false brings the entry back into the matcher.
  EXPECT_TRUE(entry("python3"));
  EXPECT_TRUE(h.ok("update_keywords", {{"keywords", json::array()}}).is_null());
}

TEST_F(CatalogueEditing, RefusedKeywordUpdatesChangeNothing) {
  int64_t python = keyword_id("Python"), swift = keyword_id("Swift");
  auto before = h.snapshot();
  // The second record takes the text of a third keyword: the first stays as it was.
  EXPECT_EQ(
      h.error("update_keywords",
              {{"keywords", json::array({keyword_record(python, "Python3"), keyword_record(swift, "TypeScript")})}}),
      "UNIQUE constraint failed: keywords.keyword");
  EXPECT_EQ(h.error("update_keywords",
                    {{"keywords", json::array({keyword_record(python, "Python3"), keyword_record(swift, "\u00a0")})}}),
            "Keyword text must not be empty");
  auto no_title = keyword_record(python, "Python3");
  no_title.erase("checkInTitle");
  // A missing field is reported with the name of the argument and of the command, so the message
  // points at the bad record.
  auto err = h.error("update_keywords", {{"keywords", json::array({no_title})}});
  EXPECT_NE(err.find("keywords"), std::string::npos) << err;
  EXPECT_NE(err.find("update_keywords"), std::string::npos) << err;
  EXPECT_EQ(h.snapshot(), before);
}

TEST_F(CatalogueEditing, UnlinkingAndDisablingRebuildTheMatcher) {
  int64_t python = keyword_id("Python");
  build_matcher();
  // Unlinking keeps the keyword in the matcher, with no categories.
  EXPECT_TRUE(h.ok("delete_category_keyword", {{"categoryId", 3}, {"keywordId", python}}).is_null());
  EXPECT_EQ(links(3, python), 0);
  ASSERT_TRUE(entry("python"));
  EXPECT_TRUE(entry("python")->categories.empty());
  // A link that does not exist, and a keyword that does not exist, are no errors.
  EXPECT_TRUE(h.ok("delete_category_keyword", {{"categoryId", 3}, {"keywordId", python}}).is_null());
  EXPECT_TRUE(h.ok("disable_keyword", {{"keywordId", 99999}}).is_null());
  EXPECT_TRUE(h.ok("disable_keyword", {{"keywordId", python}}).is_null());
  EXPECT_FALSE(entry("python"));
  // Disabling keeps the keyword's row; only its matcher entry goes.
  EXPECT_EQ(h.scalar("SELECT count(*) FROM keywords WHERE id = " + std::to_string(python)), 1);
}

TEST_F(CatalogueEditing, AFailedRebuildIsReportedWhileTheChangeStays) {
  int64_t python = keyword_id("Python");
  // The rebuild reads the categories by name; without the table it fails after the unlink.
  h.exec("ALTER TABLE categories RENAME TO categories_gone;");
  // The unlink is committed before the rebuild runs, so the error is reported while the unlink
  // stays, as links() shows.
  auto err = h.error("delete_category_keyword", {{"categoryId", 3}, {"keywordId", python}});
  EXPECT_NE(err.find("categories"), std::string::npos) << err;
  EXPECT_EQ(links(3, python), 0);
}

// The keyword length bound: a text of exactly the bound is taken, one byte more (or a megabyte)
// is refused by both commands before anything is stored.
TEST_F(CatalogueEditing, OverLongKeywordTextsAreRefused) {
  // A text of exactly the bound is accepted; `id` below is that keyword's id.
  const std::string longest(matcher::kMaxKeywordBytes, 'k');
  const std::string refusal = "Keyword text must be at most " + std::to_string(matcher::kMaxKeywordBytes) +
                              " bytes long";
  json args = {{"categoryId", 3},      {"keyword", longest}, {"submitted", false},
               {"checkInTitle", true}, {"checkInUrl", true}, {"checkInExecutableName", true}};
  int64_t id = h.ok("insert_category_keyword", args);
  int64_t python = keyword_id("Python");
  auto before = h.snapshot();
  for (size_t size : {matcher::kMaxKeywordBytes + 1, size_t{1} << 20}) {
    args["keyword"] = std::string(size, 'k');
    // rfind(refusal, 0) == 0 means that the error starts with the refusal, whatever follows it.
    EXPECT_EQ(h.error("insert_category_keyword", args).rfind(refusal, 0), 0u) << size;
    // The over-long text sits in the second record, so the valid rename of Python before it must
    // be dropped too.
    auto err = h.error(
        "update_keywords",
        {{"keywords", json::array({keyword_record(python, "Python3"), keyword_record(id, std::string(size, 'u'))})}});
    EXPECT_EQ(err.rfind(refusal, 0), 0u) << size;
  }
  // Both sizes were refused by both commands with nothing stored.
  EXPECT_EQ(h.snapshot(), before);
  // Updating to a text of exactly the bound is accepted.
  EXPECT_TRUE(
      h.ok("update_keywords", {{"keywords", json::array({keyword_record(id, std::string(longest.size(), 'u'))})}})
          .is_null());
}

}  // namespace
}  // namespace ostrel::testing
