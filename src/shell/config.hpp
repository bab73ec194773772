#pragma once
// The shell's configuration record, fixed when the program is built. At run time the shell reads
// the identifier, the tray icon settings, the security and web-view switches and the plugin
// sections; the build and bundle settings describe packaging only.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrel::shell {

struct SecurityConfig {
  // A whole policy text; absent: pages go out without a policy header.
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool disable_csp_rewriting = false;
  struct AssetProtocol {
    std::vector<std::string> scope;
    bool enabled = false;
  } asset_protocol;
  std::string pattern = "brownfield";
  std::vector<std::string> capabilities;
};

struct TrayIconConfig {
  std::optional<std::string> id;
  std::string icon_path;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
};

struct AppConfig {
  std::vector<nlohmann::json> windows;  // none: the start-up hook creates its window in code
  SecurityConfig security;
  std::optional<TrayIconConfig> tray_icon;
  bool macos_private_api = false;
  bool with_global_api = false;
  bool linux_app_id = false;
};

struct BuildConfig {
  std::optional<std::string> runner;
  std::optional<std::string> dev_url;        // parsed at start-up
  std::optional<std::string> frontend_dist;  // a directory
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
};

struct BundleConfig {
  bool active = true;
  std::string targets = "all";
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::vector<std::string> icons;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<std::string> macos_minimum_system_version;
  int android_min_sdk_version = 24;
};

struct Config {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json> plugins;  // plugin name -> its settings
};

}  // namespace ostrel::shell
