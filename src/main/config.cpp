#include "main/config.hpp"

#include <optional>
#include <regex>

#include "base/outside_settings.hpp"
#include "base/panic.hpp"
#include "shell/main_window_grant.hpp"

namespace ostrel::app {
namespace {

// A square raw RGBA picture by file name; its side follows from its size.
std::optional<shell::Icon> square_picture(std::span<const embedded::File> icons, std::string_view name) {
  for (const auto& f : icons) {
    if (f.path != name) continue;
    int side = 0;
    while (static_cast<size_t>(side + 1) * static_cast<size_t>(side + 1) * 4 <= f.bytes.size()) ++side;
    if (side == 0 || static_cast<size_t>(side) * static_cast<size_t>(side) * 4 != f.bytes.size()) {
      panic("the embedded picture " + std::string(name) + " is not square RGBA");
    }
    return shell::Icon{side, side, f.bytes};
  }
  return std::nullopt;
}

}  // namespace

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

shell::ApplicationContext make_application_context(std::filesystem::path data_dir, OutsideSettings outside,
                                                   std::span<const embedded::File> assets,
                                                   std::span<const embedded::File> icons) {
  shell::ApplicationContext ctx;
  ctx.config = make_config();
  ctx.assets = shell::AssetTable(assets);
  ctx.window_icon = square_picture(icons, "window.rgba");
  ctx.tray_icon = square_picture(icons, "tray.rgba");
  ctx.package = make_package_info();
  ctx.permissions = shell::main_window_permissions();
  ctx.data_dir = std::move(data_dir);
  ctx.outside = std::move(outside);
  ctx.own_commands_window = "main";
  return ctx;
}

}  // namespace ostrel::app
