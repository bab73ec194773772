#pragma once
// Commands that add categories, keywords and the links between them.
#include <cstdint>
#include <optional>
#include <string>

#include "base/sqlite.hpp"
#include "commands/command_table.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands::insert_commands {

// A keyword as `insert_category_keyword` creates it when no keyword of that text exists yet.
struct NewKeyword {
  std::string keyword;
  std::optional<bool> is_productive;  // none: neutral
  bool submitted = false;
  bool check_in_title = false;
  bool check_in_url = false;
  bool check_in_executable_name = false;
};

// Creates a category with a name not yet used and answers its id. A name that exists fails with
// "Execute returned results - did you mean to call query?". Runs under the caller's lock.
int64_t insert_category(sqlite::Connection& db, const std::string& name);

// Links the keyword of `keyword.keyword` (created from `keyword` when no keyword has that text) to
// the category, all or nothing, then rebuilds the matcher; answers the keyword's id. An existing
// keyword keeps its own flags. Refuses an empty or blank text.
int64_t insert_category_keyword(const shell::AppHandle& app, int64_t category_id, const NewKeyword& keyword);

// insert_category, insert_category_keyword, insert_category_keyword_by_id.
void register_commands(CommandTable& table);

}  // namespace ostrel::commands::insert_commands
