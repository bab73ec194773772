/*
 * Each query opens the database through with_read_db, prepares one statement, binds its argument
 * and turns the rows into CategoryRow or KeywordRow records with the strict readers of rows.hpp.
 * collect_rows gathers every row of a statement, while single_row hands back one. The keyword
 * statements name their flag columns in two different orders. The two local wrappers tie each
 * order to the matching FlagOrder.
 */
#include "commands/select_commands/category_keyword_queries.hpp"

#include "commands/select_commands/query_support.hpp"

namespace ostrel::commands::select_commands {
namespace {

// For the statements that select check_in_url before check_in_title (select_keywords,
// select_keyword_by_id). Both flags are integer columns, so handing a statement the other wrapper
// would swap them without any error.
KeywordRow read_url_first(const sqlite::Statement& st) { return read_keyword_row(st, FlagOrder::UrlBeforeTitle); }
KeywordRow read_title_first(const sqlite::Statement& st) { return read_keyword_row(st, FlagOrder::TitleBeforeUrl); }

}  // namespace

std::vector<CategoryRow> select_categories(const shell::AppHandle& app, const std::optional<std::string>& search) {
  // SQLite refuses long LIKE patterns with its own text; a search field never needs this much.
  if (search && search->size() > kMaxSearchBytes) {
    throw CommandError("The search text is too long (at most " + std::to_string(kMaxSearchBytes) + " bytes)");
  }
  return with_read_db(app, [&](sqlite::Connection& db) {
    if (!search) {
      // There is no ORDER BY here, so the rows come in whatever order SQLite yields them.
      auto st = db.prepare("SELECT id, name FROM categories WHERE id > 1;");
      return collect_rows(st, read_category_row);
    }
    auto st = db.prepare("SELECT id, name FROM categories WHERE LOWER(categories.name) LIKE LOWER(?1) AND id > 1;");
    // The search is wrapped in "%" on both sides so that it matches anywhere in the name: "ab"
    // becomes "%ab%".
    st.bind(1, "%" + *search + "%");
    return collect_rows(st, read_category_row);
  });
}

CategoryRow select_category_by_id(const shell::AppHandle& app, int64_t id) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    auto st = db.prepare("SELECT id, name FROM categories WHERE id = ?;");
    st.bind(1, id);
    return single_row(st, read_category_row);
  });
}

std::vector<KeywordRow> select_category_keywords(const shell::AppHandle& app, int64_t category_id) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    auto st = db.prepare(
        "SELECT category_keywords.keyword_id, keywords.keyword, keywords.check_in_title, keywords.check_in_url, "
        "keywords.check_in_executable_name, keywords.is_productive, keywords.is_disabled "
        "FROM category_keywords INNER JOIN keywords ON category_keywords.keyword_id = keywords.id "
        "WHERE category_keywords.category_id = ?1");
    st.bind(1, category_id);
    return collect_rows(st, read_title_first);
  });
}

std::vector<KeywordRow> select_keywords(const shell::AppHandle& app) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    auto st = db.prepare(
        "SELECT id, keyword, check_in_url, check_in_title, check_in_executable_name, is_productive, is_disabled "
        "FROM keywords ORDER BY keyword ASC;");
    return collect_rows(st, read_url_first);
  });
}

KeywordRow select_keyword_by_id(const shell::AppHandle& app, int64_t keyword_id) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    auto st = db.prepare(
        "SELECT id, keyword, check_in_url, check_in_title, check_in_executable_name, is_productive, is_disabled "
        "FROM keywords WHERE id = ?1;");
    st.bind(1, keyword_id);
    return single_row(st, read_url_first);
  });
}

std::vector<CategoryRow> select_keyword_categories(const shell::AppHandle& app, int64_t keyword_id) {
  return with_read_db(app, [&](sqlite::Connection& db) {
    auto st = db.prepare(
        "SELECT category_keywords.category_id as id, categories.name FROM category_keywords "
        "INNER JOIN categories ON categories.id = category_keywords.category_id "
        "WHERE category_keywords.keyword_id = ?1;");
    st.bind(1, keyword_id);
    return collect_rows(st, read_category_row);
  });
}

}  // namespace ostrel::commands::select_commands
