#pragma once
// Commands that rename categories and overwrite keywords, each list all or nothing.
#include "commands/command_table.hpp"

namespace ostrel::commands::update_commands {

// update_categories, update_keywords.
void register_commands(CommandTable& table);

}  // namespace ostrel::commands::update_commands
