// The productivity reports of many day windows in one call: each answer is the one-window
// command's answer for the same window (TZ=Europe/Berlin, days across both summer-time changes),
// and a list that cannot be read is refused before any statement runs.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/local_time.hpp"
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

// Local midnight at the start of day `day` of 2024 (0 is January 1st).
local_time::Instant midnight_of_2024(int day) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900, tm.tm_mday = 1 + day, tm.tm_isdst = -1;
  return local_time::Instant{std::chrono::seconds{std::mktime(&tm)}};
}

// An instant as a page may send it: in UTC or in the local offset.
std::string rfc3339(local_time::Instant at, bool local) {
  return local_time::format_rfc3339(local ? local_time::to_local(at) : local_time::DateTime{at, 0});
}

// Every answer of one call for `days` against the one-window command's for each window: the same
// list when each window answers, else the error of the first window that fails.
void expect_answers_of_one_window(CommandHarness& h, const json& days) {
  nlohmann::ordered_json answers = nlohmann::ordered_json::array();
  std::optional<std::string> error;
  for (const json& day : days) {
    const shell::Reply one = h.call("select_daily_productivity_reports", day);
    if (!one.ok) {
      error = one.value.get<std::string>();
      break;
    }
    answers.push_back(one.value);
  }
  const shell::Reply all = h.call(kCommand, {{"days", days}});
  if (error) {
    EXPECT_FALSE(all.ok);
    EXPECT_EQ(all.value, *error);
    return;
  }
  ASSERT_TRUE(all.ok) << all.value.dump();
  ASSERT_EQ(all.value.size(), answers.size());
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(all.value[i].dump(), answers[i].dump()) << days[i].dump();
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

// Day rows as recording books them (each span split at local midnight, over both summer-time
// changes), and windows of every kind a caller may send: the page's days, days in a row and out of
// order, ends at a midnight, a second or a millisecond beside it, or anywhere, several days, none.
TEST(ReportsForDaysAtRandom, EachAnswerIsTheOneWindowAnswer) {
  CommandHarness h;
  std::mt19937 random(20241027);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  h.exec(
      "INSERT INTO keywords (id, keyword, is_productive) VALUES (1001, 'alpha', 1), (1002, 'beta', 0), "
      "(1003, 'gamma', NULL), (1004, 'delta', 1);");
  // Days around the change to summer time (2024-03-31 is day 90), around the change back
  // (2024-10-27 is day 300), and anywhere in the year.
  const auto some_day = [&] {
    const int kind = pick(0, 2);
    return kind == 0 ? pick(84, 96) : kind == 1 ? pick(294, 306) : pick(0, 365);
  };
  std::map<std::pair<int64_t, std::string>, int64_t> keyword_days, category_days;
  for (int i = 0; i < 3000; ++i) {
    const local_time::Instant from = midnight_of_2024(some_day()) + std::chrono::seconds{pick(-3 * 3600, 27 * 3600)} +
                                     std::chrono::milliseconds{pick(0, 1) * pick(0, 999)};
    const local_time::Instant to = from + std::chrono::seconds{pick(0, 5 * 3600)};
    const int keyword = pick(1000, 1004);  // 1000: no keyword, the time is uncategorized
    const bool focused = pick(0, 3) == 0;
    for (const local_time::DayEntry& day :
         local_time::split_days(local_time::to_local(from), local_time::to_local(to))) {
      if (keyword == 1000) {
        category_days[{0, day.date}] += day.seconds;
      } else {
        keyword_days[{keyword, day.date}] += day.seconds;
      }
      if (focused) category_days[{1, day.date}] += day.seconds;
    }
  }
  h.with_db([&](sqlite::Connection& db) {
    sqlite::Transaction write(db);
    for (const auto& [table, days] : {std::pair{"daily_keyword_reports (keyword_id", &keyword_days},
                                      std::pair{"daily_category_reports (category_id", &category_days}}) {
      auto insert = db.prepare(std::string("INSERT INTO ") + table + ", date_created, seconds) VALUES (?1, ?2, ?3)");
      for (const auto& [key, seconds] : *days) {
        insert.reset();
        insert.bind_all(key.first, key.second, seconds);
        insert.run();
      }
    }
    write.commit();
  });

  const auto some_end = [&](int day) {
    const local_time::Instant midnight = midnight_of_2024(day);
    switch (pick(0, 4)) {
      case 0: return midnight;
      case 1: return midnight - std::chrono::seconds{1};
      case 2: return midnight + std::chrono::seconds{1};
      case 3: return midnight - std::chrono::milliseconds{1};
      default: return midnight + std::chrono::seconds{pick(0, 25 * 3600)};
    }
  };
  const auto page_day = [&](int day) {  // as the reports page sends a day
    const bool local = pick(0, 1) == 1;
    return window(rfc3339(midnight_of_2024(day), local),
                  rfc3339(midnight_of_2024(day + 1) - std::chrono::seconds{1}, local));
  };
  json chart_of_spring = json::array(), chart_of_autumn = json::array(), year = json::array();
  for (int day = 80; day <= 100; ++day) chart_of_spring.push_back(page_day(day));
  for (int day = 290; day <= 310; ++day) chart_of_autumn.push_back(page_day(day));
  for (int day = -1; day <= 366; ++day) year.push_back(page_day(day));
  json scattered = json::array();
  for (int i = 0; i < 600; ++i) {
    const int first = some_day();
    const int length = pick(0, 3) == 0 ? pick(0, 12) : 0;
    local_time::Instant from = some_end(first), to = some_end(first + length);
    if (to < from) std::swap(from, to);
    const bool local = pick(0, 1) == 1;
    scattered.push_back(pick(0, 2) == 0 ? page_day(first) : window(rfc3339(from, local), rfc3339(to, local)));
  }
  for (const auto& [what, days] :
       {std::pair{"the chart's days around the change to summer time", &chart_of_spring},
        std::pair{"the chart's days around the change back", &chart_of_autumn},
        std::pair{"every day of the year", &year}, std::pair{"windows of every kind, in any order", &scattered}}) {
    SCOPED_TRACE(what);
    expect_answers_of_one_window(h, *days);
  }
  // The fixture books time on most days, and the days differ.
  const json answers = h.ok(kCommand, {{"days", year}});
  std::set<int64_t> totals;
  for (const json& day : answers) totals.insert(day["totalSeconds"].get<int64_t>());
  EXPECT_GT(totals.size(), 100u);
}

// Day rows that the one-window report reads in its own way or refuses (seconds below 0, not whole,
// not numbers, past 64 bits together; days that are not in the date form; a productivity that is
// not a boolean): the answer of each window, or the error of the first window that fails, is the
// one-window command's.
TEST_F(ReportsForDays, OddDayRowsAnswerAsTheOneWindowCommand) {
  const int64_t half = std::numeric_limits<int64_t>::max() / 2 + 1;
  struct Case {
    const char* what;
    std::string sql;
  };
  const Case cases[] = {
      {"a keyword's day below 0", "UPDATE daily_keyword_reports SET seconds = -500 WHERE date_created = '2024-05-03'"},
      {"category 0 below 0", "UPDATE daily_category_reports SET seconds = -5 WHERE date_created = '2024-05-02'"},
      {"seconds with a fraction", "UPDATE daily_keyword_reports SET seconds = 2.5 WHERE date_created = '2024-05-04'"},
      {"focus seconds that are text",
       "UPDATE daily_category_reports SET seconds = 'x' WHERE category_id = 1 AND date_created = '2024-05-04'"},
      {"one keyword's days past 64 bits together",
       "UPDATE daily_keyword_reports SET seconds = " + std::to_string(half) +
           " WHERE keyword_id = 1001 AND date_created IN ('2024-05-02', '2024-05-03')"},
      {"two keywords' days past 64 bits together",
       "UPDATE daily_keyword_reports SET seconds = " + std::to_string(half) +
           " WHERE date_created = '2024-05-05' AND keyword_id IN (1001, 1003)"},
      {"focus past 64 bits together", "UPDATE daily_category_reports SET seconds = " + std::to_string(half) +
                                          " WHERE category_id = 1 AND date_created IN ('2024-05-03', '2024-05-04')"},
      {"a day that is not in the date form",
       "INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) VALUES (1001, 77, '2024-05-02 late'), "
       "(1002, 5, '2024-5-3'); INSERT INTO daily_category_reports (category_id, seconds, date_created) "
       "VALUES (0, 9, '2024-05-03T00')"},
      {"a day stored as a number",
       "INSERT INTO daily_keyword_reports (keyword_id, seconds, date_created) VALUES (1002, 99, 20240502)"},
      {"a productivity that is not a boolean", "UPDATE keywords SET is_productive = 'yes' WHERE id = 1002"},
  };
  json days = json::array();
  for (const char* day : {"2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04", "2024-05-05", "2024-05-06"})
    days.push_back(berlin_day(day, "+02:00", "+02:00"));
  days.push_back(window("2024-05-01T22:00:00Z", "2024-05-03T21:59:59Z"));  // the 2nd and the 3rd
  days.push_back(window("2024-04-30T22:00:00Z", "2024-05-07T21:59:59Z"));  // the week
  days.push_back(berlin_day("2024-09-01", "+02:00", "+02:00"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.exec("SAVEPOINT odd; " + c.sql);
    expect_answers_of_one_window(h, days);
    h.exec("ROLLBACK TO odd; RELEASE odd;");
  }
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
