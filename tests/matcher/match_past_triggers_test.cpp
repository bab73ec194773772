#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "matcher/fixture.hpp"
#include "matcher/match_past_triggers.hpp"
#include "matcher/matcher.hpp"

using namespace ostrel;
using local_time::DayEntry;

namespace {

local_time::Instant at(const char* rfc3339) { return local_time::parse_rfc3339(rfc3339)->instant; }

// Each case with a database in memory (pages read on the shared connection) and in a file (pages
// read ahead on a connection of the run's own while the results are written).
class Rematch : public ::testing::TestWithParam<bool> {
 protected:
  static std::string file_for_test() {
    if (!GetParam()) return {};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("ostrel_rematch_") + info->name() + "_" + std::to_string(::getpid()) + ".sqlite3";
    std::replace(name.begin(), name.end(), '/', '_');
    return (std::filesystem::temp_directory_path() / name).string();
  }
  void TearDown() override {
    if (file_.empty()) return;
    f.state.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_ + suffix);
  }

  void SetUp() override {
    f.category(100, "Work");
    f.category(101, "Fun");
    f.category(103, "Tools");
    f.keyword(200, "github.com", "U", "1", {100});
    f.keyword(201, "youtube.com", "U", "0", {101});
    f.keyword(207, "Docs", "T", "0", {101});
    f.keyword(208, "Terminal", "E", "1", {100, 103});
    matcher::generate_matcher(*f.state);
  }

  void trigger(int64_t id, std::optional<std::string> title, std::optional<std::string> url,
               std::optional<std::string> name, const char* from, const char* to) {
    auto db = f.state->db.lock();
    auto st = db->prepare(
        "INSERT INTO triggers(id, title, url, bundle_identifier, executable_name, date_from, date_to) "
        "VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6)");
    st.bind_all(id, title, url, name, local_time::format_stored_instant(at(from)),
                local_time::format_stored_instant(at(to)));
    st.run();
  }

  // The six triggers of the main case, and rows a previous run or the tracker left behind.
  void scenario() {
    trigger(1, "Docs", "https://github.com/x", {}, "2024-05-01T10:00:00.900+02:00", "2024-05-01T10:00:05.100+02:00");
    trigger(2, {}, {}, "Terminal", "2024-05-01T23:59:30+02:00", "2024-05-02T00:00:10+02:00");
    trigger(3, "nothing here", {}, "Files", "2024-05-01T11:00:00+02:00", "2024-05-01T11:01:00+02:00");
    trigger(4, {}, "https://youtube.com/watch", {}, "2024-05-01T12:00:00+02:00", "2024-05-01T12:00:20+02:00");
    trigger(5, {}, "https://github.com", {}, "2024-05-01T13:00:10+02:00", "2024-05-01T13:00:00+02:00");
    trigger(6, "Docs", "https://youtube.com", {}, "2024-05-01T14:00:00+02:00", "2024-05-01T14:00:03+02:00");
    f.exec(
        "INSERT INTO uncategorized_triggers VALUES (1);"
        "INSERT INTO trigger_keywords(trigger_id, keyword_id) VALUES (3, 200);"
        "INSERT INTO focused_triggers VALUES (4);"
        "INSERT INTO daily_keyword_reports(keyword_id, seconds, date_created) VALUES (200, 999, '2024-04-01');"
        "INSERT INTO daily_category_reports(category_id, seconds, date_created) VALUES (0, 50, '2024-04-01'), "
        "(1, 70, '2024-04-01');");
  }

  std::string snapshot() {
    return f.rows("SELECT trigger_id, keyword_id FROM trigger_keywords ORDER BY 1, 2") + " / " +
           f.rows("SELECT trigger_id FROM uncategorized_triggers ORDER BY 1") + " / " +
           f.rows("SELECT keyword_id, date_created, seconds FROM daily_keyword_reports ORDER BY 1, 2") + " / " +
           f.rows("SELECT category_id, date_created, seconds FROM daily_category_reports ORDER BY 1, 2") + " / " +
           f.rows("SELECT trigger_id FROM focused_triggers ORDER BY 1");
  }

  std::string file_ = file_for_test();
  test::MatcherFixture f{false, file_};
};

INSTANTIATE_TEST_SUITE_P(Databases, Rematch, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

}  // namespace

TEST(TriggerDays, TheSpansLengthToTheNearestSecondAndTheMidnightSplit) {
  // 4.2 s: 4, as the tracker books it (not 5 from the whole seconds of each instant).
  EXPECT_EQ(matcher::trigger_days(at("2024-05-01T10:00:00.900+02:00"), at("2024-05-01T10:00:05.100+02:00")),
            (std::vector<DayEntry>{{4, "2024-05-01"}}));
  EXPECT_EQ(matcher::trigger_days(at("2024-05-01T23:59:30+02:00"), at("2024-05-02T00:00:10+02:00")),
            (std::vector<DayEntry>{{30, "2024-05-01"}, {10, "2024-05-02"}}));
  // Stored as UTC, counted on the local day.
  EXPECT_EQ(matcher::trigger_days(at("2024-05-01T22:10:00Z"), at("2024-05-01T22:10:07Z")),
            (std::vector<DayEntry>{{7, "2024-05-02"}}));
  // An end before the start counts nothing, on the same day or across midnight.
  EXPECT_TRUE(matcher::trigger_days(at("2024-05-01T13:00:10+02:00"), at("2024-05-01T13:00:00+02:00")).empty());
  EXPECT_TRUE(matcher::trigger_days(at("2024-05-02T00:00:10+02:00"), at("2024-05-01T23:59:50+02:00")).empty());
}

TEST_P(Rematch, RebuildsLinksTotalsUncategorizedAndFocus) {
  scenario();
  EXPECT_EQ(matcher::match_past_triggers(*f.state, *f.events), nullptr);
  EXPECT_EQ(snapshot(),
            // URL before title (1, 6); the end-before-start span is linked but counts nothing (5).
            "1|200;2|208;4|201;5|200;6|201; / "
            // The span that now matches nothing is uncategorized; the matched one left the list.
            "3; / "
            "200|2024-05-01|4;201|2024-05-01|23;208|2024-05-01|30;208|2024-05-02|10; / "
            // Category 0 from the unmatched span, 1 from focused_triggers; stale days are gone.
            "0|2024-05-01|60;1|2024-05-01|20;100|2024-05-01|34;100|2024-05-02|10;101|2024-05-01|23;"
            "103|2024-05-01|30;103|2024-05-02|10; / "
            "4;");
  auto events = f.events->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "newWindowData");
  EXPECT_TRUE(events[0].second.is_null());
  // A second run gives the same tables.
  std::string first = snapshot();
  matcher::match_past_triggers(*f.state, *f.events);
  EXPECT_EQ(snapshot(), first);
}

TEST_P(Rematch, PagesAndWorkersDoNotChangeTheOutcome) {
  // Gaps in the ids, so each page must go on after the last id of the one before.
  const int64_t ids[] = {1, 2, 5, 9, 10, 20, 21};
  const char* urls[] = {"https://github.com", "https://youtube.com", nullptr};
  for (size_t i = 0; i < std::size(ids); ++i) {
    std::optional<std::string> url;
    if (urls[i % 3]) url = urls[i % 3];
    trigger(ids[i], "t", url, i % 2 ? "Terminal" : "Files", "2024-05-01T09:00:00+02:00", "2024-05-01T09:00:10+02:00");
  }
  matcher::match_past_triggers_with(*f.state, *f.events, {1, 50000});
  std::string one_page = snapshot();
  EXPECT_EQ(one_page.substr(0, one_page.find(" / ", one_page.find(" / ") + 3)),
            "1|200;2|208;9|200;10|201;20|208;21|200; / 5;");
  // Pages of 2, 2, 2 and 1 rows over 3 workers; then 7 one-row pages with one worker each.
  matcher::match_past_triggers_with(*f.state, *f.events, {3, 2});
  EXPECT_EQ(snapshot(), one_page);
  matcher::match_past_triggers_with(*f.state, *f.events, {1, 1});
  EXPECT_EQ(snapshot(), one_page);
  matcher::match_past_triggers_with(*f.state, *f.events, {16, 1});
  EXPECT_EQ(snapshot(), one_page);
}

TEST_P(Rematch, FailureLeavesThePreviousDataWhole) {
  scenario();
  // The unreadable instant sits on the last page, after earlier pages were written.
  f.exec("INSERT INTO triggers(id, title, date_from, date_to) VALUES (100, 'Docs', 'garbage', 'garbage');");
  std::string before = snapshot();
  try {
    matcher::match_past_triggers_with(*f.state, *f.events, {2, 2});
    FAIL() << "expected an error";
  } catch (const matcher::RematchError& e) {
    EXPECT_STREQ(e.what(), "trigger 100 has an unreadable date_from: \"garbage\"");
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(f.events->events().empty());
  // The connection is usable again, outside any transaction.
  auto db = f.state->db.lock();
  EXPECT_FALSE(db->in_transaction());
}

TEST_P(Rematch, DatabaseErrorPassesOnAsItIs) {
  scenario();
  f.exec("DROP TABLE uncategorized_triggers;");
  try {
    matcher::match_past_triggers(*f.state, *f.events);
    FAIL() << "expected an error";
  } catch (const sqlite::Error& e) {
    EXPECT_STREQ(e.what(), "no such table: uncategorized_triggers");
  }
}

// The run writes with foreign-key enforcement off and checks its references itself: a keyword or
// a category deleted since the matcher was built is refused as enforcement would refuse it, the
// data stays as it was, and enforcement is on again after a run either way.
TEST_P(Rematch, ReferenceDeletedSinceTheLastRebuildIsRefused) {
  scenario();
  auto foreign_keys_on = [&] { return f.scalar("PRAGMA foreign_keys") == 1; };
  matcher::match_past_triggers(*f.state, *f.events);
  EXPECT_TRUE(foreign_keys_on());
  // A keyword with links and totals (the URLs of triggers 4 and 6), then a category of a linked
  // keyword whose keyword stays (Terminal, trigger 2).
  for (const char* deletion : {"DELETE FROM keywords WHERE id = 201;", "DELETE FROM categories WHERE id = 103;"}) {
    f.exec(deletion);
    const std::string after_deletion = snapshot();
    const size_t events = f.events->events().size();
    try {
      matcher::match_past_triggers(*f.state, *f.events);
      ADD_FAILURE() << "expected an error after " << deletion;
    } catch (const sqlite::Error& e) {
      EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed") << deletion;
    }
    EXPECT_EQ(snapshot(), after_deletion) << deletion;
    EXPECT_TRUE(foreign_keys_on()) << deletion;
    EXPECT_EQ(f.events->events().size(), events) << deletion;
    // Once the matcher is built again the run goes through.
    matcher::generate_matcher(*f.state);
    EXPECT_EQ(matcher::match_past_triggers(*f.state, *f.events), nullptr) << deletion;
    EXPECT_TRUE(foreign_keys_on()) << deletion;
  }
  EXPECT_EQ(f.rows("SELECT trigger_id, keyword_id FROM trigger_keywords ORDER BY 1"), "1|200;2|208;5|200;6|207;");
}

TEST_P(Rematch, FailedEventAfterTheWritesIsReported) {
  scenario();
  f.events->fail = true;
  EXPECT_THROW(matcher::match_past_triggers(*f.state, *f.events), std::runtime_error);
  EXPECT_EQ(f.rows("SELECT trigger_id FROM uncategorized_triggers"), "3;");
}

TEST_P(Rematch, NoTriggers) {
  f.exec("INSERT INTO daily_category_reports(category_id, seconds, date_created) VALUES (0, 5, '2024-04-01');");
  EXPECT_EQ(matcher::match_past_triggers(*f.state, *f.events), nullptr);
  EXPECT_EQ(snapshot(), " /  /  /  / ");
  EXPECT_EQ(f.events->events().size(), 1u);
}

TEST_P(Rematch, RebuildDuringARunWaitsAndBothFinish) {
  {
    auto db = f.state->db.lock();
    sqlite::Transaction tx(*db);
    auto st = db->prepare("INSERT INTO triggers(id, title, url, date_from, date_to) VALUES (?1, 'Docs', ?2, ?3, ?4)");
    for (int64_t id = 1; id <= 20000; ++id) {
      st.reset();
      st.bind_all(id, id % 2 ? "https://github.com" : "https://example.org", "2024-05-01 08:00:00+00:00",
                  "2024-05-01 08:00:01+00:00");
      st.run();
    }
    tx.commit();
  }
  std::thread rematch([&] { matcher::match_past_triggers_with(*f.state, *f.events, {4, 1000}); });
  std::thread rebuilds([&] {
    for (int i = 0; i < 20; ++i) matcher::generate_matcher(*f.state);
  });
  rematch.join();
  rebuilds.join();
  EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM trigger_keywords WHERE keyword_id = 200"), 10000);
  EXPECT_EQ(f.scalar("SELECT COUNT(*) FROM trigger_keywords WHERE keyword_id = 207"), 10000);
}
