/*
 * Builds the main window's permission table from a fixed list of modules and their commands. Each
 * pair becomes a key like "plugin:os|arch" with one copy of the same record, and each key in
 * `kTwice` gets a second identical record.
 */
#include "shell/main_window_grant.hpp"

#include <initializer_list>
#include <string_view>

namespace ostrel::shell {
namespace {

struct Grant {
  std::string_view module;
  // Static arrays of string literals, so these views stay valid for the whole program.
  std::initializer_list<std::string_view> commands;
};

// By module or plugin: what the catalogues' default sets and the listed single permissions give.
// The http plugin and the image and webview modules contribute nothing.
const Grant kGrants[] = {
    {"app", {"name", "version", "shell_version"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"}},
    {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"store", {"delete", "get", "load", "save", "set"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "hide",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_closable",
      "is_decorated",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "start_dragging",
      "theme",
      "title"}},
};

// Granted both through their catalogue's default set and through their single permission.
constexpr std::string_view kTwice[] = {"plugin:autostart|disable", "plugin:autostart|enable",
                                       "plugin:autostart|is_enabled", "plugin:os|platform", "plugin:process|restart"};

}  // namespace

PermissionTable main_window_permissions() {
  // A single record, copied into every key's list.
  const PermissionRecord record{true, {"main"}, {}};
  PermissionTable::Map allowed;
  for (const auto& g : kGrants) {
    for (auto cmd : g.commands) {
      std::string key = "plugin:" + std::string(g.module) + "|" + std::string(cmd);
      // `operator[]` creates an empty list on the key's first use, and a command listed twice
      // under a module would get two records here.
      allowed[key].push_back(record);
    }
  }
  // `at` throws `std::out_of_range` when a key is not already in the table, so every `kTwice`
  // entry must also appear in `kGrants`. This step adds records, not keys.
  for (auto key : kTwice) allowed.at(std::string(key)).push_back(record);
  return PermissionTable(std::move(allowed), {});
}

}  // namespace ostrel::shell
