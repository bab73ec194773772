#include "commands/select_commands/productivity_report.hpp"

#include <algorithm>
#include <cmath>

#include "commands/rows.hpp"
#include "commands/select_commands/query_support.hpp"

namespace ostrel::commands::select_commands {
namespace {

void add_seconds(int64_t& sum, int64_t seconds) {
  if (__builtin_add_overflow(sum, seconds, &sum)) throw CommandError("The seconds of the window are out of range");
}

int64_t category_seconds(sqlite::Connection& db, const char* sql, const DayWindow& window) {
  auto st = db.prepare(sql);
  st.bind_all(window.from, window.to);
  st.step();  // an aggregate without grouping always yields its one row
  return column::i64(st, 0);
}

// Keywords first, each one's days sought in the (keyword_id, date_created) index, as in the
// keyword report. Each day row's seconds go to the sum of its keyword's productivity, in the
// order of the rows.
void add_keyword_days(sqlite::Connection& db, const DayWindow& window, ProductivityReport& sums) {
  auto st = db.prepare(
      "SELECT daily_keyword_reports.seconds, keywords.is_productive FROM keywords "
      "CROSS JOIN daily_keyword_reports ON keywords.id = daily_keyword_reports.keyword_id "
      "WHERE date_created >= ?1 AND date_created <= ?2;");
  st.bind_all(window.from, window.to);
  // A failed step is an error of the command, never a report built from the rows before it.
  while (st.step()) {
    const int64_t seconds = column::i64(st, 0);
    add_seconds(productivity_bucket(sums, column::optional_boolean(st, 1)), seconds);
  }
}

// The same sums from one total per keyword, summed inside SQLite, which over a long history spares
// handing back every day row. It gives the same answer whenever every day's seconds are integers of
// at least 0 (the sums then only grow, so they overflow when and only when the day by day sums
// would); false when some are not, or a keyword's total is out of range, and the day by day sums
// must settle what the answer is.
bool add_keyword_sums(sqlite::Connection& db, const DayWindow& window, ProductivityReport& sums) {
  auto st = db.prepare(
      "SELECT SUM(daily_keyword_reports.seconds), MIN(daily_keyword_reports.seconds), keywords.is_productive "
      "FROM keywords CROSS JOIN daily_keyword_reports ON keywords.id = daily_keyword_reports.keyword_id "
      "WHERE date_created >= ?1 AND date_created <= ?2 GROUP BY keywords.id;");
  st.bind_all(window.from, window.to);
  try {
    while (st.step()) {
      if (st.column_type(0) != SQLITE_INTEGER || st.column_type(1) != SQLITE_INTEGER || st.column_int64(1) < 0)
        return false;
      const int64_t seconds = st.column_int64(0);
      add_seconds(productivity_bucket(sums, column::optional_boolean(st, 2)), seconds);
    }
  } catch (const sqlite::Error&) {
    return false;  // an integer overflow of a keyword's total, or the rows' own fault, told day by day
  }
  return true;
}

}  // namespace

int64_t& productivity_bucket(ProductivityReport& sums, const std::optional<bool>& productive) {
  return !productive ? sums.neutral_seconds : *productive ? sums.productive_seconds : sums.unproductive_seconds;
}

void to_json(nlohmann::ordered_json& j, const ProductivityReport& r) {
  j = nlohmann::ordered_json::object();
  j["totalSeconds"] = r.total_seconds;
  j["productivePercentage"] = r.productive_percentage;
  j["unproductivePercentage"] = r.unproductive_percentage;
  j["neutralPercentage"] = r.neutral_percentage;
  j["productiveSeconds"] = r.productive_seconds;
  j["unproductiveSeconds"] = r.unproductive_seconds;
  j["focusedSeconds"] = r.focused_seconds;
  j["focusedPercentage"] = r.focused_percentage;
  j["neutralSeconds"] = r.neutral_seconds;
}

int64_t percentage(int64_t part, int64_t total) {
  if (total <= 0 || part <= 0) return 0;
  // The order of operations matters: 7 of 100 gives 7.000000000000001, which rounds up to 8.
  const double share = std::ceil(static_cast<double>(part) / static_cast<double>(total) * 100.0);
  return static_cast<int64_t>(std::clamp(share, 0.0, 100.0));
}

ProductivityReport productivity_report(sqlite::Connection& db, const DayWindow& window) {
  ProductivityReport r;
  r.neutral_seconds = category_seconds(
      db,
      "SELECT COALESCE(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 0 "
      "AND date_created >= ?1 AND date_created <= ?2;",
      window);
  r.focused_seconds = category_seconds(
      db,
      "SELECT COALESCE(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 1 "
      "AND date_created >= ?1 AND date_created <= ?2;",
      window);
  const ProductivityReport start = r;
  if (!add_keyword_sums(db, window, r)) {
    r = start;
    add_keyword_days(db, window, r);
  }
  complete_report(r);
  return r;
}

void complete_report(ProductivityReport& r) {
  r.total_seconds = 0;
  add_seconds(r.total_seconds, r.productive_seconds);
  add_seconds(r.total_seconds, r.unproductive_seconds);
  add_seconds(r.total_seconds, r.neutral_seconds);
  r.productive_percentage = percentage(r.productive_seconds, r.total_seconds);
  r.unproductive_percentage = percentage(r.unproductive_seconds, r.total_seconds);
  r.neutral_percentage = percentage(r.neutral_seconds, r.total_seconds);
  r.focused_percentage = percentage(r.focused_seconds, r.total_seconds);
}

ProductivityReport select_daily_productivity_reports(const shell::AppHandle& app, const DayWindow& window) {
  return with_read_db(app, [&](sqlite::Connection& db) { return productivity_report(db, window); });
}

}  // namespace ostrel::commands::select_commands
