#include "tracker/span_writers.hpp"

#include <iostream>

#include "db_types/day_totals.hpp"

namespace ostrel::tracker {
namespace {

using db_types::kCategoryDayUpsert;

void add_category_days(sqlite::Statement& upsert, int64_t category_id, const std::vector<local_time::DayEntry>& days) {
  for (const auto& day : days) {
    upsert.reset();
    upsert.bind(1, category_id).bind(2, day.seconds).bind(3, day.date);
    upsert.run();
  }
}

std::vector<local_time::DayEntry> days_of(const Window& window) {
  return local_time::split_days(window.date_from, window.date_to);
}

// The ids of `ids` that `table` still holds, in list order.
std::vector<int64_t> existing(sqlite::Connection& db, const char* select_one, const std::vector<int64_t>& ids) {
  std::vector<int64_t> kept;
  if (ids.empty()) return kept;
  auto exists = db.prepare(select_one);
  for (int64_t id : ids) {
    exists.reset();
    exists.bind(1, id);
    if (exists.step()) kept.push_back(id);
  }
  return kept;
}

std::string title_for_log(const Window& window) {
  if (!window.title) return "(no title)";
  std::string_view cut = utf8_prefix(*window.title, 64);
  return "\"" + std::string(cut) + (cut.size() < window.title->size() ? "...\"" : "\"");
}

}  // namespace

int64_t process_trigger(sqlite::Connection& db, const Window& window) {
  auto insert = db.prepare(
      "INSERT INTO triggers( title, url, bundle_identifier, executable_name, date_from, date_to ) "
      "VALUES(?, ?, ?, ?, ?, ?);");
  insert.bind(1, window.title)
      .bind(2, window.url)
      .bind(3, window.bundle_identifier)
      .bind(4, window.executable_name)
      .bind(5, local_time::format_stored_instant(window.date_from.instant))
      .bind(6, local_time::format_stored_instant(window.date_to.instant));
  insert.run();
  return db.last_insert_rowid();
}

void process_focused_triggers(sqlite::Connection& db, int64_t trigger_id, const local_time::DateTime& date_from,
                              const local_time::DateTime& date_to) {
  auto mark = db.prepare("INSERT OR IGNORE INTO focused_triggers(trigger_id) VALUES(?1);");
  auto upsert = db.prepare(kCategoryDayUpsert);
  mark.bind(1, trigger_id);
  mark.run();
  add_category_days(upsert, 1, local_time::split_days(date_from, date_to));
}

void process_uncategorized_report(sqlite::Connection& db, int64_t trigger_id, const Window& window) {
  {
    auto mark = db.prepare("INSERT INTO uncategorized_triggers(trigger_id) VALUES(?1);");
    mark.bind(1, trigger_id);
    mark.run();
  }
  auto upsert = db.prepare(kCategoryDayUpsert);
  add_category_days(upsert, 0, days_of(window));
}

void process_keyword_reports(sqlite::Connection& db, std::vector<int64_t> keyword_ids, const Window& window,
                             int64_t trigger_id) {
  auto link = db.prepare("INSERT INTO trigger_keywords(trigger_id, keyword_id) VALUES(?, ?);");
  auto upsert = db.prepare(db_types::kKeywordDayUpsert);
  const auto days = days_of(window);
  for (int64_t keyword_id : keyword_ids) {
    link.reset();
    link.bind(1, trigger_id).bind(2, keyword_id);
    link.run();
    for (const auto& day : days) {
      upsert.reset();
      upsert.bind(1, keyword_id).bind(2, day.seconds).bind(3, day.date);
      upsert.run();
    }
  }
}

void process_category_reports(sqlite::Connection& db, std::vector<int64_t> category_ids, const Window& window) {
  auto upsert = db.prepare(kCategoryDayUpsert);
  const auto days = days_of(window);
  for (int64_t category_id : category_ids) add_category_days(upsert, category_id, days);
}

void write_span(sqlite::Connection& db, const Window& closing, const std::vector<int64_t>& listed_keyword_ids,
                const std::vector<int64_t>& listed_category_ids, bool focus) {
  // The lists were matched when the window became current; the catalogue may have changed since.
  const auto keyword_ids = existing(db, "SELECT 1 FROM keywords WHERE id = ?1", listed_keyword_ids);
  const auto category_ids = existing(db, "SELECT 1 FROM categories WHERE id = ?1", listed_category_ids);
  const int64_t trigger_id = process_trigger(db, closing);
  if (focus) process_focused_triggers(db, trigger_id, closing.date_from, closing.date_to);
  if (keyword_ids.empty() && category_ids.empty()) {
    process_uncategorized_report(db, trigger_id, closing);
  } else {
    process_keyword_reports(db, keyword_ids, closing, trigger_id);
    process_category_reports(db, category_ids, closing);
  }
}

void record_span(sqlite::Connection& db, const Window& closing, const std::vector<int64_t>& keyword_ids,
                 const std::vector<int64_t>& category_ids, bool focus) {
  // Taking the write lock at the start means a busy database fails here, before any work.
  sqlite::Transaction tx(db, "BEGIN IMMEDIATE");
  write_span(db, closing, keyword_ids, category_ids, focus);
  tx.commit();
}

bool is_passing_failure(const sqlite::Error& error) {
  switch (error.code() & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE: return false;
    default: return true;
  }
}

void store_closed_span(sqlite::Connection& db, const ClosedSpan& span) {
  try {
    record_span(db, span.closing, span.keyword_ids, span.category_ids, span.focus);
    return;
  } catch (const sqlite::Error& e) {
    if (is_passing_failure(e)) throw;
    std::cerr << "Tracker: the span of " << title_for_log(span.closing) << " could not be stored with its links ("
              << e.what() << "); stored as uncategorized\n"
              << std::flush;
  }
  try {
    record_span(db, span.closing, {}, {}, span.focus);
  } catch (const sqlite::Error& e) {
    if (is_passing_failure(e)) throw;
    std::cerr << "Tracker: the span of " << title_for_log(span.closing) << " could not be stored (" << e.what()
              << "); dropped\n"
              << std::flush;
  }
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the lead byte of the character that would be cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace ostrel::tracker
