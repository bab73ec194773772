/*
 * Sums the seconds of the daily category and keyword rows over a window of local days, both ends
 * included, as lists per id or as one id's total. Every query runs through with_read_db, and the
 * single-id totals share window_sum. The to_json functions write each row as an ordered JSON
 * object, with null where a value is absent.
 */
#include "commands/select_commands/daily_reports.hpp"

#include "commands/rows.hpp"
#include "commands/select_commands/query_support.hpp"

namespace ostrel::commands::select_commands {
namespace {

// The seconds of one id in the window, from a statement grouped by that id: no row means no
// seconds were counted.
std::optional<int64_t> window_sum(const shell::AppHandle& app, const char* sql, int64_t id, const DayWindow& window) {
  return with_read_db(app, [&](sqlite::Connection& db) -> std::optional<int64_t> {
    auto st = db.prepare(sql);
    st.bind_all(id, window.from, window.to);
    // GROUP BY gives no group when no day row of the id falls in the window, so that case answers
    // none instead of a NULL or 0 sum.
    if (!st.step()) return std::nullopt;
    return column::i64(st, 0);
  });
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const DailyCategoryRow& row) {
  j = nlohmann::ordered_json::object();
  // The name is absent when the LEFT JOIN finds no category for the id, so day rows of a removed
  // category still count, under a null name.
  j["id"] = row.id ? nlohmann::ordered_json(*row.id) : nlohmann::ordered_json(nullptr);
  j["name"] = row.name ? nlohmann::ordered_json(*row.name) : nlohmann::ordered_json(nullptr);
  j["seconds"] = row.seconds;
}

void to_json(nlohmann::ordered_json& j, const DailyKeywordReportRow& row) {
  j = nlohmann::ordered_json::object();
  j["id"] = row.id;
  j["keyword"] = row.keyword;
  // A keyword with no productivity is written as null, not as false.
  j["isProductive"] = row.is_productive ? nlohmann::ordered_json(*row.is_productive) : nlohmann::ordered_json(nullptr);
  j["seconds"] = row.seconds;
}

std::vector<DailyCategoryRow> select_daily_category_reports(const shell::AppHandle& app, const DayWindow& window) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    // Category 1 is left out here but not in select_category_reports. Dates compare as text, which
    // orders "YYYY-MM-DD" days correctly.
    auto st = db.prepare(
        "SELECT daily_category_reports.category_id, categories.name, SUM(daily_category_reports.seconds) as seconds "
        "FROM daily_category_reports LEFT JOIN categories ON daily_category_reports.category_id = categories.id "
        "WHERE daily_category_reports.category_id != 1 AND daily_category_reports.date_created >= ?1 "
        "AND daily_category_reports.date_created <= ?2 "
        "GROUP BY daily_category_reports.category_id ORDER BY seconds DESC;");
    st.bind_all(window.from, window.to);
    return collect_rows(st, [](const sqlite::Statement& row) {
      // Columns 0 and 1 are read as optional because of the LEFT JOIN; the sum in column 2 must be
      // an integer.
      return DailyCategoryRow{column::optional_i64(row, 0), column::optional_text(row, 1), column::i64(row, 2)};
    });
  });
}

std::optional<int64_t> select_category_reports(const shell::AppHandle& app, int64_t id, const DayWindow& window) {
  // The placeholders are ?1 the id, then ?2 and ?3 the window ends, matching window_sum's bind
  // order.
  return window_sum(app,
                    "SELECT SUM(seconds) FROM daily_category_reports WHERE daily_category_reports.category_id = ?1 "
                    "AND daily_category_reports.date_created >= ?2 AND daily_category_reports.date_created <= ?3 "
                    "GROUP BY daily_category_reports.category_id;",
                    id, window);
}

std::vector<DailyKeywordReportRow> select_daily_keyword_reports(const shell::AppHandle& app, const DayWindow& window) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    // The day rows are indexed by (keyword_id, date_created) only. Walking the keywords and seeking
    // each one's days in that index (the CROSS JOIN fixes this loop order) reads a few hundred
    // index entries for a day instead of every day row of every keyword.
    auto st = db.prepare(
        "SELECT daily_keyword_reports.keyword_id, keywords.keyword, keywords.is_productive, "
        "SUM(daily_keyword_reports.seconds) as seconds FROM keywords "
        "CROSS JOIN daily_keyword_reports ON keywords.id = daily_keyword_reports.keyword_id "
        "WHERE daily_keyword_reports.date_created >= ?1 AND daily_keyword_reports.date_created <= ?2 "
        "GROUP BY keywords.id ORDER BY seconds DESC;");
    st.bind_all(window.from, window.to);
    return collect_rows(st, [](const sqlite::Statement& row) {
      // The join is an inner one, so day rows whose keyword no longer exists are left out of this
      // list.
      return DailyKeywordReportRow{column::i64(row, 0), column::text(row, 1), column::optional_boolean(row, 2),
                                   column::i64(row, 3)};
    });
  });
}

std::optional<int64_t> select_keyword_reports(const shell::AppHandle& app, int64_t id, const DayWindow& window) {
  // As for categories: none when the keyword has no day row in the window.
  return window_sum(app,
                    "SELECT SUM(seconds) FROM daily_keyword_reports WHERE daily_keyword_reports.keyword_id = ?1 "
                    "AND daily_keyword_reports.date_created >= ?2 AND daily_keyword_reports.date_created <= ?3 "
                    "GROUP BY daily_keyword_reports.keyword_id;",
                    id, window);
}

}  // namespace ostrel::commands::select_commands
