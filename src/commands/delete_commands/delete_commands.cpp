#include "commands/delete_commands/delete_commands.hpp"

#include <initializer_list>
#include <string_view>

#include "commands/select_commands/query_support.hpp"
#include "commands/utils/editing_support.hpp"

namespace ostrel::commands::delete_commands {
namespace {

using select_commands::with_db;

// Runs the statements in order inside one transaction; the first failure rolls all of them back.
template <class... Params>
void run_in_transaction(sqlite::Connection& db, std::initializer_list<std::string_view> statements,
                        const Params&... params) {
  sqlite::Transaction tx(db);
  for (auto sql : statements) {
    auto st = db.prepare(sql);
    if constexpr (sizeof...(Params) > 0) st.bind_all(params...);
    st.run();
  }
  tx.commit();
}

}  // namespace

void delete_all_trigger_keywords_by_keyword_id(sqlite::Connection& db, int64_t keyword_id) {
  run_in_transaction(db,
                     {"DELETE FROM trigger_keywords WHERE keyword_id = ?1;",
                      "DELETE FROM daily_keyword_reports WHERE keyword_id = ?1;"},
                     keyword_id);
}

void delete_all_uncategorized_triggers(sqlite::Connection& db) {
  // Foreign-key enforcement is off for these deletions, which remove every dependent row
  // themselves. With it on, SQLite looks up each deleted trigger in every table that refers to it,
  // and `focused_triggers` (its column declared without a type) can only be scanned for that: a
  // year of triggers would take hours. The caller holds the connection's lock throughout, so no
  // other statement runs without the checks.
  sqlite::ForeignKeysOff unchecked(db);
  // The list of uncategorized triggers is read by the first three statements and emptied last. The
  // day totals stay: the seconds remain counted under "Uncategorized" and "Focus".
  run_in_transaction(db, {
                             "DELETE FROM trigger_keywords WHERE trigger_id IN "
                             "(SELECT trigger_id FROM uncategorized_triggers);",
                             "DELETE FROM focused_triggers WHERE trigger_id IN "
                             "(SELECT trigger_id FROM uncategorized_triggers);",
                             "DELETE FROM triggers WHERE id IN (SELECT trigger_id FROM uncategorized_triggers);",
                             "DELETE FROM uncategorized_triggers;",
                         });
}

void delete_all_data(sqlite::Connection& db) {
  sqlite::ForeignKeysOff unchecked(db);  // as above: every dependent row goes too
  run_in_transaction(db, {
                             "DELETE FROM trigger_keywords;",
                             "DELETE FROM focused_triggers;",
                             "DELETE FROM uncategorized_triggers;",
                             "DELETE FROM triggers;",
                             "DELETE FROM daily_keyword_reports;",
                             "DELETE FROM daily_category_reports;",
                         });
}

void register_commands(CommandTable& table) {
  add_command(table, "delete_category", [](const shell::AppHandle& app, const Args& args) -> Result {
    int64_t category_id = args.i64("categoryId");
    if (utils::is_fixed_category(category_id))
      throw CommandError("The categories Uncategorized and Focus cannot be deleted");
    // The foreign keys take the category's links and day totals with it; keywords and triggers stay.
    with_db(app, [&](sqlite::Connection& db) {
      db.prepare("DELETE FROM categories WHERE id = ?1;").bind(1, category_id).run();
    });
    utils::rebuild_matcher(app);
    return nullptr;
  });

  add_command(table, "delete_category_keyword", [](const shell::AppHandle& app, const Args& args) -> Result {
    int64_t category_id = args.i64("categoryId");
    int64_t keyword_id = args.i64("keywordId");
    with_db(app, [&](sqlite::Connection& db) {
      db.prepare("DELETE FROM category_keywords WHERE category_id = ?1 AND keyword_id = ?2;")
          .bind_all(category_id, keyword_id)
          .run();
    });
    utils::rebuild_matcher(app);
    return nullptr;
  });

  add_command(table, "disable_keyword", [](const shell::AppHandle& app, const Args& args) -> Result {
    int64_t keyword_id = args.i64("keywordId");
    with_db(app, [&](sqlite::Connection& db) {
      db.prepare("UPDATE keywords SET is_disabled = TRUE WHERE id = ?1;").bind(1, keyword_id).run();
    });
    utils::rebuild_matcher(app);
    return nullptr;
  });

  add_command(
      table, "delete_all_trigger_keywords_by_keyword_id", [](const shell::AppHandle& app, const Args& args) -> Result {
        int64_t keyword_id = args.i64("keywordId");
        with_db(app, [&](sqlite::Connection& db) { delete_all_trigger_keywords_by_keyword_id(db, keyword_id); });
        return nullptr;
      });

  add_command(table, "delete_all_uncategorized_triggers", [](const shell::AppHandle& app, const Args&) -> Result {
    with_db(app, [](sqlite::Connection& db) { delete_all_uncategorized_triggers(db); });
    return nullptr;
  });

  add_command(table, "delete_all_data", [](const shell::AppHandle& app, const Args&) -> Result {
    with_db(app, [](sqlite::Connection& db) { delete_all_data(db); });
    return nullptr;
  });
}

}  // namespace ostrel::commands::delete_commands
