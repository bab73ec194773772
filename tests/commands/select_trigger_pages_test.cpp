// Trigger pages through the router: paging arithmetic and its refusals, window edges on stored
// instants, the record's JSON, and the keyword lists of each span.
#include <gtest/gtest.h>

#include <climits>

#include "commands/select_fixture.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

class TriggerPages : public QueryFixture {
 protected:
  // `n` uncategorized spans of one minute each on 2024-05-02 from 08:00 UTC, ids 1..n.
  void minutes(int n) {
    for (int i = 1; i <= n; ++i) {
      char from[32], to[32];
      std::snprintf(from, sizeof from, "2024-05-02T%02d:%02d:00Z", 8 + i / 60, i % 60);
      std::snprintf(to, sizeof to, "2024-05-02T%02d:%02d:30Z", 8 + i / 60, i % 60);
      span(i, from, to);
    }
  }
  static json page_args(int64_t page, int64_t limit, json extra = json::object()) {
    extra["currentPage"] = page;
    extra["limit"] = limit;
    return extra;
  }
  static json day() { return {{"from", "2024-05-02T00:00:00.000Z"}, {"to", "2024-05-03T00:00:00.000Z"}}; }
  static std::vector<int64_t> ids(const json& triggers) {
    std::vector<int64_t> out;
    for (const auto& t : triggers) out.push_back(t["id"].get<int64_t>());
    return out;
  }
};

TEST_F(TriggerPages, PagingCountsPagesAndReadsOutOfRangePagesSafely) {
  minutes(35);
  struct Case {
    int64_t page, limit;
    int64_t pages;
    std::vector<int64_t> first_ids;  // the leading ids of the page
    size_t size;
  } cases[] = {
      {1, 17, 3, {35, 34}, 17}, {3, 17, 3, {1}, 1},           {4, 17, 3, {}, 0},
      {0, 17, 3, {35}, 17},  // page 0 and below read as the first page
      {-5, 17, 3, {35}, 17},    {LLONG_MIN, 17, 3, {35}, 17}, {1, 35, 1, {35}, 35},
      {2, 34, 2, {1}, 1},       {1, LLONG_MAX, 1, {35}, 35},  // no overflow in the page count
      {2, LLONG_MAX, 1, {}, 0},
  };
  for (const auto& c : cases) {
    auto r = h.ok("select_triggers_with_pagination", page_args(c.page, c.limit, day()));
    EXPECT_EQ(r[0], c.pages) << c.page << "/" << c.limit;
    ASSERT_EQ(r[1].size(), c.size) << c.page << "/" << c.limit;
    auto got = ids(r[1]);
    EXPECT_TRUE(std::equal(c.first_ids.begin(), c.first_ids.end(), got.begin())) << c.page << "/" << c.limit;
    // The same spans through the uncategorized pages.
    EXPECT_EQ(h.ok("select_uncategorized_triggers_with_pagination", page_args(c.page, c.limit, day())), r);
    auto all = h.ok("select_all_uncategorized_triggers_with_pagination", page_args(c.page, c.limit));
    EXPECT_EQ(all[0], 35) << "the row count, not a page count";
    EXPECT_EQ(all[1], r[1]);
  }
  EXPECT_EQ(ids(h.ok("select_all_uncategorized_triggers_with_limit", {{"limit", 3}})),
            (std::vector<int64_t>{35, 34, 33}));
  EXPECT_EQ(h.ok("select_triggers_with_pagination",
                 page_args(1, 17, {{"from", "2024-05-03T00:00:00Z"}, {"to", "2024-05-04T00:00:00Z"}}))
                .dump(),
            "[0,[]]");
}

TEST_F(TriggerPages, PageSizesZeroNegativeAndOrdinaryAcrossThePagedCommands) {
  // Three uncategorized spans, the first two linked to the category's productive keyword as well,
  // so that every command has rows to give.
  span(1, "2024-05-02T08:00:00Z", "2024-05-02T08:01:00Z", {kProductive});
  span(2, "2024-05-02T08:01:00Z", "2024-05-02T08:02:00Z", {kProductive});
  span(3, "2024-05-02T08:02:00Z", "2024-05-02T08:03:00Z");
  h.exec("INSERT INTO uncategorized_triggers (trigger_id) VALUES (1), (2);");
  const std::string at_least_one = ": limit must be at least 1";
  const std::string not_negative = ": limit must not be negative";
  struct Case {
    const char* command;
    json args;  // without the page size
    int64_t limit;
    std::string answer;  // the JSON answer, or the error text when `refused`
    bool refused = false;
  } cases[] = {
      // A page count divides by the page size: 0 and below are refused before any page is read.
      {"select_triggers_with_pagination", page_args(1, 0, day()), 0, "Invalid page size 0" + at_least_one, true},
      {"select_triggers_with_pagination", page_args(1, 0, day()), -1, "Invalid page size -1" + at_least_one, true},
      {"select_triggers_with_pagination", page_args(1, 0, day()), 17, "[1,[3,2,1]]"},
      {"select_uncategorized_triggers_with_pagination", page_args(1, 0, day()), 0, "Invalid page size 0" + at_least_one,
       true},
      {"select_uncategorized_triggers_with_pagination", page_args(1, 0, day()), -1,
       "Invalid page size -1" + at_least_one, true},
      {"select_uncategorized_triggers_with_pagination", page_args(1, 0, day()), 17, "[1,[3,2,1]]"},
      {"select_keyword_triggers_with_pagination", page_args(1, 0, {{"keywordId", kProductive}}), 0,
       "Invalid page size 0" + at_least_one, true},
      {"select_keyword_triggers_with_pagination", page_args(1, 0, {{"keywordId", kProductive}}), -1,
       "Invalid page size -1" + at_least_one, true},
      {"select_keyword_triggers_with_pagination", page_args(1, 0, {{"keywordId", kProductive}}), 17, "[1,[2,1]]"},
      {"select_category_triggers_with_pagination", page_args(1, 0, {{"categoryId", kCategory}}), 0,
       "Invalid page size 0" + at_least_one, true},
      {"select_category_triggers_with_pagination", page_args(1, 0, {{"categoryId", kCategory}}), -1,
       "Invalid page size -1" + at_least_one, true},
      {"select_category_triggers_with_pagination", page_args(1, 0, {{"categoryId", kCategory}}), 17, "[1,[2,1]]"},
      // The row count and the bare list divide by nothing: 0 is an empty page (with the count).
      // A negative size, which SQLite would read as "all rows", stays refused.
      {"select_all_uncategorized_triggers_with_pagination", page_args(1, 0), 0, "[3,[]]"},
      {"select_all_uncategorized_triggers_with_pagination", page_args(3, 0), 0, "[3,[]]"},
      {"select_all_uncategorized_triggers_with_pagination", page_args(1, 0), -1, "Invalid page size -1" + not_negative,
       true},
      {"select_all_uncategorized_triggers_with_pagination", page_args(1, 0), 17, "[3,[3,2,1]]"},
      {"select_all_uncategorized_triggers_with_limit", json::object(), 0, "[]"},
      {"select_all_uncategorized_triggers_with_limit", json::object(), -1, "Invalid page size -1" + not_negative, true},
      {"select_all_uncategorized_triggers_with_limit", json::object(), 17, "[3,2,1]"},
  };
  // The answers as [count, [ids...]] or [ids...], the records' other fields left aside.
  auto shape = [&](const json& answer) {
    if (answer.size() == 2 && answer[0].is_number() && answer[1].is_array())
      return json::array({answer[0], ids(answer[1])}).dump();
    return json(ids(answer)).dump();
  };
  for (auto c : cases) {
    c.args["limit"] = c.limit;
    const std::string label = std::string(c.command) + " limit " + std::to_string(c.limit);
    if (c.refused) {
      EXPECT_EQ(h.error(c.command, c.args), c.answer) << label;
    } else {
      EXPECT_EQ(shape(h.ok(c.command, c.args)), c.answer) << label;
    }
  }
  // An overflowing offset is refused by every command that pages.
  for (auto c : cases) {
    if (c.limit != 17 || !c.args.contains("currentPage")) continue;
    c.args["currentPage"] = LLONG_MAX;
    c.args["limit"] = 17;
    EXPECT_EQ(h.error(c.command, c.args), "Page 9223372036854775807 with limit 17 is out of range") << c.command;
  }
  // The lock is free again and later commands are unaffected.
  EXPECT_EQ(h.ok("select_triggers_with_pagination", page_args(1, 17, day()))[0], 1);
}

TEST_F(TriggerPages, ASpanBelongsToTheWindowOnlyWhenItLiesWhollyInside) {
  span(1, "2024-05-02T08:00:00Z", "2024-05-02T09:00:00Z");           // exactly the window
  span(2, "2024-05-02T07:59:59.999Z", "2024-05-02T08:30:00Z");       // starts before
  span(3, "2024-05-02T08:30:00Z", "2024-05-02T09:00:00.000001Z");    // ends after
  span(4, "2024-05-02T08:10:00.123456Z", "2024-05-02T08:20:00.5Z");  // inside, with fractions
  span(5, "2024-05-02T07:00:00Z", "2024-05-02T10:00:00Z");           // covers the window
  // The window given with an offset: 10:00+02:00 is 08:00 UTC.
  json w = {{"from", "2024-05-02T10:00:00+02:00"}, {"to", "2024-05-02T09:00:00.000Z"}};
  auto r = h.ok("select_triggers_with_pagination", page_args(1, 17, w));
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(ids(r[1]), (std::vector<int64_t>{4, 1}));
  EXPECT_EQ(r[1][0]["dateFrom"], "2024-05-02T08:10:00.123456Z");
  EXPECT_EQ(r[1][0]["dateTo"], "2024-05-02T08:20:00.500Z");
  EXPECT_EQ(r[1][1]["dateFrom"], "2024-05-02T08:00:00Z");
  EXPECT_EQ(h.ok("select_uncategorized_triggers_with_pagination", page_args(1, 17, w))[1], r[1]);
}

TEST_F(TriggerPages, RecordsCarryTheirKeywordsAndSkipLinksToRemovedKeywords) {
  span(1, "2024-05-02T08:00:00Z", "2024-05-02T08:05:00Z", {kProductive, kNeutral}, false, std::nullopt, std::nullopt);
  span(2, "2024-05-02T08:05:00Z", "2024-05-02T08:06:00Z", {kUnproductive}, false, "Tab", "https://example.org/");
  auto r = h.ok("select_triggers_with_pagination", page_args(1, 17, day()));
  EXPECT_EQ(
      r[1][1].dump(),
      R"({"id":1,"title":null,"url":null,"bundleIdentifier":"org.example.app","executableName":"App","keywords":[)"
      R"({"id":1001,"keyword":"alpha","checkInTitle":true,"checkInUrl":false,"checkInExecutableName":true,"isProductive":true,"isDisabled":false},)"
      R"({"id":1003,"keyword":"gamma","checkInTitle":true,"checkInUrl":true,"checkInExecutableName":true,"isProductive":null,"isDisabled":true}],)"
      R"("dateFrom":"2024-05-02T08:00:00Z","dateTo":"2024-05-02T08:05:00Z"})");
  EXPECT_EQ(r[1][0]["url"], "https://example.org/");

  // A keyword removed while its links stayed behind (as older databases have them): the page
  // still answers, without that keyword.
  h.exec("PRAGMA foreign_keys = OFF; DELETE FROM keywords WHERE id IN (1001, 1002); PRAGMA foreign_keys = ON;");
  r = h.ok("select_triggers_with_pagination", page_args(1, 17, day()));
  EXPECT_EQ(ids(r[1][1]["keywords"]), std::vector<int64_t>{kNeutral});
  EXPECT_TRUE(r[1][0]["keywords"].empty());
  EXPECT_EQ(
      h.ok("select_keyword_triggers_with_pagination", page_args(1, 17, {{"keywordId", kNeutral}}))[1][0]["keywords"],
      r[1][1]["keywords"]);
}

TEST_F(TriggerPages, KeywordAndCategoryPages) {
  span(1, "2024-05-02T08:00:00Z", "2024-05-02T09:30:00Z", {kProductive, kUnproductive, kNeutral});
  span(2, "2024-05-02T09:00:00Z", "2024-05-02T09:10:00Z", {kProductive});
  span(3, "2024-05-02T09:10:00Z", "2024-05-02T09:20:00Z", {kNeutral});
  span(4, "2024-05-02T09:20:00Z", "2024-05-02T09:25:00Z", {kUnproductive});

  // The keyword page: the span that ended last first.
  auto kw = h.ok("select_keyword_triggers_with_pagination", page_args(1, 17, {{"keywordId", kProductive}}));
  EXPECT_EQ(kw[0], 1);
  EXPECT_EQ(ids(kw[1]), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(kw[1][0]["keywords"].size(), 3u) << "every keyword of the span, not only the page's";

  // The category page (alpha and beta): span 1 once, with all three of its keywords; newest id first.
  auto cat = h.ok("select_category_triggers_with_pagination", page_args(1, 17, {{"categoryId", kCategory}}));
  EXPECT_EQ(cat[0], 1);
  EXPECT_EQ(ids(cat[1]), (std::vector<int64_t>{4, 2, 1}));
  EXPECT_EQ(cat[1][2]["keywords"].size(), 3u);
  EXPECT_EQ(cat[1][2]["dateTo"], "2024-05-02T09:30:00Z");
  auto second = h.ok("select_category_triggers_with_pagination", page_args(2, 2, {{"categoryId", kCategory}}));
  EXPECT_EQ(second[0], 2);
  EXPECT_EQ(ids(second[1]), std::vector<int64_t>{1});

  // No category id matches nothing.
  EXPECT_EQ(h.ok("select_category_triggers_with_pagination", page_args(1, 17, {{"categoryId", nullptr}})).dump(),
            "[0,[]]");
  EXPECT_EQ(h.ok("select_category_triggers_with_pagination", page_args(1, 17)).dump(), "[0,[]]");

  // Links whose trigger row is gone are counted but not listed (with one row per page the page
  // count is the count).
  EXPECT_EQ(h.ok("select_keyword_triggers_with_pagination", page_args(1, 1, {{"keywordId", kProductive}}))[0], 2);
  EXPECT_EQ(h.ok("select_category_triggers_with_pagination", page_args(1, 1, {{"categoryId", kCategory}}))[0], 3);
  h.exec("PRAGMA foreign_keys = OFF; DELETE FROM triggers WHERE id = 2; PRAGMA foreign_keys = ON;");
  kw = h.ok("select_keyword_triggers_with_pagination", page_args(1, 1, {{"keywordId", kProductive}}));
  EXPECT_EQ(kw[0], 2);
  EXPECT_EQ(ids(kw[1]), std::vector<int64_t>{1});
  EXPECT_TRUE(
      h.ok("select_keyword_triggers_with_pagination", page_args(2, 1, {{"keywordId", kProductive}}))[1].empty());
  cat = h.ok("select_category_triggers_with_pagination", page_args(1, 17, {{"categoryId", kCategory}}));
  EXPECT_EQ(ids(cat[1]), (std::vector<int64_t>{4, 1}));
  EXPECT_EQ(h.ok("select_category_triggers_with_pagination", page_args(1, 1, {{"categoryId", kCategory}}))[0], 3);
}

TEST_F(TriggerPages, DamagedStoredInstantsFailTheCommand) {
  span(1, "2024-05-02T08:00:00Z", "2024-05-02T08:05:00Z");
  h.exec("UPDATE triggers SET date_to = '2024-05-02 08:05:00+00:00 junk' WHERE id = 1");
  auto err = h.error("select_all_uncategorized_triggers_with_pagination", page_args(1, 17));
  EXPECT_NE(err.find("index: 6"), std::string::npos) << err;
}

TEST_F(TriggerPages, StoredInstantsWithoutAnOffsetAreReadAsUtc) {
  // As SQLite's CURRENT_TIMESTAMP writes them, or an older program did: no offset, blank or T.
  span(1, "2024-05-02T08:00:00Z", "2024-05-02T08:05:00Z", {kProductive});
  h.exec("UPDATE triggers SET date_from = '2024-05-02 08:00:00', date_to = '2024-05-02T08:05:00.250' WHERE id = 1");
  auto page = h.ok("select_triggers_with_pagination", page_args(1, 17, day()));
  ASSERT_EQ(page[1].size(), 1u) << page.dump();
  EXPECT_EQ(page[1][0]["dateFrom"], "2024-05-02T08:00:00Z");
  EXPECT_EQ(page[1][0]["dateTo"], "2024-05-02T08:05:00.250Z");
  auto timeline = h.ok("select_timeline_triggers", day());
  ASSERT_EQ(timeline[2].size(), 1u) << timeline.dump();
  EXPECT_EQ(timeline[2][0]["dateFrom"], "2024-05-02T08:00:00Z");
  EXPECT_EQ(timeline[2][0]["seconds"], 300);
}

TEST_F(TriggerPages, ArgumentsAreDecodedBeforeTheBodyRuns) {
  struct Case {
    const char* command;
    json args;
    const char* key;
  } cases[] = {
      {"select_triggers_with_pagination", {{"from", "2024-05-02T00:00:00Z"}, {"currentPage", 1}, {"limit", 17}}, "to"},
      {"select_triggers_with_pagination",
       {{"from", "2024-05-02T00:00:00Z"}, {"to", "2024-05-03T00:00:00Z"}, {"currentPage", 1.0}, {"limit", 17}},
       "currentPage"},
      {"select_uncategorized_triggers_with_pagination", page_args(1, 17, {{"from", 1}, {"to", 2}}), "from"},
      {"select_category_triggers_with_pagination", page_args(1, 17, {{"categoryId", "3"}}), "categoryId"},
      {"select_keyword_triggers_with_pagination", page_args(1, 17), "keywordId"},
      {"select_all_uncategorized_triggers_with_pagination", {{"currentPage", 1}}, "limit"},
      {"select_all_uncategorized_triggers_with_limit", {{"limit", 18446744073709551615ull}}, "limit"},
  };
  auto guard = h.state->db.lock();  // a body that ran would wait here; rejections answer at once
  for (const auto& c : cases) {
    auto f = h.start(c.command, c.args);
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.command;
    auto r = f.get();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.value.get<std::string>().find(std::string("`") + c.key + "`"), std::string::npos) << r.value;
  }
}

}  // namespace
}  // namespace ostrel::testing
