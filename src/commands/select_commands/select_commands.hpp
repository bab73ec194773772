#pragma once
// The read-only commands of the web user interface.
#include "commands/command_table.hpp"

namespace ostrel::commands::select_commands {

// Adds the 18 query commands. Each handler decodes its arguments (in the order of the command's
// keys) before the body runs, so a rejected argument never touches the database.
void register_commands(CommandTable& table);

}  // namespace ostrel::commands::select_commands
