#include "commands/select_commands/trigger_pages.hpp"

#include <iterator>
#include <string>

#include "commands/select_commands/category_ids.hpp"
#include "commands/select_commands/query_support.hpp"

namespace ostrel::commands::select_commands {
namespace {

// The window statements also say "date_to >= ?1": a recorded span never ends before it starts,
// so this keeps the same spans, and it lets the date_to index read only the window's ends.

// The keywords linked to one trigger. The inner join skips links whose keyword row is gone (old
// databases keep such links from removed seed keywords), so they cannot fail a whole page.
constexpr const char* kTriggerKeywordsSql =
    "SELECT trigger_keywords.keyword_id, keywords.keyword, keywords.check_in_title, keywords.check_in_url, "
    "keywords.check_in_executable_name, keywords.is_productive, keywords.is_disabled "
    "FROM trigger_keywords INNER JOIN keywords ON trigger_keywords.keyword_id = keywords.id "
    "WHERE trigger_keywords.trigger_id = ?1;";

std::vector<KeywordRow> trigger_keywords(sqlite::Statement& st, int64_t trigger_id) {
  st.reset();
  st.bind(1, trigger_id);
  return collect_rows(st,
                      [](const sqlite::Statement& row) { return read_keyword_row(row, FlagOrder::TitleBeforeUrl); });
}

// title, url, bundle_identifier, executable_name, date_from, date_to from column `first` on.
void read_span_columns(const sqlite::Statement& st, int first, Trigger& t) {
  t.title = column::optional_text(st, first);
  t.url = column::optional_text(st, first + 1);
  t.bundle_identifier = column::optional_text(st, first + 2);
  t.executable_name = column::optional_text(st, first + 3);
  t.date_from = read_instant(st, first + 4);
  t.date_to = read_instant(st, first + 5);
}

// Runs a count statement to its one row and releases it before the page statement is prepared.
template <class... Params>
int64_t count_rows(sqlite::Connection& db, const char* sql, const Params&... params) {
  auto st = db.prepare(sql);
  st.bind_all(params...);
  st.step();  // an aggregate without grouping always yields one row
  return column::i64(st, 0);
}

// Reads a page statement with columns (id, span columns...). With `keywords`, the linked keywords
// of each row are read right after its id.
std::vector<Trigger> read_page(sqlite::Statement& page, sqlite::Statement* keywords) {
  std::vector<Trigger> out;
  while (page.step()) {
    Trigger t;
    t.id = column::i64(page, 0);
    if (keywords) t.keywords = trigger_keywords(*keywords, t.id);
    read_span_columns(page, 1, t);
    out.push_back(std::move(t));
  }
  return out;
}

// The ids of one page of a keyword's spans, the span that ended last first and, among spans that
// ended at the same instant, the lowest id first (the order in which the links are read). Near the
// top of the list the spans are walked in the order of their ends (the date_to index) and each is
// checked for a link, which reads about offset + limit spans for every share of the keyword among
// all spans; further down, the keyword's links are read whole and sorted by end, which costs a
// row look-up per link. ?1 = keyword id, ?2 = limit, ?3 = offset.
std::string keyword_page_ids_sql(sqlite::Connection& db, int64_t links, const PageWindow& w) {
  constexpr const char* kWalk =
      "SELECT triggers.id FROM triggers WHERE EXISTS (SELECT 1 FROM trigger_keywords "
      "WHERE trigger_keywords.keyword_id = ?1 AND trigger_keywords.trigger_id = triggers.id) "
      "ORDER BY triggers.date_to DESC, triggers.id ASC LIMIT ?2 OFFSET ?3;";
  constexpr const char* kSort =
      "SELECT trigger_keywords.trigger_id FROM trigger_keywords CROSS JOIN triggers "
      "ON triggers.id = trigger_keywords.trigger_id WHERE trigger_keywords.keyword_id = ?1 "
      "ORDER BY triggers.date_to DESC, trigger_keywords.trigger_id ASC LIMIT ?2 OFFSET ?3;";
  if (links <= 0) return kSort;
  auto range = db.prepare("SELECT (SELECT MAX(id) FROM triggers) - (SELECT MIN(id) FROM triggers) + 1;");
  range.step();
  const double spans = range.column_type(0) == SQLITE_NULL ? 0.0 : range.column_double(0);
  // A step of the walk (an index entry and a probe of the link key) costs about a quarter of a
  // sorted link's row look-up.
  const double walked = (static_cast<double>(w.offset) + static_cast<double>(w.limit)) * spans /
                        static_cast<double>(links);
  return walked <= 4.0 * static_cast<double>(links) ? kWalk : kSort;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Trigger& t) {
  auto optional = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  j = nlohmann::ordered_json::object();
  j["id"] = t.id;
  j["title"] = optional(t.title);
  j["url"] = optional(t.url);
  j["bundleIdentifier"] = optional(t.bundle_identifier);
  j["executableName"] = optional(t.executable_name);
  j["keywords"] = t.keywords;
  j["dateFrom"] = instant_json_text(t.date_from);
  j["dateTo"] = instant_json_text(t.date_to);
}

void to_json(nlohmann::ordered_json& j, const TriggerPage& page) {
  j = nlohmann::ordered_json::array({page.count, page.triggers});
}

TriggerPage select_triggers_with_pagination(const shell::AppHandle& app, const InstantWindow& window,
                                            int64_t current_page, int64_t limit) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    const int64_t count = count_rows(
        db, "SELECT COUNT(id) FROM triggers WHERE date_from >= ?1 AND date_to <= ?2 AND date_to >= ?1;", window.from,
        window.to);
    const PageWindow w = page_window(current_page, limit);
    auto page = db.prepare(
        "SELECT id, title, url, bundle_identifier, executable_name, date_from, date_to FROM triggers "
        "WHERE date_from >= ?1 AND date_to <= ?2 AND date_to >= ?1 ORDER BY id DESC LIMIT ?3 OFFSET ?4;");
    auto keywords = db.prepare(kTriggerKeywordsSql);
    page.bind_all(window.from, window.to, w.limit, w.offset);
    return TriggerPage{page_count(count, w.limit), read_page(page, &keywords)};
  });
}

TriggerPage select_uncategorized_triggers_with_pagination(const shell::AppHandle& app, const InstantWindow& window,
                                                          int64_t current_page, int64_t limit) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    const int64_t count = count_rows(db,
                                     "SELECT COUNT(trigger_id) FROM uncategorized_triggers INNER JOIN triggers "
                                     "ON triggers.id = uncategorized_triggers.trigger_id "
                                     "WHERE date_from >= ?1 AND date_to <= ?2 AND date_to >= ?1",
                                     window.from, window.to);
    const PageWindow w = page_window(current_page, limit);
    auto page = db.prepare(
        "SELECT triggers.id, title, url, bundle_identifier, executable_name, date_from, date_to "
        "FROM uncategorized_triggers INNER JOIN triggers ON triggers.id = uncategorized_triggers.trigger_id "
        "WHERE date_from >= ?1 AND date_to <= ?2 AND date_to >= ?1 ORDER BY uncategorized_triggers.trigger_id DESC LIMIT ?3 OFFSET ?4;");
    page.bind_all(window.from, window.to, w.limit, w.offset);
    return TriggerPage{page_count(count, w.limit), read_page(page, nullptr)};
  });
}

TriggerPage select_all_uncategorized_triggers_with_pagination(const shell::AppHandle& app, int64_t current_page,
                                                              int64_t limit) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    // COUNT(*) counts the table's pages without decoding a row (the id, its primary key, is never
    // NULL, so COUNT(trigger_id) is the same number at many times the cost).
    const int64_t count = count_rows(db, "SELECT COUNT(*) FROM uncategorized_triggers;");
    // The row count is answered as it is, so nothing divides by the page size: 0 is an empty page.
    const PageWindow w = page_window(current_page, limit, EmptyPage::Allowed);
    auto page = db.prepare(
        "SELECT uncategorized_triggers.trigger_id, title, url, bundle_identifier, executable_name, date_from, date_to "
        "FROM uncategorized_triggers INNER JOIN triggers ON uncategorized_triggers.trigger_id = triggers.id "
        "ORDER BY uncategorized_triggers.trigger_id DESC LIMIT ?1 OFFSET ?2;");
    page.bind_all(w.limit, w.offset);
    return TriggerPage{count, read_page(page, nullptr)};
  });
}

std::vector<Trigger> select_all_uncategorized_triggers_with_limit(const shell::AppHandle& app, int64_t limit) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    const PageWindow w = page_window(1, limit, EmptyPage::Allowed);
    auto page = db.prepare(
        "SELECT uncategorized_triggers.trigger_id, title, url, bundle_identifier, executable_name, date_from, date_to "
        "FROM uncategorized_triggers INNER JOIN triggers ON uncategorized_triggers.trigger_id = triggers.id "
        "ORDER BY uncategorized_triggers.trigger_id DESC LIMIT ?1;");
    page.bind(1, w.limit);
    return read_page(page, nullptr);
  });
}

TriggerPage select_keyword_triggers_with_pagination(const shell::AppHandle& app, int64_t keyword_id,
                                                    int64_t current_page, int64_t limit) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    // One read transaction: the count, the page's ids and their rows come from one state of the database.
    std::optional<sqlite::Transaction> read;
    if (!db.in_transaction()) read.emplace(db);
    const int64_t count = count_rows(db, "SELECT COUNT(*) FROM trigger_keywords WHERE keyword_id = ?1;", keyword_id);
    const PageWindow w = page_window(current_page, limit);
    auto ids = db.prepare(keyword_page_ids_sql(db, count, w));
    ids.bind_all(keyword_id, w.limit, w.offset);
    std::vector<int64_t> page_ids;
    while (ids.step()) page_ids.push_back(column::i64(ids, 0));
    auto span = db.prepare(
        "SELECT id, title, url, bundle_identifier, executable_name, date_from, date_to FROM triggers WHERE id = ?1;");
    auto keywords = db.prepare(kTriggerKeywordsSql);
    std::vector<Trigger> rows;
    for (int64_t id : page_ids) {
      span.reset();
      span.bind(1, id);
      std::vector<Trigger> one = read_page(span, &keywords);
      rows.insert(rows.end(), std::make_move_iterator(one.begin()), std::make_move_iterator(one.end()));
    }
    if (read) read->commit();
    return TriggerPage{page_count(count, w.limit), std::move(rows)};
  });
}

TriggerPage select_category_triggers_with_pagination(const shell::AppHandle& app, std::optional<int64_t> category_id,
                                                     int64_t current_page, int64_t limit) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    // One read transaction: the count, the ids and the rows come from one state of the database,
    // and the row look-ups do not take and drop the read lock one by one (a reader is in one already).
    std::optional<sqlite::Transaction> read;
    if (!db.in_transaction()) read.emplace(db);
    const auto ids = category_ids(db, category_id);
    const PageWindow w = page_window(current_page, limit);
    auto span = db.prepare(
        "SELECT title, url, bundle_identifier, executable_name, date_from, date_to FROM triggers WHERE id = ?1;");
    auto keywords = db.prepare(kTriggerKeywordsSql);
    TriggerPage result{page_count(ids->count(), w.limit), {}};
    // Highest id first; a link whose trigger row is gone is counted but neither listed nor
    // skipped over.
    for (int64_t id : ids->page(db, w.offset, w.limit)) {
      span.reset();
      span.bind(1, id);
      Trigger t = single_row(span, [&](const sqlite::Statement& row) {
        Trigger found;
        found.id = id;
        read_span_columns(row, 0, found);
        return found;
      });
      t.keywords = trigger_keywords(keywords, t.id);
      result.triggers.push_back(std::move(t));
    }
    if (read) read->commit();
    return result;
  });
}

}  // namespace ostrel::commands::select_commands
