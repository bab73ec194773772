// The "process" plugin: `restart` starts the installed executable again with this instance's
// arguments and ends this one (the new instance waits for its single-instance lock); `exit` is an
// exit request, which the run-loop handler may refuse.
#include "shell/plugins/command_plugin.hpp"
#include "shell/plugins/executable.hpp"
#include "shell/plugins/plugins.hpp"

namespace ostrel::shell::plugins {

std::unique_ptr<Plugin> make_process_plugin() {
  auto p = std::make_unique<CommandPlugin>("process");
  // Save the path and arguments now, before an update can replace the file.
  p->on_setup([](const AppHandle&) {
    installed_executable();
    launch_arguments();
  });
  p->command("restart", [](Invocation& c) -> json {
    spawn_instance(installed_executable(), launch_arguments());
    c.resolve(Reply::success());
    c.app.exit(0);
  });
  p->command("exit", [](Invocation& c) {
    std::optional<int> code;
    if (c.args.is_object() && c.args.contains("code") && c.args["code"].is_number_integer()) {
      code = c.args["code"].get<int>();
    }
    c.app.request_exit(code);
    return json(nullptr);
  });
  return p;
}

}  // namespace ostrel::shell::plugins
