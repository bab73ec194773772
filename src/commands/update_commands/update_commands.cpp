/*
 * Two commands that overwrite catalogue records from a list argument. Each validates the whole
 * list before the database is opened, writes every record through one prepared statement inside a
 * single transaction, and only after that lock is released rebuilds the keyword matcher so the
 * tracker sees the new names or keyword settings. A refused or failing list leaves the stored
 * catalogue unchanged.
 */
#include "commands/update_commands/update_commands.hpp"

#include "commands/rows.hpp"
#include "commands/select_commands/query_support.hpp"
#include "commands/utils/editing_support.hpp"

namespace ostrel::commands::update_commands {
namespace {

using select_commands::with_db;

Result update_categories(const shell::AppHandle& app, const Args& args) {
  auto categories = category_rows_arg(args, "categories");
  for (const auto& c : categories) {
    // One fixed id anywhere in the list refuses the whole list before any record is written.
    if (utils::is_fixed_category(c.id)) throw CommandError("The categories Uncategorized and Focus cannot be renamed");
  }
  with_db(app, [&](sqlite::Connection& db) {
    // Rolled back on any failure, so a name clash in the third record keeps the first two names.
    sqlite::Transaction tx(db);
    auto update = db.prepare("UPDATE categories SET name = ?2 WHERE id = ?1;");
    for (const auto& c : categories) {
      update.bind_all(c.id, c.name).run();
      // Resetting lets the same prepared statement take the next record's values.
      update.reset();
    }
    tx.commit();
  });
  utils::rebuild_matcher(app);
  return nullptr;
}

Result update_keywords(const shell::AppHandle& app, const Args& args) {
  auto keywords = keyword_rows_arg(args, "keywords");
  for (const auto& k : keywords) utils::require_keyword_text(k.keyword);
  // Both checks cover every entry before the write starts, so a bad third keyword leaves the first
  // two unchanged too.
  for (const auto& k : keywords) utils::require_keyword_length(k.keyword);
  with_db(app, [&](sqlite::Connection& db) {
    sqlite::Transaction tx(db);
    // `submitted` is left alone: a keyword already sent is not sent again after an edit.
    auto update = db.prepare(
        "UPDATE keywords SET keyword = ?2, check_in_url = ?3, check_in_title = ?4, "
        "check_in_executable_name = ?5, is_productive = ?6, is_disabled = ?7 WHERE id = ?1;");
    for (const auto& k : keywords) {
      update
          .bind_all(k.id, k.keyword, k.check_in_url, k.check_in_title, k.check_in_executable_name, k.is_productive,
                    k.is_disabled)
          .run();
      update.reset();
    }
    tx.commit();
  });
  // Called after with_db returns, because the rebuild takes the database lock itself.
  utils::rebuild_matcher(app);
  return nullptr;
}

}  // namespace

void register_commands(CommandTable& table) {
  add_command(table, "update_categories", update_categories);
  add_command(table, "update_keywords", update_keywords);
}

}  // namespace ostrel::commands::update_commands
