/*
 * Creates categories and keywords and links keywords to categories. Each command decodes its
 * arguments, does its database work under the lock through `with_db`, and answers the new id or
 * null. The commands that change links rebuild the matcher after `with_db` returns, so matching
 * sees the new keywords. Every link goes through one statement that ignores a pair already
 * present.
 */
#include "commands/insert_commands/insert_commands.hpp"

#include "commands/select_commands/query_support.hpp"
#include "commands/utils/editing_support.hpp"

namespace ostrel::commands::insert_commands {
namespace {

using select_commands::with_db;

// ON CONFLICT DO NOTHING makes a repeated link a no-op, so linking an already linked keyword
// succeeds without adding a second row.
constexpr const char* kLinkSql =
    "INSERT INTO category_keywords(category_id, keyword_id) VALUES (?1, ?2) "
    "ON CONFLICT (category_id, keyword_id) DO NOTHING;";

void link(sqlite::Connection& db, int64_t category_id, int64_t keyword_id) {
  db.prepare(kLinkSql).bind_all(category_id, keyword_id).run();
}

}  // namespace

int64_t insert_category(sqlite::Connection& db, const std::string& name) {
  // The check and the insert run under one holding of the lock, so the check is what refuses a
  // duplicate, with the database layer's text for a statement that returned rows.
  auto existing = db.prepare("SELECT id FROM categories WHERE name = ?1;");
  existing.bind(1, name);
  // A first row from the lookup means the name is taken, and nothing is inserted.
  if (existing.step()) throw CommandError("Execute returned results - did you mean to call query?");
  db.prepare("INSERT INTO categories(name) VALUES(?1);").bind(1, name).run();
  // This is read under the same holding of the lock, so no other insert can come in between, and
  // it is the new category's id.
  return db.last_insert_rowid();
}

int64_t insert_category_keyword(const shell::AppHandle& app, int64_t category_id, const NewKeyword& keyword) {
  // Both checks run before the lock is taken, so a refused text never reaches the database.
  utils::require_keyword_text(keyword.keyword);
  utils::require_keyword_length(keyword.keyword);
  int64_t keyword_id = with_db(app, [&](sqlite::Connection& db) {
    // One transaction: when the link is refused (a category that does not exist), the keyword
    // created for it goes too, instead of staying behind unlinked.
    sqlite::Transaction tx(db);
    int64_t id = 0;
    auto lookup = db.prepare("SELECT id FROM keywords WHERE keyword = ?1;");
    lookup.bind(1, keyword.keyword);
    // An existing keyword is reused by its text and keeps its flags; only a new keyword takes its
    // flags from `keyword`.
    if (lookup.step()) {
      id = lookup.column_int64(0);
    } else {
      db.prepare(
            "INSERT INTO keywords(keyword, is_productive, check_in_title, check_in_url, "
            "check_in_executable_name, submitted) VALUES(?1, ?2, ?3, ?4, ?5, ?6);")
          .bind_all(keyword.keyword, keyword.is_productive, keyword.check_in_title, keyword.check_in_url,
                    keyword.check_in_executable_name, keyword.submitted)
          .run();
      id = db.last_insert_rowid();
    }
    link(db, category_id, id);
    tx.commit();
    return id;
  });
  // This runs after `with_db` returns, so it happens outside this command's hold on the lock and
  // only after the link has been committed.
  utils::rebuild_matcher(app);
  return keyword_id;
}

void register_commands(CommandTable& table) {
  add_command(table, "insert_category", [](const shell::AppHandle& app, const Args& args) -> Result {
    auto name = args.text("categoryName");
    return with_db(app, [&](sqlite::Connection& db) { return insert_category(db, name); });
  });

  add_command(table, "insert_category_keyword", [](const shell::AppHandle& app, const Args& args) -> Result {
    int64_t category_id = args.i64("categoryId");
    NewKeyword keyword;
    keyword.keyword = args.text("keyword");
    // An absent or null value gives none, which is stored as neutral; the other flags are
    // required.
    keyword.is_productive = args.optional_bool("isProductive");
    keyword.submitted = args.boolean("submitted");
    keyword.check_in_title = args.boolean("checkInTitle");
    keyword.check_in_url = args.boolean("checkInUrl");
    keyword.check_in_executable_name = args.boolean("checkInExecutableName");
    return insert_category_keyword(app, category_id, keyword);
  });

  add_command(table, "insert_category_keyword_by_id", [](const shell::AppHandle& app, const Args& args) -> Result {
    int64_t category_id = args.i64("categoryId");
    int64_t keyword_id = args.i64("keywordId");
    with_db(app, [&](sqlite::Connection& db) { link(db, category_id, keyword_id); });
    // The matcher is rebuilt even when the pair was already linked and nothing changed.
    utils::rebuild_matcher(app);
    return nullptr;
  });
}

}  // namespace ostrel::commands::insert_commands
