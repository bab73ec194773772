#pragma once
// The writers that store one closed span: the trigger row, its focus mark, its uncategorized
// booking or its keyword links, and the per-day totals. The caller holds the database lock for the
// whole series. Each statement takes effect on its own; the first failing one throws
// `sqlite::Error` and the rows written before it stay.
#include <cstdint>
#include <vector>

#include "base/local_time.hpp"
#include "base/sqlite.hpp"
#include "tracker/window.hpp"

namespace ostrel::tracker {

// Inserts the `triggers` row of `window` (absent texts as NULL) and returns its id.
int64_t process_trigger(sqlite::Connection& db, const Window& window);

// Marks the trigger as focus time and adds the span from `date_from` to `date_to` to category 1
// ("Focus"), day by day.
void process_focused_triggers(sqlite::Connection& db, int64_t trigger_id, const local_time::DateTime& date_from,
                              const local_time::DateTime& date_to);

// Records the trigger as uncategorized and adds the span to category 0 ("Uncategorized"), day by day.
void process_uncategorized_report(sqlite::Connection& db, int64_t trigger_id, const Window& window);

// Links each keyword to the trigger and adds the span to each keyword's day totals, in list order.
void process_keyword_reports(sqlite::Connection& db, std::vector<int64_t> keyword_ids, const Window& window,
                             int64_t trigger_id);

// Adds the span to each category's day totals, in list order.
void process_category_reports(sqlite::Connection& db, std::vector<int64_t> category_ids, const Window& window);

}  // namespace ostrel::tracker
