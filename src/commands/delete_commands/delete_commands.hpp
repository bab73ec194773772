#pragma once
// Commands that delete categories, links and recorded activity, and disable keywords.
#include <cstdint>

#include "base/sqlite.hpp"
#include "commands/command_table.hpp"

namespace ostrel::commands::delete_commands {

// The database work of the three activity deletions, each in one transaction of its own (the
// caller holds the lock). The child rows are deleted explicitly, with foreign-key enforcement off for
// the two bulk deletions, so a year of data goes without a cascade lookup per row, and no link is
// left behind to attach itself to a trigger id that is handed out again.
void delete_all_trigger_keywords_by_keyword_id(sqlite::Connection& db, int64_t keyword_id);
void delete_all_uncategorized_triggers(sqlite::Connection& db);
void delete_all_data(sqlite::Connection& db);

// delete_category, delete_category_keyword, disable_keyword,
// delete_all_trigger_keywords_by_keyword_id, delete_all_uncategorized_triggers, delete_all_data.
void register_commands(CommandTable& table);

}  // namespace ostrel::commands::delete_commands
