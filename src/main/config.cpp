#include "main/config.hpp"

#include <regex>

#include "base/panic.hpp"
#include "shell/main_window_grant.hpp"

namespace ostrel::app {
namespace {

constexpr const char* kDefaultReleaseEndpoint = "https://releases.fernwhirl.net/latest.json";
// The public half of the release signing key; the secret half never enters the repository.
constexpr const char* kDefaultUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgN0JFNTNDODJFMkY1OTU0NQpSV1JGbGZYaWdqemxleXpTVW9yZjhaaktZVTlxOTYrSzFyNS92d3MySzlMenEvS2dqRzNKaUc1ZQo=";

}  // namespace

shell::Config make_config() {
  shell::Config c;
  c.identifier = kIdentifier;
  c.app.tray_icon = shell::TrayIconConfig{"main", "icons/logo.png", true, true, std::nullopt, std::nullopt};
  // The compiled-in release service; the updater plugin lets OSTREL_UPDATE_ENDPOINT and
  // OSTREL_UPDATE_PUBKEY override both.
  c.plugins["updater"] = nlohmann::json{
      {"endpoints", nlohmann::json::array({kDefaultReleaseEndpoint})},
      {"pubkey", kDefaultUpdaterPubkey},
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
