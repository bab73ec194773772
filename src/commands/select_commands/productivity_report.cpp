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

}  // namespace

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

ProductivityReport select_daily_productivity_reports(const shell::AppHandle& app, const DayWindow& window) {
  ProductivityReport r = with_read_db(app, [&](sqlite::Connection& db) {
    ProductivityReport sums;
    sums.neutral_seconds = category_seconds(
        db,
        "SELECT COALESCE(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 0 "
        "AND date_created >= ?1 AND date_created <= ?2;",
        window);
    sums.focused_seconds = category_seconds(
        db,
        "SELECT COALESCE(SUM(seconds), 0) FROM daily_category_reports WHERE category_id = 1 "
        "AND date_created >= ?1 AND date_created <= ?2;",
        window);
    // Keywords first, each one's days sought in the (keyword_id, date_created) index, as in the
    // keyword report.
    auto st = db.prepare(
        "SELECT daily_keyword_reports.seconds, keywords.is_productive FROM keywords "
        "CROSS JOIN daily_keyword_reports ON keywords.id = daily_keyword_reports.keyword_id "
        "WHERE date_created >= ?1 AND date_created <= ?2;");
    st.bind_all(window.from, window.to);
    // A failed step is an error of the command, never a report built from the rows before it.
    while (st.step()) {
      const int64_t seconds = column::i64(st, 0);
      const auto productive = column::optional_boolean(st, 1);
      add_seconds(!productive   ? sums.neutral_seconds
                  : *productive ? sums.productive_seconds
                                : sums.unproductive_seconds,
                  seconds);
    }
    return sums;
  });
  add_seconds(r.total_seconds, r.productive_seconds);
  add_seconds(r.total_seconds, r.unproductive_seconds);
  add_seconds(r.total_seconds, r.neutral_seconds);
  r.productive_percentage = percentage(r.productive_seconds, r.total_seconds);
  r.unproductive_percentage = percentage(r.unproductive_seconds, r.total_seconds);
  r.neutral_percentage = percentage(r.neutral_seconds, r.total_seconds);
  r.focused_percentage = percentage(r.focused_seconds, r.total_seconds);
  return r;
}

}  // namespace ostrel::commands::select_commands
