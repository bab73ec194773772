#pragma once
// Plugins: named groups of shell commands, called as "plugin:NAME|command". The builder keeps one
// plugin per name; registering a name again releases the earlier plugin and appends the new one.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl.hpp"
#include "shell/app_handle.hpp"

namespace ostrel::shell {

// The answer to one call: `ok` with the JSON result, or not `ok` with the error (a JSON string).
// Results keep the field order of their records (ordered_json); plain json converts into it.
struct Reply {
  bool ok = false;
  nlohmann::ordered_json value;
  static Reply success(nlohmann::ordered_json v = nullptr) { return {true, std::move(v)}; }
  static Reply failure(std::string message) { return {false, std::move(message)}; }
};
// Answers a call. Callable from any thread; only the first answer counts.
using Resolver = std::function<void(Reply)>;

struct Invocation {
  AppHandle app;
  Caller caller;
  std::string command;  // the part after '|'
  nlohmann::json args;  // the argument object
  Resolver resolve;
};

class Plugin {
 public:
  explicit Plugin(std::string name) : name_(std::move(name)) {}
  virtual ~Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& name() const { return name_; }
  // Runs once on the main thread when the application is built.
  virtual void setup(const AppHandle&) {}
  // Called on the thread that delivered the call, after the permission check. Returns false,
  // without answering, for a command the plugin does not have (the shell answers "not found").
  // A command that blocks (a dialog, the network) answers from its own task.
  virtual bool invoke(Invocation& call) = 0;

 private:
  std::string name_;
};

// "plugin:MODULE|COMMAND is not supported here": the answer of a granted command that this system
// does not offer.
std::string unsupported_text(std::string_view module, std::string_view command);

class PluginList {
 public:
  void add(std::unique_ptr<Plugin> plugin);
  Plugin* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::vector<std::unique_ptr<Plugin>>& plugins() { return plugins_; }

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace ostrel::shell
