#pragma once
// The shell's configuration record, fixed when the program is built: the identifier, the tray icon
// settings and the plugin sections.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace ostrel::shell {

struct TrayIconConfig {
  std::optional<std::string> id;
  std::string icon_path;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
};

struct AppConfig {
  std::optional<TrayIconConfig> tray_icon;
};

struct Config {
  std::string identifier;
  AppConfig app;
  std::map<std::string, nlohmann::json> plugins;  // plugin name -> its settings
};

}  // namespace ostrel::shell
