// The productivity reports of many day windows in one call: each answer is the one-window
// command's answer for the same window (TZ=Europe/Berlin, days across both summer-time changes),
// and a list that cannot be read is refused before any statement runs.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "commands/select_commands/productivity_reports_for_days.hpp"
#include "commands/select_fixture.hpp"

namespace ostrel::testing {
namespace {

using nlohmann::json;

constexpr const char* kCommand = "select_daily_productivity_reports_for_days";

json window(const std::string& from, const std::string& to) { return {{"from", from}, {"to", to}}; }

// Local day `day` of Berlin from 00:00:00 to 23:59:59, as the reports page sends it (in UTC).
json berlin_day(const std::string& day, const char* offset_at_start, const char* offset_at_end) {
  return window(day + "T00:00:00" + offset_at_start, day + "T23:59:59" + offset_at_end);
}

class ReportsForDays : public QueryFixture {
 protected:
  // Day rows for every day of March to November 2024 but 2024-06-15, differing from day to day.
  ReportsForDays() {
    h.exec(
        "WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 274), "
        "days(i, day) AS (SELECT i, date('2024-03-01', '+' || i || ' days') FROM d WHERE "
        "date('2024-03-01', '+' || i || ' days') != '2024-06-15') "
        "INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) "
        "SELECT 1001, 100 + i * 7 % 50, day FROM days UNION ALL SELECT 1002, 30 + i * 11 % 90, day FROM days "
        "UNION ALL SELECT 1003, i % 5 * 13, day FROM days;"
        "WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 274) "
        "INSERT INTO daily_category_reports (category_id, seconds, date_created) "
        "SELECT 0, i % 3 * 17, date('2024-03-01', '+' || i || ' days') FROM d "
        "WHERE date('2024-03-01', '+' || i || ' days') != '2024-06-15' UNION ALL "
        "SELECT 1, 40 + i % 4 * 9, date('2024-03-01', '+' || i || ' days') FROM d "
        "WHERE date('2024-03-01', '+' || i || ' days') != '2024-06-15';");
  }

  // How many statements start on the database while `call` runs.
  template <class Call>
  int statements_during(Call&& call) {
    int started = 0;
    auto count = [](unsigned, void* n, void*, void*) {
      ++*static_cast<int*>(n);
      return 0;
    };
    h.with_db([&](sqlite::Connection& db) { sqlite3_trace_v2(db.get(), SQLITE_TRACE_STMT, count, &started); });
    call();
    h.with_db([](sqlite::Connection& db) { sqlite3_trace_v2(db.get(), 0, nullptr, nullptr); });
    return started;
  }
};

TEST_F(ReportsForDays, EachAnswerIsTheOneWindowAnswerInTheOrderAsked) {
  const json days = json::array({
      berlin_day("2024-03-30", "+01:00", "+01:00"),
      berlin_day("2024-03-31", "+01:00", "+02:00"),  // 23 hours: clocks go forward
      berlin_day("2024-04-01", "+02:00", "+02:00"), berlin_day("2024-06-15", "+02:00", "+02:00"),  // no rows at all
      berlin_day("2024-10-27", "+02:00", "+01:00"),  // 25 hours: clocks go back
      berlin_day("2024-10-26", "+02:00", "+02:00"),  // out of order, and asked twice
      berlin_day("2024-10-26", "+02:00", "+02:00"),
      window("2024-05-01T22:00:00Z", "2024-05-08T21:59:59Z"),  // a week in one window
      window("2023-01-01T12:00:00Z", "2023-01-01T12:00:00Z"),  // before any row
  });
  const json answer = h.ok(kCommand, {{"days", days}});
  ASSERT_TRUE(answer.is_array());
  ASSERT_EQ(answer.size(), days.size());
  for (size_t i = 0; i < days.size(); ++i) {
    EXPECT_EQ(answer[i], h.ok("select_daily_productivity_reports", days[i])) << days[i].dump();
  }
  // The fixture is not so flat that every day answers alike.
  EXPECT_NE(answer[0], answer[2]);
  EXPECT_EQ(answer[3]["totalSeconds"], 0);
  EXPECT_GT(answer[4]["totalSeconds"], 0);

  EXPECT_EQ(h.ok(kCommand, {{"days", json::array()}}).dump(), "[]");
}

TEST_F(ReportsForDays, AFailingWindowFailsTheWholeCall) {
  h.exec("UPDATE daily_keyword_reports SET seconds = 'ten' WHERE date_created = '2024-04-01'");
  const json days = json::array(
      {berlin_day("2024-03-31", "+01:00", "+02:00"), berlin_day("2024-04-01", "+02:00", "+02:00")});
  EXPECT_EQ(h.error(kCommand, {{"days", days}}), h.error("select_daily_productivity_reports", days[1]));
}

TEST_F(ReportsForDays, AListThatCannotBeReadIsRefusedBeforeAnyStatementRuns) {
  using commands::select_commands::kMaxReportWindows;
  const json day = berlin_day("2024-04-01", "+02:00", "+02:00");
  const json full(kMaxReportWindows, day);
  json too_many = full;
  too_many.push_back(day);
  struct Case {
    const char* what;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"no list", json::object(),
       "invalid args `days` for command `" + std::string(kCommand) + "`: command " + kCommand +
           " missing required key days"},
      {"not a list",
       {{"days", day}},
       "invalid args `days` for command `" + std::string(kCommand) +
           "`: invalid type: object, expected an array of {from, to} windows"},
      {"one window too many",
       {{"days", too_many}},
       "invalid args `days` for command `" + std::string(kCommand) +
           "`: 1832 windows, at most 1831 may be asked for at once"},
      {"a window that is not an object",
       {{"days", {day, json::array({"2024-04-01T10:00:00Z", "2024-04-01T11:00:00Z"})}}},
       "invalid args `days[1]` for command `" + std::string(kCommand) +
           "`: invalid type: array, expected an object {from, to}"},
      {"from after to",
       {{"days", {day, window("2024-04-02T10:00:00Z", "2024-04-01T10:00:00Z")}}},
       "invalid args `days[1]` for command `" + std::string(kCommand) + "`: `from` is after `to`"},
      {"an instant given as a number",
       {{"days", {{{"from", 1711929600000}, {"to", "2024-04-01T10:00:00Z"}}}}},
       "invalid args `days[0].from` for command `" + std::string(kCommand) +
           "`: invalid type: number, expected a string"},
      {"not a date-time",
       {{"days", {day, day, window("2024-04-01T10:00:00Z", "tomorrow")}}},
       "invalid args `days[2].to` for command `" + std::string(kCommand) +
           "`: input is not an RFC 3339 date-time between 1678 and 2261: `tomorrow`"},
      {"an end missing",
       {{"days", {{{"from", "2024-04-01T10:00:00Z"}}}}},
       "invalid args `days[0].to` for command `" + std::string(kCommand) + "`: command " + kCommand +
           " missing required key days[0].to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(statements_during([&] { error = h.error(kCommand, c.args); }), 0);
    EXPECT_EQ(error, c.error);
  }
  // The most windows allowed are answered, every one alike (and the count above does see statements).
  json answer;
  EXPECT_GT(statements_during([&] { answer = h.ok(kCommand, {{"days", full}}); }), 0);
  ASSERT_EQ(answer.size(), kMaxReportWindows);
  EXPECT_EQ(answer.front(), answer.back());
}

}  // namespace
}  // namespace ostrel::testing
