// Category and keyword lookups and searches through the router: the records' JSON, the two column
// orders, the search patterns, the no-row error, and argument decoding before any database work.
#include <gtest/gtest.h>

#include "commands/rows.hpp"
#include "commands/select_fixture.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Lookups uses the keywords 1001 to 1003 and category 1000 that QueryFixture sets up.
class Lookups : public QueryFixture {};

// Collects the "id" of each row in answer order, so comparing the result checks the order as well
// as the members.
std::vector<int64_t> ids_of(const ordered_json& list) {
  std::vector<int64_t> ids;
  for (const auto& row : list) ids.push_back(row["id"].get<int64_t>());
  return ids;
}

// The three records cover each value of isProductive: true, false and null. Comparing whole dumps
// checks field order and that flags come out as booleans, not integers. The single-row lookup and
// the two list commands must render the same text.
TEST_F(Lookups, KeywordRecordsReadTheSameThroughBothColumnOrders) {
  // alpha: title true, url false; beta: url true, title false; gamma neutral and disabled.
  const std::string alpha =
      R"({"id":1001,"keyword":"alpha","checkInTitle":true,"checkInUrl":false,"checkInExecutableName":true,"isProductive":true,"isDisabled":false})";
  const std::string beta =
      R"({"id":1002,"keyword":"beta","checkInTitle":false,"checkInUrl":true,"checkInExecutableName":false,"isProductive":false,"isDisabled":false})";
  const std::string gamma =
      R"({"id":1003,"keyword":"gamma","checkInTitle":true,"checkInUrl":true,"checkInExecutableName":true,"isProductive":null,"isDisabled":true})";
  EXPECT_EQ(h.ok("select_keyword_by_id", {{"keywordId", kProductive}}).dump(), alpha);
  EXPECT_EQ(h.ok("select_keyword_by_id", {{"keywordId", kUnproductive}}).dump(), beta);
  EXPECT_EQ(h.ok("select_keyword_by_id", {{"keywordId", kNeutral}}).dump(), gamma);
  EXPECT_EQ(h.ok("select_category_keywords", {{"categoryId", kCategory}}).dump(), "[" + alpha + "," + beta + "]");

  auto all = h.ok("select_keywords");
  // Returns an empty string when the id is missing, so a failure shows a readable difference
  // rather than a crash.
  auto find = [&](int64_t id) {
    for (const auto& row : all)
      if (row["id"] == id) return row.dump();
    return std::string();
  };
  EXPECT_EQ(find(kProductive), alpha);
  EXPECT_EQ(find(kNeutral), gamma);  // disabled keywords are listed
}

TEST_F(Lookups, KeywordsAreOrderedByByteOrderOfTheirText) {
  // 'Z' is byte 0x5A and 'a' is 0x61, so byte order puts "Zoom" before "aardvark", where a
  // case-folded order would swap them. std::is_sorted on std::string compares bytes too. The count
  // check shows every keyword is listed.
  h.exec("INSERT INTO keywords (id, keyword) VALUES (2001, 'Zoom'), (2002, 'aardvark')");
  auto all = h.ok("select_keywords");
  std::vector<std::string> texts;
  for (const auto& row : all) texts.push_back(row["keyword"]);
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
  auto pos = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  EXPECT_LT(pos("Zoom"), pos("aardvark"));
  EXPECT_EQ(texts.size(), static_cast<size_t>(h.scalar("SELECT count(*) FROM keywords")));
}

TEST_F(Lookups, CategorySearch) {
  h.exec("INSERT INTO categories (id, name) VALUES (2000, 'zzabc'), (2001, '100% Pure')");
  // Categories with id 0 and 1 are left out of the list, though they can be read by id. The list
  // must hold exactly the rows with id > 1.
  const auto every = ids_of(h.ok("select_categories"));
  EXPECT_EQ(every.size(), static_cast<size_t>(h.scalar("SELECT count(*) FROM categories WHERE id > 1")));
  EXPECT_EQ(std::count_if(every.begin(), every.end(), [](int64_t id) { return id <= 1; }), 0);

  // An empty `expected` means the search must give the whole list, and {-1} means it must give
  // nothing. "0% p" finds "100% Pure" because the % in the search acts as a wildcard. "fixt" finds
  // "Fixture" through case folding and a partial match.
  struct Case {
    json search;
    std::vector<int64_t> expected;  // empty: the same list as without a search
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"%", {}},
      {"CODE", {3}},      // case folded
      {"zza_c", {2000}},  // "_" is a wildcard
      {"0% p", {2001}},   // so is "%"
      {"fixt", {kCategory}},
      {"no such name", {-1}},
  };
  for (const auto& c : cases) {
    json args = json::object();
    args["search"] = c.search;
    auto got = ids_of(h.ok("select_categories", args));
    if (c.expected.empty()) EXPECT_EQ(got, every) << c.search;
    else if (c.expected == std::vector<int64_t>{-1}) EXPECT_TRUE(got.empty()) << c.search;
    else EXPECT_EQ(got, c.expected) << c.search;
  }
  // Longer than SQLite takes as a pattern: refused in words before it gets there.
  EXPECT_EQ(h.error("select_categories", {{"search", std::string(50000, 'a')}}),
            "The search text is too long (at most 1000 bytes)");
  // 1000 bytes is exactly the limit and is accepted, even when every byte is a wildcard. The
  // 50000-byte search above is refused with a fixed message.
  EXPECT_TRUE(h.ok("select_categories", {{"search", std::string(1000, '%')}}).is_array());
}

TEST_F(Lookups, SingleRowsAndLinkLists) {
  // Ids 1 and 0 hold the seed categories "Focus" and "Uncategorized". An id with no row answers
  // the fixed "Query returned no rows" text, not an empty value.
  EXPECT_EQ(h.ok("select_category_by_id", {{"id", 1}}).dump(), R"({"id":1,"name":"Focus"})");
  EXPECT_EQ(h.ok("select_category_by_id", {{"id", 0}}).dump(), R"({"id":0,"name":"Uncategorized"})");
  EXPECT_EQ(h.error("select_category_by_id", {{"id", 999999}}), "Query returned no rows");
  EXPECT_EQ(h.error("select_keyword_by_id", {{"keywordId", 999999}}), "Query returned no rows");

  EXPECT_EQ(h.ok("select_keyword_categories", {{"keywordId", kProductive}}).dump(),
            R"([{"id":1000,"name":"Fixture"}])");
  EXPECT_EQ(h.ok("select_keyword_categories", {{"keywordId", kNeutral}}).dump(), "[]");
  EXPECT_EQ(h.ok("select_category_keywords", {{"categoryId", -1}}).dump(), "[]");

  // A link whose keyword row is gone drops out of the join.
  h.exec("PRAGMA foreign_keys = OFF; DELETE FROM keywords WHERE id = 1002; PRAGMA foreign_keys = ON;");
  EXPECT_EQ(ids_of(h.ok("select_category_keywords", {{"categoryId", kCategory}})), std::vector<int64_t>{kProductive});
}

TEST_F(Lookups, DamagedColumnsFailTheCommandWithTheColumnNamed) {
  // Storing text in a flag column makes reading that row fail. The error names index 3 and the
  // column, and the list command fails the same way rather than skipping the row.
  h.exec("UPDATE keywords SET check_in_title = 'yes' WHERE id = 1001;");
  EXPECT_EQ(h.error("select_keyword_by_id", {{"keywordId", kProductive}}),
            "Invalid column type Text at index: 3, name: check_in_title");
  EXPECT_EQ(h.error("select_keywords"), "Invalid column type Text at index: 3, name: check_in_title");
}

TEST_F(Lookups, ArgumentsAreRejectedBeforeTheDatabaseIsTouched) {
  struct Case {
    const char* command;
    json args;
    const char* key;
  } cases[] = {
      {"select_category_by_id", {{"id", 5.0}}, "id"},
      {"select_category_by_id", {{"id", "5"}}, "id"},
      {"select_category_by_id", {{"id", 9223372036854775808ull}}, "id"},
      {"select_category_by_id", json::object(), "id"},
      {"select_category_keywords", {{"categoryId", nullptr}}, "categoryId"},
      {"select_keyword_by_id", {{"keywordId", true}}, "keywordId"},
      {"select_categories", {{"search", 7}}, "search"},
  };
  // The lock is held here: a body that ran would never answer, a rejection answers at once.
  auto guard = h.state->db.lock();
  for (const auto& c : cases) {
    auto f = h.start(c.command, c.args);
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.command << c.args;
    auto r = f.get();
    EXPECT_FALSE(r.ok) << c.command << c.args;
    const std::string text = r.value.get<std::string>();
    EXPECT_NE(text.find(std::string("`") + c.key + "`"), std::string::npos) << text;
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
  }
  // The lock is released before the last call, because -1 decodes and must reach the database to
  // answer "no rows".
  guard.unlock();
  // -1 is a valid id that names nothing.
  EXPECT_EQ(h.error("select_category_by_id", {{"id", -1}}), "Query returned no rows");
}

TEST(RowRecords, DecodeObjectsAndArraysAndNameTheFaultyKey) {
  using commands::CategoryRow;
  using commands::KeywordRow;
  // CategoryRow decodes from an object by key or from an array by position.
  EXPECT_EQ(json::parse(R"({"id":4,"name":"Art"})").get<CategoryRow>(), (CategoryRow{4, "Art"}));
  EXPECT_EQ(json::parse(R"([4,"Art"])").get<CategoryRow>(), (CategoryRow{4, "Art"}));
  // The object form leaves out isProductive, which decodes to nullopt. In the array form, null
  // does the same and true gives true.
  const KeywordRow full{7, "vim", true, false, true, std::nullopt, false};
  EXPECT_EQ(json::parse(R"({"id":7,"keyword":"vim","checkInTitle":true,"checkInUrl":false,
                            "checkInExecutableName":true,"isDisabled":false})")
                .get<KeywordRow>(),
            full);
  EXPECT_EQ(json::parse(R"([7,"vim",true,false,true,null,false])").get<KeywordRow>(), full);
  EXPECT_EQ(json::parse(R"([7,"vim",true,false,true,true,false])").get<KeywordRow>().is_productive, true);

  // Each bad input must throw std::invalid_argument whose text contains `names`. That is the
  // faulty key, the expected element count for a 6-element array, or the type name when the value
  // is a bare string.
  struct Bad {
    const char* text;
    const char* names;
  } bad[] = {
      {R"({"id":7,"keyword":"vim","checkInUrl":false,"checkInExecutableName":true,"isDisabled":false})",
       "checkInTitle"},
      {R"({"id":7.5,"keyword":"vim","checkInTitle":true,"checkInUrl":false,"checkInExecutableName":true,"isDisabled":false})",
       "id"},
      {R"({"id":7,"keyword":"vim","checkInTitle":1,"checkInUrl":false,"checkInExecutableName":true,"isDisabled":false})",
       "checkInTitle"},
      {R"({"id":7,"keyword":"vim","checkInTitle":true,"checkInUrl":false,"checkInExecutableName":true,"isProductive":"yes","isDisabled":false})",
       "isProductive"},
      {R"([7,"vim",true,false,true,null])", "7 elements"},
      {R"("vim")", "KeywordRow"},
  };
  for (const auto& b : bad) {
    try {
      (void)json::parse(b.text).get<KeywordRow>();
      ADD_FAILURE() << b.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.names), std::string::npos) << e.what();
    }
  }

  // Through `Args`, a bad element is the bridge's rejection naming the key and the command.
  commands::Args args("update_keywords", json{{"keywords", json::array({json::parse(bad[0].text)})}});
  try {
    (void)commands::keyword_rows_arg(args, "keywords");
    ADD_FAILURE();
  } catch (const commands::InvalidArgs& e) {
    EXPECT_NE(std::string(e.what()).find("`keywords`"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("update_keywords"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace ostrel::testing
