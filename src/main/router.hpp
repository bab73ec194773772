#pragma once
// The core's one handler of the application's own commands (names without "plugin:").
#include <nlohmann/json.hpp>

#include <string>

#include "shell/app_handle.hpp"
#include "shell/plugin.hpp"

namespace ostrel {

// Returns false, without answering, when `name` is none of the commands (the shell then answers
// "Command NAME not found"). Otherwise starts the command as a task on one of the command pools and
// returns true at once; the task answers through `resolve` exactly once, as the shell's reply:
// `ok` with the result, or the CommandError text or the invalid-arguments text as the error.
bool route_command(const shell::AppHandle& app, const std::string& name, nlohmann::json args, shell::Resolver resolve);

}  // namespace ostrel
