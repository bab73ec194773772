#include "shell/plugins/command_plugin.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <cstdlib>

#include "base/panic.hpp"

namespace ostrel::shell::plugins {

CommandPlugin& CommandPlugin::command(const std::string& name, Command f) {
  commands_[name] = Entry{std::move(f), false};
  return *this;
}

CommandPlugin& CommandPlugin::task(const std::string& name, Command f) {
  commands_[name] = Entry{std::move(f), true};
  return *this;
}

CommandPlugin& CommandPlugin::unsupported(std::initializer_list<std::string_view> names) {
  for (auto n : names) unsupported_.emplace(n);
  return *this;
}

CommandPlugin& CommandPlugin::on_setup(std::function<void(const AppHandle&)> f) {
  setup_ = std::move(f);
  return *this;
}

void CommandPlugin::setup(const AppHandle& app) {
  if (setup_) setup_(app);
}

namespace {

void answer(const Command& run, Invocation& call) {
  try {
    call.resolve(Reply::success(run(call)));
  } catch (const std::exception& e) {
    call.resolve(Reply::failure(e.what()));
  } catch (...) {
    call.resolve(Reply::failure("plugin:" + call.command + " failed"));
  }
}

}  // namespace

bool CommandPlugin::invoke(Invocation& call) {
  if (unsupported_.count(call.command)) {
    call.resolve(Reply::failure(unsupported_text(name(), call.command)));
    return true;
  }
  auto it = commands_.find(call.command);
  if (it == commands_.end()) return false;
  if (!it->second.blocking) {
    answer(it->second.run, call);
    return true;
  }
  spawn_task([run = it->second.run, call]() mutable { answer(run, call); });
  return true;
}

void spawn_task(std::function<void()> body) {
  // Plugin tasks wait on the user, the network or the bus, never on each other, so a pool of its
  // own keeps them off the core's command workers. Never destroyed: a task still waiting in a
  // dialog when the process ends must not hold up the exit by a join.
  static auto* pool = new asio::thread_pool(8);
  asio::post(*pool, [body = std::move(body)] { run_guarded(body); });
}

Args args_of(const Invocation& call) { return Args(call.command, call.args); }

std::string text_arg(const Invocation& call, const char* key) { return args_of(call).string(key); }

std::optional<std::string> optional_text_arg(const json& object, const char* key) {
  return Args({}, object).string_if_any(key);
}

json options_arg(const Invocation& call) {
  if (call.args.is_object() && call.args.contains("options") && call.args["options"].is_object()) {
    return call.args["options"];
  }
  return json::object();
}

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace ostrel::shell::plugins
