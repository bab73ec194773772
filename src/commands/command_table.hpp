#pragma once
// The table of the application's own commands. Each family registers its commands; the router
// looks names up byte for byte. A handler decodes its arguments first (through `Args`, which throws
// `InvalidArgs` before the body runs), then runs the body and returns the JSON result, or throws
// `CommandError`.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands/command_error.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::commands {

// The shell's rejection of a missing or ill-typed argument; names the key and the command.
class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed access to a command's JSON argument object. Integers only in the signed 64-bit range,
// booleans only as JSON booleans.
class Args {
 public:
  Args(std::string command, const nlohmann::json& object);

  int64_t i64(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::string text(const std::string& key) const;
  std::optional<std::string> optional_text(const std::string& key) const;  // absent or null: none
  std::optional<int64_t> optional_i64(const std::string& key) const;       // absent or null: none
  std::optional<bool> nullable_bool(const std::string& key) const;        // present; null: none
  std::optional<bool> optional_bool(const std::string& key) const;        // absent or null: none
  const nlohmann::json& value(const std::string& key) const;               // present, any type
  const std::string& command() const { return command_; }

  [[noreturn]] void reject(const std::string& key, const std::string& reason) const;

 private:
  std::string command_;
  nlohmann::json object_;
};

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
