#pragma once
// The writers that store one closed span: the trigger row, its focus mark, its uncategorized
// booking or its keyword links, and the per-day totals. The caller holds the database lock for the
// whole series. The first failing statement throws `sqlite::Error`; `record_span` runs the series
// in one transaction, so a span is stored with all of its rows or not at all.
#include <cstdint>
#include <vector>

#include "base/local_time.hpp"
#include "base/sqlite.hpp"
#include "notification/window.hpp"

namespace ostrel::tracker {

// The tracker works on the snapshots the channel carries; inside it, a snapshot is a span.
using notification::Window;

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

// Writes all rows of the closed span `closing`: the trigger, the focus mark and Focus totals when
// `focus`, then the uncategorized booking when both lists are empty or else the keyword links with
// their totals and the category totals. Runs inside the caller's transaction.
void write_span(sqlite::Connection& db, const Window& closing, const std::vector<int64_t>& keyword_ids,
                const std::vector<int64_t>& category_ids, bool focus);

// `write_span` in a transaction of its own: on a failure nothing of the span is left stored and
// the error is thrown.
void record_span(sqlite::Connection& db, const Window& closing, const std::vector<int64_t>& keyword_ids,
                 const std::vector<int64_t>& category_ids, bool focus);

}  // namespace ostrel::tracker
