#pragma once
// The table of the application's own commands. Each family registers its commands; the router
// looks names up byte for byte. A handler decodes its arguments first (through `Args`, which throws
// `InvalidArgs` before the body runs), then runs the body and returns the JSON result, or throws
// `CommandError`.
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

#include "commands/command_error.hpp"
#include "shell/app_handle.hpp"
#include "shell/call_args.hpp"

namespace ostrel::commands {

// Commands decode their arguments with the shell's decoder, which plugins use too.
using shell::Args;
using shell::InvalidArgs;

using Result = nlohmann::ordered_json;
using Handler = std::function<Result(const shell::AppHandle&, const Args&)>;

// How a command uses its worker while it runs.
enum class Workload {
  // Database work and other short calls: waits at most for the database lock.
  Quick,
  // Waits on something outside the process or for a long time (a file dialog, the opener, a
  // re-match of every stored trigger); the router keeps these apart so they never hold up the rest.
  Blocking,
};

struct Command {
  Handler handler;
  Workload workload = Workload::Quick;
};

using CommandTable = std::map<std::string, Command, std::less<>>;

// Adds a command; a name registered twice is a programming error and throws std::logic_error.
void add_command(CommandTable& table, std::string name, Handler handler, Workload workload = Workload::Quick);

}  // namespace ostrel::commands
