#pragma once
// The core's one handler of the application's own commands (names without "plugin:").
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "shell/app_handle.hpp"

namespace ostrel {

// The answer to one invocation: `ok` with the JSON result, or not `ok` with the error value
// (the CommandError text as a JSON string, or the invalid-arguments text). Ordered, so that the
// keys of result records keep their field order on the bridge.
struct CommandReply {
  bool ok = false;
  nlohmann::ordered_json value;
};
using CommandResolver = std::function<void(CommandReply)>;

// Returns false, without answering, when `name` is none of the commands (the shell then answers
// "Command NAME not found"). Otherwise starts the command as a task on the async runtime and
// returns true at once; the task answers through `resolve` exactly once.
bool route_command(const shell::AppHandle& app, const std::string& name, nlohmann::json args,
                   CommandResolver resolve);

}  // namespace ostrel
