#pragma once
// The full table of the application's own commands: the queries, the editing and maintenance
// commands, and the re-matching of stored triggers.
#include "commands/command_table.hpp"

namespace ostrel::commands {

// Built once, on first use, and never changed afterwards, so any thread may read it.
const CommandTable& all_commands();

// Adds every command to `table`.
void register_all_commands(CommandTable& table);

}  // namespace ostrel::commands
