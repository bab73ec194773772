#include "main/config.hpp"

#include <regex>

#include "base/outside_settings.hpp"
#include "base/panic.hpp"
#include "shell/main_window_grant.hpp"

namespace ostrel::app {
shell::Config make_config() {
  shell::Config c;
  c.identifier = kIdentifier;
  c.app.tray_icon = shell::TrayIconConfig{"main", "icons/logo.png", true, true, std::nullopt, std::nullopt};
  // The compiled-in release service; the updater plugin lets the environment override both.
  c.plugins["updater"] = nlohmann::json{
      {"endpoints", nlohmann::json::array({std::string(outside::kUpdateEndpoint.fallback)})},
      {"pubkey", std::string(outside::kUpdatePubkey.fallback)},
  };
  return c;
}

shell::PackageInfo make_package_info() {
  static const std::regex semver(R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))");
  if (!std::regex_match(kPackageVersion, semver)) panic("the package version is not a semantic version");
  shell::PackageInfo p;
  p.name = kProductName;
  p.version = kPackageVersion;
  return p;
}

shell::ApplicationContext make_application_context(std::filesystem::path data_dir,
                                                   std::span<const embedded::File> assets) {
  shell::ApplicationContext ctx;
  ctx.config = make_config();
  ctx.assets = shell::AssetTable(assets);
  ctx.package = make_package_info();
  ctx.permissions = shell::main_window_permissions();
  ctx.data_dir = std::move(data_dir);
  ctx.own_commands_window = "main";
  return ctx;
}

}  // namespace ostrel::app
