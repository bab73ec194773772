#pragma once
// The shape shared by the shell's plugins: a table of named commands, each answered either on the
// calling thread or from a task of its own (those that wait on the network, a dialog or D-Bus),
// plus the granted commands that this system cannot offer, which answer a clear refusal.
#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/call_args.hpp"
#include "shell/plugin.hpp"

namespace ostrel::shell::plugins {

using json = nlohmann::json;
// Returns the result; a thrown exception answers as its text.
using Command = std::function<json(Invocation&)>;

class CommandPlugin : public Plugin {
 public:
  explicit CommandPlugin(std::string name) : Plugin(std::move(name)) {}

  // Answered on the thread that delivered the call.
  CommandPlugin& command(const std::string& name, Command f);
  // Answered from a new task, so the delivering thread (maybe the main thread) never waits.
  CommandPlugin& task(const std::string& name, Command f);
  // Known, but not offered on this system: "NAME is not supported here".
  CommandPlugin& unsupported(std::initializer_list<std::string_view> names);
  CommandPlugin& on_setup(std::function<void(const AppHandle&)> f);

  void setup(const AppHandle& app) override;
  bool invoke(Invocation& call) override;

 private:
  struct Entry {
    Command run;
    bool blocking = false;
  };
  std::map<std::string, Entry, std::less<>> commands_;
  std::set<std::string, std::less<>> unsupported_;
  std::function<void(const AppHandle&)> setup_;
};

// Runs `body` on the plugins' task pool; an escaping error is reported like a panic, never fatal.
void spawn_task(std::function<void()> body);

// Argument readers, through the shared decoder; a missing or ill-typed argument throws
// `InvalidArgs` ("invalid args `KEY` for command `CMD`: ...").
Args args_of(const Invocation& call);
std::string text_arg(const Invocation& call, const char* key);
std::optional<std::string> optional_text_arg(const json& object, const char* key);
// The nested "options" object of a call (absent: an empty object).
json options_arg(const Invocation& call);

// The value of environment variable `name` when set and not empty.
std::optional<std::string> env_text(const char* name);

}  // namespace ostrel::shell::plugins
