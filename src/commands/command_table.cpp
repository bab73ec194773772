/*
 * Adds one named command with its workload to the table, and refuses a second registration of a
 * name already present.
 */
#include "commands/command_table.hpp"

#include <stdexcept>

namespace ostrel::commands {

void add_command(CommandTable& table, std::string name, Handler handler, Workload workload) {
  auto [it, inserted] = table.try_emplace(std::move(name), Command{std::move(handler), workload});
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

}  // namespace ostrel::commands
