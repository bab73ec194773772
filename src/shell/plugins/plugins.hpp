#pragma once
// The shell's plugins, one factory each, registered by the entry in this order: notification,
// dialog, process, updater, os, http, shell, store, autostart.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/plugin.hpp"

namespace ostrel::shell::plugins {

// Why a text may not be handed to the opener (none: it is an http or https address).
using UrlCheck = std::function<std::optional<std::string>(std::string_view)>;

std::unique_ptr<Plugin> make_notification_plugin();
// Shows a desktop notification from a task of its own, the way the plugin's "notify" does; one
// that cannot be shown (no notification service) is logged.
void show_notification(std::string title, std::string body);
std::unique_ptr<Plugin> make_dialog_plugin();
std::unique_ptr<Plugin> make_process_plugin();
std::unique_ptr<Plugin> make_updater_plugin();
std::unique_ptr<Plugin> make_os_plugin();
std::unique_ptr<Plugin> make_http_plugin();
std::unique_ptr<Plugin> make_shell_plugin(UrlCheck url_problem);
std::unique_ptr<Plugin> make_store_plugin();
std::unique_ptr<Plugin> make_autostart_plugin();

// The user's language as a BCP 47 tag ("de-DE"), from LC_ALL, LC_MESSAGES or LANG.
std::optional<std::string> locale_tag();

}  // namespace ostrel::shell::plugins
