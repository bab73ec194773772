// Daily and productivity reports through the router: local-day windows (TZ=Europe/Berlin), the sums
// and their joins, the ceiling rule of the percentages, and failures that must not become reports.
#include <gtest/gtest.h>

#include <limits>

#include <sqlite3.h>

#include "commands/select_commands/productivity_report.hpp"
#include "commands/select_fixture.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

json window(const std::string& from, const std::string& to) { return {{"from", from}, {"to", to}}; }
json window(int64_t id, const std::string& from, const std::string& to) {
  return {{"id", id}, {"from", from}, {"to", to}};
}

class Reports : public QueryFixture {};

TEST_F(Reports, WindowsAreLocalCalendarDaysWithBothEndsIncluded) {
  category_day(kCategory, "2024-03-10", 1);
  category_day(kCategory, "2024-03-11", 120);
  category_day(kCategory, "2024-03-12", 60);
  category_day(kCategory, "2024-03-13", 1000);
  category_day(kCategory, "2024-03-31", 7);
  category_day(kCategory, "2024-10-27", 9);
  struct Case {
    const char* from;
    const char* to;
    json seconds;
  } cases[] = {
      // 23:30 UTC is already the next day in Berlin (UTC+1 in winter).
      {"2024-03-10T23:30:00Z", "2024-03-11T12:00:00.000Z", 120},
      {"2024-03-10T22:59:59.999Z", "2024-03-11T12:00:00Z", 121},
      // "to" at local midnight includes the whole day that begins there.
      {"2024-03-11T00:00:00+01:00", "2024-03-11T23:00:00Z", 180},
      // Any time of the day stands for the whole day.
      {"2024-03-11T20:00:00Z", "2024-03-12T00:00:01Z", 180},
      // The offset only places the instant; blank separator, lower-case t and trailing blanks pass.
      {"2024-03-11 01:00:00+02:00", "2024-03-12t20:00:00-05:00 ", 1180},
      // Either side of the summer-time change: UTC+1 before, UTC+2 after.
      {"2024-03-30T23:30:00Z", "2024-03-30T23:30:00Z", 7},
      {"2024-10-26T22:30:00Z", "2024-10-26T22:30:00Z", 9},
      {"2024-10-26T21:30:00Z", "2024-10-26T21:30:00Z", nullptr},
      {"2024-03-14T00:00:00Z", "2024-03-20T00:00:00Z", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.ok("select_category_reports", window(kCategory, c.from, c.to)), c.seconds) << c.from << " " << c.to;
  }
}

TEST_F(Reports, CategoryAndKeywordLists) {
  const std::string day = "2024-05-02";
  category_day(0, day, 40);
  category_day(1, day, 500);  // Focus: only through select_category_reports and the productivity report
  category_day(kCategory, day, 300);
  category_day(kCategory, "2024-05-03", 20);
  h.exec(
      "PRAGMA foreign_keys = OFF; INSERT INTO daily_category_reports (category_id, seconds, date_created) "
      "VALUES (4242, 70, '2024-05-02'), (NULL, 999, '2024-05-02'); PRAGMA foreign_keys = ON;");
  keyword_day(kProductive, day, 30);
  keyword_day(kNeutral, day, 50);  // disabled, still counted
  keyword_day(kUnproductive, "2024-05-01", 80);
  h.exec(
      "PRAGMA foreign_keys = OFF; INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) "
      "VALUES (5555, 900, '2024-05-02'); PRAGMA foreign_keys = ON;");

  const auto w = window("2024-05-02T08:00:00.000Z", "2024-05-03T08:00:00.000Z");
  EXPECT_EQ(h.ok("select_daily_category_reports", w).dump(),
            R"([{"id":1000,"name":"Fixture","seconds":320},{"id":4242,"name":null,"seconds":70},)"
            R"({"id":0,"name":"Uncategorized","seconds":40}])");
  EXPECT_EQ(h.ok("select_daily_keyword_reports", w).dump(),
            R"([{"id":1003,"keyword":"gamma","isProductive":null,"seconds":50},)"
            R"({"id":1001,"keyword":"alpha","isProductive":true,"seconds":30}])");
  EXPECT_EQ(h.ok("select_category_reports", window(1, "2024-05-02T08:00:00Z", "2024-05-02T08:00:00Z")), 500);
  EXPECT_EQ(h.ok("select_category_reports", window(0, "2024-05-02T08:00:00Z", "2024-05-02T08:00:00Z")), 40);
  EXPECT_EQ(h.ok("select_keyword_reports", window(kProductive, "2024-05-02T08:00:00Z", "2024-05-02T08:00:00Z")), 30);
  EXPECT_TRUE(
      h.ok("select_keyword_reports", window(kUnproductive, "2024-05-02T08:00:00Z", "2024-05-03T08:00:00Z")).is_null());

  const auto empty = window("2023-01-01T00:00:00Z", "2023-01-02T00:00:00Z");
  EXPECT_EQ(h.ok("select_daily_category_reports", empty).dump(), "[]");
  EXPECT_EQ(h.ok("select_daily_keyword_reports", empty).dump(), "[]");
}

TEST(Percentages, AreRoundedUpAfterMultiplyingAndStayWithin0To100) {
  using commands::select_commands::percentage;
  struct Case {
    int64_t part, total, percent;
  } cases[] = {
      {7, 100, 8},  // 7 / 100 × 100 = 7.000000000000001
      {14, 100, 15},   {29, 100, 29}, {30, 100, 30}, {56, 100, 57}, {1, 3, 34},
      {100, 100, 100}, {0, 100, 0},   {0, 0, 0},     {5, 0, 0},  // nothing tracked: 0, never a quotient without a value
      {150, 100, 100},                                           // focus can exceed the total; it stays a percentage
      {-5, 100, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(percentage(c.part, c.total), c.percent) << c.part << "/" << c.total;
}

TEST_F(Reports, ProductivityReport) {
  const std::string day = "2024-05-02";
  keyword_day(kProductive, day, 30);
  keyword_day(kUnproductive, day, 14);
  keyword_day(kNeutral, day, 16);
  category_day(0, day, 40);
  category_day(1, day, 25);
  keyword_day(kProductive, "2024-05-03", 1000);  // the day after "to"
  EXPECT_EQ(
      h.ok("select_daily_productivity_reports", window("2024-05-01T22:00:00.000Z", "2024-05-02T21:59:59.999Z")).dump(),
      R"({"totalSeconds":100,"productivePercentage":30,"unproductivePercentage":15,"neutralPercentage":57,)"
      R"("productiveSeconds":30,"unproductiveSeconds":14,"focusedSeconds":25,"focusedPercentage":25,)"
      R"("neutralSeconds":56})");
  EXPECT_EQ(h.ok("select_daily_productivity_reports", window("2023-01-01T00:00:00Z", "2023-01-01T00:00:00Z")).dump(),
            R"({"totalSeconds":0,"productivePercentage":0,"unproductivePercentage":0,"neutralPercentage":0,)"
            R"("productiveSeconds":0,"unproductiveSeconds":0,"focusedSeconds":0,"focusedPercentage":0,)"
            R"("neutralSeconds":0})");
  // Focus alone, with nothing in the three classes, is a zero share of a zero total.
  category_day(1, "2023-06-01", 60);
  auto focus_only = h.ok("select_daily_productivity_reports", window("2023-06-01T10:00:00Z", "2023-06-01T10:00:00Z"));
  EXPECT_EQ(focus_only["focusedSeconds"], 60);
  EXPECT_EQ(focus_only["focusedPercentage"], 0);
}

// Interrupts the keyword-row statement of the productivity report once it has run for a while,
// so that its stepping fails after some rows were read.
int interrupt_keyword_rows(void* arg) {
  auto* db = static_cast<sqlite3*>(arg);
  static int steps = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
    if (sqlite3_stmt_busy(s) && std::string(sqlite3_sql(s)).find("daily_keyword_reports.seconds") != std::string::npos)
      return ++steps > 400 ? 1 : 0;
  }
  return 0;
}

TEST_F(Reports, AFailureWhileSteppingIsAnErrorNotAPartialReport) {
  h.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) "
      "SELECT 1001, 10, date('2024-01-01', '+' || i || ' days') FROM n;");
  const auto year = window("2024-01-01T12:00:00Z", "2024-12-31T12:00:00Z");
  EXPECT_EQ(h.ok("select_daily_productivity_reports", year)["productiveSeconds"], 3000);

  h.with_db([](sqlite::Connection& db) { sqlite3_progress_handler(db.get(), 1, interrupt_keyword_rows, db.get()); });
  EXPECT_EQ(h.error("select_daily_productivity_reports", year), "interrupted");
  h.with_db([](sqlite::Connection& db) { sqlite3_progress_handler(db.get(), 0, nullptr, nullptr); });

  // A value that cannot be read fails the command too.
  h.exec("UPDATE daily_keyword_reports SET seconds = 'ten' WHERE date_created = '2024-06-01'");
  EXPECT_EQ(h.error("select_daily_productivity_reports", year), "Invalid column type Text at index: 0, name: seconds");
  EXPECT_EQ(h.error("select_daily_keyword_reports", year).substr(0, 20), "Invalid column type ");
}

// The report sums each keyword's days inside SQLite; day rows that such sums could answer
// differently for (seconds below 0, seconds that are not integers, totals past the 64-bit range)
// are summed day by day, and the answer is the one those sums give.
TEST_F(Reports, ProductivityReportsOverOddDayRowsAnswerAsTheDayByDaySums) {
  const int64_t half = std::numeric_limits<int64_t>::max() / 2 + 1;
  struct Case {
    const char* what;
    std::string rows;    // (keyword, seconds, day) values
    const char* answer;  // the JSON, or the error text
  };
  const Case cases[] = {
      {"a day below 0 inside a keyword's days",
       "(1001, 50, '2024-05-02'), (1001, -20, '2024-05-03'), (1002, 7, '2024-05-02')",
       R"({"totalSeconds":37,"productivePercentage":82,"unproductivePercentage":19,"neutralPercentage":0,)"
       R"("productiveSeconds":30,"unproductiveSeconds":7,"focusedSeconds":0,"focusedPercentage":0,"neutralSeconds":0})"},
      {"one keyword's days past the 64-bit range",
       "(1001, " + std::to_string(half) + ", '2024-05-02'), (1001, " + std::to_string(half) + ", '2024-05-03')",
       "The seconds of the window are out of range"},
      {"two keywords of one class past the 64-bit range together",
       "(1001, " + std::to_string(half) + ", '2024-05-02'), (1004, " + std::to_string(half) + ", '2024-05-03')",
       "The seconds of the window are out of range"},
      {"a day of seconds with a fraction", "(1001, 50, '2024-05-02'), (1002, 2.5, '2024-05-02')",
       "Invalid column type Real at index: 0, name: seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.exec(
        "DELETE FROM daily_keyword_reports; DELETE FROM keywords WHERE id = 1004;"
        "INSERT INTO keywords (id, keyword, is_productive) VALUES (1004, 'delta', 1);"
        "INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) VALUES " +
        c.rows + ";");
    const auto days = window("2024-05-01T12:00:00Z", "2024-05-04T12:00:00Z");
    if (c.answer[0] == '{') {
      EXPECT_EQ(h.ok("select_daily_productivity_reports", days).dump(), c.answer);
    } else {
      EXPECT_EQ(h.error("select_daily_productivity_reports", days), c.answer);
    }
  }
}

TEST_F(Reports, DateArgumentsAreRejectedUnlessTheyAreRfc3339WithAZone) {
  const char* bad[] = {"2024-05-02",           "2024-05-02T10:00:00",  "2024-05-02T10:00Z",    "yesterday",
                       "2024-02-30T00:00:00Z", "9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", " 2024-05-02T10:00:00Z"};
  for (const char* text : bad) {
    auto err = h.error("select_daily_productivity_reports", window(text, "2024-05-02T10:00:00Z"));
    EXPECT_NE(err.find("`from`"), std::string::npos) << text << ": " << err;
  }
  auto err = h.error("select_category_reports", {{"id", 1}, {"from", "2024-05-02T10:00:00Z"}});
  EXPECT_NE(err.find("`to`"), std::string::npos) << err;
  err = h.error("select_keyword_reports", {{"id", 1.5}, {"from", 3}, {"to", 4}});
  EXPECT_NE(err.find("`id`"), std::string::npos) << "arguments are read in table order: " << err;
}

}  // namespace
}  // namespace ostrel::testing
