// The four commands that act on the system rather than on the database; none takes its lock.
#include "commands/utils/editing_support.hpp"
#include "commands/utils/utils.hpp"
#include "desktop/desktop.hpp"
#include "shell/settings_store.hpp"
#include "state/app_state.hpp"

namespace ostrel::commands::utils {
namespace {

Result set_is_data_collection_enabled(const shell::AppHandle& app, const Args& args) {
  bool enabled = args.boolean("isEnabled");
  // The member is what the collector reads from now on; the file is what the next start reads.
  app.state<AppState>().data_collection_enabled.store(enabled);
  or_command_error([&] {
    auto store = app.store();
    store->set("is_data_collection_enabled", enabled);
    store->save();
  });
  return nullptr;
}

// The answer is true or false. Asked with "explain": true, it is an object that also says why:
// {"trusted", "missing": the reason's name or null, "wayland": whether the session is Wayland}.
Result check_accessibility_permission(const shell::AppHandle&, const Args& args) {
  // Without a desktop backend no window can be observed, which is what an untrusted process sees.
  auto* backend = desktop::current();
  if (!args.optional_bool("explain").value_or(false)) return backend ? backend->is_process_trusted() : false;
  auto state = desktop::trust_state(backend);
  Result answer = Result::object();
  answer["trusted"] = !state.missing.has_value();
  answer["missing"] = state.missing ? Result(std::string(desktop::untrusted_name(*state.missing))) : Result(nullptr);
  answer["wayland"] = state.wayland;
  return answer;
}

Result request_accessibility_permission(const shell::AppHandle&, const Args&) {
  if (auto* backend = desktop::current()) backend->request_trust();
  return nullptr;
}

Result open_url(const shell::AppHandle& app, const Args& args) {
  auto url = args.text("url");
  if (auto problem = web_url_problem(url)) throw CommandError(*problem);
  or_command_error([&] { app.opener().open_url(url); });
  return nullptr;
}

}  // namespace

void register_system_commands(CommandTable& table) {
  add_command(table, "set_is_data_collection_enabled", set_is_data_collection_enabled);
  add_command(table, "check_accessibility_permission", check_accessibility_permission);
  add_command(table, "request_accessibility_permission", request_accessibility_permission);
  add_command(table, "open_url", open_url, Workload::Blocking);
}

}  // namespace ostrel::commands::utils
