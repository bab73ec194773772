/*
 * Tests for the tracker's span writers against the migrated in-memory database of `DatabaseTest`.
 * The writers covered are the trigger row, the day totals per keyword and category, the
 * uncategorized and focus bookings, and `store_closed_span`, which combines them and falls back
 * when a write fails. The constructor first creates keywords 1001 and 1002 and triggers 7 and 8,
 * so links that name them have rows to point to. `at` and `span` build local times and windows
 * from RFC 3339 texts.
 */
#include <gtest/gtest.h>

#include "tracker/span_writers.hpp"
#include "tracker_fixture.hpp"

namespace {

using namespace ostrel;
using Strings = std::vector<std::string>;

// Dereferences the parse result without a check, so every text passed here must be valid RFC 3339.
local_time::DateTime at(const char* rfc3339) {
  return local_time::to_local(local_time::parse_rfc3339(rfc3339)->instant);
}

// The seconds come from the two instants, not the local texts, so a span can cross an offset
// change and still measure true elapsed time.
tracker::Window span(const char* from, const char* to) {
  tracker::Window w;
  w.date_from = at(from);
  w.date_to = at(to);
  w.seconds = local_time::whole_seconds(w.date_from.instant, w.date_to.instant);
  return w;
}

class SpanWriters : public tracker_test::DatabaseTest {
 protected:
  SpanWriters() {
    auto db = db_guard();
    // Triggers 7 and 8 exist only as link targets for the keyword and uncategorized writers, so
    // their date columns are not used.
    db->execute_batch(
        "INSERT INTO keywords(id, keyword) VALUES (1001, 'alpha'), (1002, 'beta');"
        "INSERT INTO triggers(id, date_from, date_to) VALUES (7, 'x', 'x'), (8, 'x', 'x');");
  }
};

// Each case is stored as UTC with its fraction widened to at least three digits. For example,
// 14:00:00+02:00 becomes 12:00:00+00:00, .5 becomes .500, .1234 becomes .123400, and nine digits
// are kept.
TEST_F(SpanWriters, TriggerRowHoldsTheTextsAsGivenAndUtcInstants) {
  struct Case {
    const char* from;
    const char* to;
    const char* stored_from;
    const char* stored_to;
  } cases[] = {
      {"2024-05-01T14:00:00+02:00", "2024-05-01T14:00:05+02:00", "2024-05-01 12:00:00+00:00",
       "2024-05-01 12:00:05+00:00"},
      {"2024-01-15T09:30:00.5+01:00", "2024-01-15T09:30:07.123456+01:00", "2024-01-15 08:30:00.500+00:00",
       "2024-01-15 08:30:07.123456+00:00"},
      {"2024-03-31T01:59:59.000000001+01:00", "2024-03-31T03:00:00.1234+02:00", "2024-03-31 00:59:59.000000001+00:00",
       "2024-03-31 01:00:00.123400+00:00"},
  };
  auto db = db_guard();
  for (const auto& c : cases) {
    tracker::Window w = span(c.from, c.to);
    w.title = "main.cpp";
    w.bundle_identifier = "org.example.editor";
    w.executable_name = "";  // empty stays empty; only absent texts become NULL
    int64_t id = tracker::process_trigger(*db, w);
    // The returned id must be the rowid of the insert just made, since callers link keywords to
    // it.
    EXPECT_EQ(id, db->last_insert_rowid());
    EXPECT_EQ(
        tracker_test::rows(*db,
                           "SELECT title, url, bundle_identifier, executable_name, date_from, date_to FROM triggers "
                           "WHERE id = " +
                               std::to_string(id)),
        std::vector<std::string>{std::string("main.cpp|NULL|org.example.editor||") + c.stored_from + "|" +
                                 c.stored_to});
  }
}

// The split follows the local date, not the UTC date. In the second case the span is on one UTC
// day but gives 30 s on May 1 and 10 s on May 2. In the first case 42.9 s rounds to 43.
TEST_F(SpanWriters, DayTotalsAreSplitAtLocalMidnight) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> days;
  } cases[] = {
      // Within one day: the span's seconds, to the nearest.
      {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:42.9+02:00", {"2024-05-01|43"}},
      // 23:59:30 to 00:00:10 local (21:59:30 to 22:00:10 UTC, one UTC day).
      {"2024-05-01T23:59:30+02:00", "2024-05-02T00:00:10+02:00", {"2024-05-01|30", "2024-05-02|10"}},
      // Two midnights: the day between gets nothing.
      {"2024-05-01T23:00:00+02:00", "2024-05-03T01:00:00+02:00", {"2024-05-01|3600", "2024-05-03|3600"}},
  };
  for (const auto& c : cases) {
    auto db = db_guard();
    // Each case starts from empty totals, so only its own rows are compared.
    db->execute_batch("DELETE FROM daily_category_reports; DELETE FROM daily_keyword_reports;");
    tracker::Window w = span(c.from, c.to);
    tracker::process_category_reports(*db, {3}, w);
    tracker::process_keyword_reports(*db, {1001}, w, 7);
    // Without this, the next case's link from trigger 7 to keyword 1001 would be a duplicate and
    // throw.
    db->execute_batch("DELETE FROM trigger_keywords;");
    SCOPED_TRACE(c.from);
    EXPECT_EQ(tracker_test::rows(
                  *db, "SELECT date_created, seconds FROM daily_category_reports WHERE category_id = 3 ORDER BY id"),
              c.days);
    EXPECT_EQ(tracker_test::rows(*db, "SELECT date_created, seconds FROM daily_keyword_reports ORDER BY id"), c.days);
  }
}

// Two calls on the same day add into one row: keyword 1001 gets 20 + 5 = 25.
TEST_F(SpanWriters, KeywordReportsLinkEachKeywordAndAddToTheDayRow) {
  auto db = db_guard();
  tracker::process_keyword_reports(*db, {1001, 1002}, span("2024-05-01T10:00:00Z", "2024-05-01T10:00:20Z"), 7);
  tracker::process_keyword_reports(*db, {1001}, span("2024-05-01T11:00:00Z", "2024-05-01T11:00:05Z"), 8);
  EXPECT_EQ(tracker_test::rows(*db, "SELECT trigger_id, keyword_id FROM trigger_keywords ORDER BY rowid"),
            (std::vector<std::string>{"7|1001", "7|1002", "8|1001"}));
  EXPECT_EQ(tracker_test::rows(
                *db, "SELECT keyword_id, date_created, seconds FROM daily_keyword_reports ORDER BY keyword_id"),
            (std::vector<std::string>{"1001|2024-05-01|25", "1002|2024-05-01|20"}));
  // The same link twice is the database's constraint error, and the first link stays.
  EXPECT_THROW(
      tracker::process_keyword_reports(*db, {1002, 1001}, span("2024-05-01T12:00:00Z", "2024-05-01T12:00:01Z"), 7),
      sqlite::Error);
  // Still three links: the failed call added no row.
  EXPECT_EQ(tracker_test::count(*db, "trigger_keywords"), 3);
}

TEST_F(SpanWriters, UncategorizedAndFocusBookCategoriesZeroAndOne) {
  auto db = db_guard();
  tracker::Window w = span("2024-05-01T23:59:50+02:00", "2024-05-02T00:00:03.700+02:00");
  tracker::process_uncategorized_report(*db, 7, w);
  // Focus recomputes the seconds from the two instants; a second mark of the same trigger is ignored.
  // Across midnight the first day gets its 10 s and the second the rest of the rounded 13.7 s.
  tracker::process_focused_triggers(*db, 7, w.date_from, w.date_to);
  // Its 10.2 s rounds to 10 and is added to the 4 s already on May 2, giving 14. The seconds count
  // even though the trigger's focus mark is not repeated.
  tracker::process_focused_triggers(*db, 7, at("2024-05-02T08:00:00.900+02:00"), at("2024-05-02T08:00:11.100+02:00"));
  EXPECT_EQ(
      tracker_test::rows(
          *db,
          "SELECT category_id, date_created, seconds FROM daily_category_reports ORDER BY category_id, date_created"),
      (std::vector<std::string>{"0|2024-05-01|10", "0|2024-05-02|4", "1|2024-05-01|10", "1|2024-05-02|14"}));
  EXPECT_EQ(tracker_test::rows(*db, "SELECT trigger_id FROM focused_triggers"), std::vector<std::string>{"7"});
  EXPECT_EQ(tracker_test::rows(*db, "SELECT trigger_id FROM uncategorized_triggers"), std::vector<std::string>{"7"});
  EXPECT_EQ(tracker_test::count(*db, "trigger_keywords"), 0);
  // A second uncategorized booking of trigger 7 is refused by the database.
  EXPECT_THROW(tracker::process_uncategorized_report(*db, 7, w), sqlite::Error);
}

}  // namespace

namespace {

// Every closed span lasts 20 s on one UTC day, so totals read 20.
tracker::ClosedSpan closed(std::string title, std::vector<int64_t> keywords, std::vector<int64_t> categories) {
  tracker::ClosedSpan s;
  s.closing = span("2024-05-01T10:00:00Z", "2024-05-01T10:00:20Z");
  s.closing.title = std::move(title);
  s.keyword_ids = std::move(keywords);
  s.category_ids = std::move(categories);
  return s;
}

}  // namespace

// Id 4242 names neither a keyword nor a category. Its links are dropped, and when no category is
// left the span falls back to category 0.
TEST_F(SpanWriters, LinksToAKeywordOrCategoryThatIsGoneAreLeftOut) {
  struct Case {
    std::vector<int64_t> keywords, categories;
    Strings links, category_days;
  } cases[] = {
      {{1001, 4242}, {3, 4242}, {"1001"}, {"3|20"}},
      {{4242}, {3}, {}, {"3|20"}},
      {{4242}, {4242}, {}, {"0|20"}},  // nothing left: uncategorized
  };
  for (const auto& c : cases) {
    auto db = db_guard();
    // Triggers are not cleared, so each case stores a new trigger row.
    db->execute_batch(
        "DELETE FROM trigger_keywords; DELETE FROM uncategorized_triggers; DELETE FROM daily_category_reports;"
        "DELETE FROM daily_keyword_reports;");
    tracker::store_closed_span(*db, closed("Editor", c.keywords, c.categories));
    EXPECT_EQ(tracker_test::rows(*db, "SELECT keyword_id FROM trigger_keywords"), c.links);
    EXPECT_EQ(tracker_test::rows(*db, "SELECT category_id, seconds FROM daily_category_reports"), c.category_days);
  }
}

TEST_F(SpanWriters, AFailureForGoodStoresTheSpanUncategorizedAndSaysSoOnce) {
  auto db = db_guard();
  // Aborts every insert into `trigger_keywords`, so the first link write fails.
  db->execute_batch(
      "CREATE TRIGGER refuse BEFORE INSERT ON trigger_keywords BEGIN SELECT RAISE(ABORT, 'refused link'); END");
  // 62 bytes of ASCII, then "ü" (2 bytes) and "€" (3 bytes): the cut at 64 bytes falls inside the "€".
  const std::string title = std::string(62, 'a') + "\xC3\xBC" + "\xE2\x82\xAC" + " and more";
  testing::internal::CaptureStderr();
  tracker::store_closed_span(*db, closed(title, {1001}, {3}));
  // The title is cut to 64 bytes by `utf8_prefix`. 62 ASCII bytes plus "ü" reach exactly 64, and
  // the "€" would cross the limit, so it is dropped before "..." is added.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tracker: the span of \"" + std::string(62, 'a') +
                "\xC3\xBC...\" could not be stored with its links (refused link); stored as uncategorized\n");
  EXPECT_EQ(tracker_test::rows(*db, "SELECT title FROM triggers JOIN uncategorized_triggers ON trigger_id = id"),
            Strings{title});
  EXPECT_EQ(tracker_test::count(*db, "trigger_keywords"), 0);
  // The whole 20 s goes to category 0 instead of category 3.
  EXPECT_EQ(tracker_test::rows(*db, "SELECT category_id, seconds FROM daily_category_reports"), Strings{"0|20"});

  // The span after it is stored as usual once the links are accepted again.
  db->execute_batch("DROP TRIGGER refuse");
  testing::internal::CaptureStderr();
  tracker::store_closed_span(*db, closed("next", {1001}, {3}));
  // The warning is printed only for the span that fell back.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(tracker_test::rows(*db, "SELECT keyword_id FROM trigger_keywords"), Strings{"1001"});
}

// Keeps at most `max` bytes and never ends inside a multi-byte character. For example, "ab" plus a
// two-byte "ü" with max 3 keeps "ab", and a four-byte character with max 2 keeps nothing.
TEST(Utf8Prefix, CutsAtTheStartOfACharacter) {
  struct Case {
    std::string text;
    size_t max;
    std::string kept;
  } cases[] = {
      {"abc", 64, "abc"},
      {"abcdef", 3, "abc"},
      {"ab\xC3\xBC", 3, "ab"},
      {"a\xE2\x82\xAC", 3, "a"},
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98\x80", 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tracker::utf8_prefix(c.text, c.max), c.kept) << c.text;
}
