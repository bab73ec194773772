/*
 * Maps a plugin name to a newly made plugin object by comparing it with each known name in turn;
 * an unknown name throws std::logic_error quoting it.
 */
#include "main/plugin_factory.hpp"

#include <stdexcept>
#include <string>

#include "commands/utils/utils.hpp"
#include "shell/plugins/plugins.hpp"

namespace ostrel::app {

std::unique_ptr<shell::Plugin> make_plugin(std::string_view name) {
  namespace p = shell::plugins;
  if (name == "notification") return p::make_notification_plugin();
  if (name == "dialog") return p::make_dialog_plugin();
  if (name == "process") return p::make_process_plugin();
  if (name == "updater") return p::make_updater_plugin();
  if (name == "os") return p::make_os_plugin();
  if (name == "http") return p::make_http_plugin();
  // The shell plugin opens only what `open_url` would open.
  if (name == "shell") return p::make_shell_plugin(&commands::utils::web_url_problem);
  if (name == "store") return p::make_store_plugin();
  if (name == "autostart") return p::make_autostart_plugin();
  // Reached only when none of the nine names matched.
  throw std::logic_error("no plugin is named \"" + std::string(name) + "\"");
}

}  // namespace ostrel::app
