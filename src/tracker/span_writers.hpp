#pragma once
// The writers that store one closed span: the trigger row, its focus mark, its uncategorized
// booking or its keyword links, and the per-day totals. The caller holds the database lock for the
// whole series. The first failing statement throws `sqlite::Error`; `record_span` runs the series
// in one transaction, so a span is stored with all of its rows or not at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.hpp"
#include "base/sqlite.hpp"
#include "notification/window.hpp"

namespace ostrel::tracker {

// The tracker works on the snapshots the channel carries; inside it, a snapshot is a span.
using notification::Window;

// One closed span with what its writers need: the lists it was matched with and its focus mark.
struct ClosedSpan {
  Window closing;
  std::vector<int64_t> keyword_ids;
  std::vector<int64_t> category_ids;
  bool focus = false;
};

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
// their totals and the category totals. The lists are taken as the catalogue stands now: a keyword
// or category that no longer exists is left out, and a span left with neither is uncategorized.
// Runs inside the caller's transaction.
void write_span(sqlite::Connection& db, const Window& closing, const std::vector<int64_t>& keyword_ids,
                const std::vector<int64_t>& category_ids, bool focus);

// `write_span` in a transaction of its own: on a failure nothing of the span is left stored and
// the error is thrown.
void record_span(sqlite::Connection& db, const Window& closing, const std::vector<int64_t>& keyword_ids,
                 const std::vector<int64_t>& category_ids, bool focus);

// Whether a failed write may succeed when tried again later (the lock held elsewhere, a full disk,
// a failing read or write of the file, a table being mended), rather than fail the same way every
// time because of the span's own values (a constraint, a value of the wrong type or too big).
bool is_passing_failure(const sqlite::Error& error);

// Stores a closed span with `record_span`. A failure that passes is thrown, and nothing of the span
// is stored: the caller keeps it and stores it whole later. A failure that would come back every
// time never blocks the spans after it: the span is stored without its links (uncategorized), and
// that is said once on standard error, with the title cut to 64 bytes; should even that fail for
// good, the span is dropped with a word on standard error.
void store_closed_span(sqlite::Connection& db, const ClosedSpan& span);

// The first `max_bytes` bytes of `text`, cut back to the start of a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace ostrel::tracker
