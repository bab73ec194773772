/*
 * Registers the read-only query commands by name in a command table. Each handler is a lambda that
 * first reads its named arguments from Args into locals, in the order written, and only then calls
 * the matching query with the application handle, wrapping what comes back in a Result. Day-based
 * reports take a window of local days, while trigger lists and the timeline take a window of
 * stored instants; both windows are built from the same "from" and "to" keys. Two report sums may
 * be absent and are then answered as null.
 */
#include "commands/select_commands/category_keyword_queries.hpp"
#include "commands/select_commands/daily_reports.hpp"
#include "commands/select_commands/productivity_report.hpp"
#include "commands/select_commands/productivity_reports_for_days.hpp"
#include "commands/select_commands/query_support.hpp"
#include "commands/select_commands/select_commands.hpp"
#include "commands/select_commands/timeline.hpp"
#include "commands/select_commands/trigger_pages.hpp"

namespace ostrel::commands::select_commands {
namespace {

using shell::AppHandle;

// The JSON of an optional sum: the integer, or null.
Result optional_result(const std::optional<int64_t>& v) { return v ? Result(*v) : Result(nullptr); }

// A braced initializer evaluates its clauses left to right, so "from" is always decoded before
// "to".
DayWindow day_window(const Args& a) { return DayWindow{local_day_arg(a, "from"), local_day_arg(a, "to")}; }
// Reads the same "from" and "to" keys as day_window, but as stored instants instead of local days;
// it serves the trigger page and timeline commands.
InstantWindow instant_window(const Args& a) {
  return InstantWindow{stored_instant_arg(a, "from"), stored_instant_arg(a, "to")};
}

}  // namespace

void register_commands(CommandTable& table) {
  // Captures the table by reference, which is valid because the lambda is only called while
  // register_commands runs; each handler is moved into the table.
  auto add = [&table](const char* name, Handler handler) { add_command(table, name, std::move(handler)); };

  add("select_category_by_id", [](const AppHandle& app, const Args& a) {
    const int64_t id = a.i64("id");
    return Result(select_category_by_id(app, id));
  });
  add("select_categories", [](const AppHandle& app, const Args& a) {
    const auto search = a.optional_text("search");
    return Result(select_categories(app, search));
  });
  add("select_category_keywords", [](const AppHandle& app, const Args& a) {
    const int64_t category_id = a.i64("categoryId");
    return Result(select_category_keywords(app, category_id));
  });
  add("select_keywords", [](const AppHandle& app, const Args&) { return Result(select_keywords(app)); });
  add("select_keyword_by_id", [](const AppHandle& app, const Args& a) {
    const int64_t keyword_id = a.i64("keywordId");
    return Result(select_keyword_by_id(app, keyword_id));
  });
  add("select_keyword_categories", [](const AppHandle& app, const Args& a) {
    const int64_t keyword_id = a.i64("keywordId");
    return Result(select_keyword_categories(app, keyword_id));
  });
  add("select_daily_category_reports", [](const AppHandle& app, const Args& a) {
    const DayWindow window = day_window(a);
    return Result(select_daily_category_reports(app, window));
  });
  add("select_category_reports", [](const AppHandle& app, const Args& a) {
    const int64_t id = a.i64("id");
    const DayWindow window = day_window(a);
    // The sum may be absent, and optional_result then answers JSON null rather than a number.
    return optional_result(select_category_reports(app, id, window));
  });
  add("select_daily_keyword_reports", [](const AppHandle& app, const Args& a) {
    const DayWindow window = day_window(a);
    return Result(select_daily_keyword_reports(app, window));
  });
  add("select_keyword_reports", [](const AppHandle& app, const Args& a) {
    const int64_t id = a.i64("id");
    const DayWindow window = day_window(a);
    return optional_result(select_keyword_reports(app, id, window));
  });
  add("select_daily_productivity_reports", [](const AppHandle& app, const Args& a) {
    const DayWindow window = day_window(a);
    return Result(select_daily_productivity_reports(app, window));
  });
  add("select_daily_productivity_reports_for_days", [](const AppHandle& app, const Args& a) {
    // Takes several windows from the one "days" argument instead of a single from/to pair.
    const std::vector<DayWindow> windows = day_windows_arg(a, "days");
    return Result(select_daily_productivity_reports_for_days(app, windows));
  });
  add("select_triggers_with_pagination", [](const AppHandle& app, const Args& a) {
    const InstantWindow window = instant_window(a);
    const int64_t current_page = a.i64("currentPage");
    const int64_t limit = a.i64("limit");
    return Result(select_triggers_with_pagination(app, window, current_page, limit));
  });
  add("select_category_triggers_with_pagination", [](const AppHandle& app, const Args& a) {
    // Unlike the keyword variant, the category id is optional here, and an absent one is passed on
    // as none.
    const auto category_id = a.optional_i64("categoryId");
    const int64_t current_page = a.i64("currentPage");
    const int64_t limit = a.i64("limit");
    return Result(select_category_triggers_with_pagination(app, category_id, current_page, limit));
  });
  add("select_keyword_triggers_with_pagination", [](const AppHandle& app, const Args& a) {
    const int64_t keyword_id = a.i64("keywordId");
    const int64_t current_page = a.i64("currentPage");
    const int64_t limit = a.i64("limit");
    return Result(select_keyword_triggers_with_pagination(app, keyword_id, current_page, limit));
  });
  // Only the page arguments are read: this variant has no window and pages over every
  // uncategorized trigger.
  add("select_all_uncategorized_triggers_with_pagination", [](const AppHandle& app, const Args& a) {
    const int64_t current_page = a.i64("currentPage");
    const int64_t limit = a.i64("limit");
    return Result(select_all_uncategorized_triggers_with_pagination(app, current_page, limit));
  });
  add("select_uncategorized_triggers_with_pagination", [](const AppHandle& app, const Args& a) {
    const InstantWindow window = instant_window(a);
    const int64_t current_page = a.i64("currentPage");
    const int64_t limit = a.i64("limit");
    return Result(select_uncategorized_triggers_with_pagination(app, window, current_page, limit));
  });
  // Reads a limit but no page number, and the answer is a plain list of triggers rather than a
  // page with a count.
  add("select_all_uncategorized_triggers_with_limit", [](const AppHandle& app, const Args& a) {
    const int64_t limit = a.i64("limit");
    return Result(select_all_uncategorized_triggers_with_limit(app, limit));
  });
  // Answers the timeline as its [total seconds, longest group's seconds, segments] array for one
  // instant window.
  add("select_timeline_triggers", [](const AppHandle& app, const Args& a) {
    const InstantWindow window = instant_window(a);
    return Result(select_timeline_triggers(app, window));
  });
}

}  // namespace ostrel::commands::select_commands
