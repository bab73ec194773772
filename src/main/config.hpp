#pragma once
// The compiled-in configuration of the shell, the package information and the application
// context that the entry hands to the shell's build step.
#include <filesystem>
#include <span>
#include <string>

#include "base/embedded.hpp"
#include "shell/config.hpp"
#include "shell/runtime.hpp"
#include "shell/services.hpp"

namespace ostrel::app {

inline constexpr const char* kProductName = "Ostrel";
inline constexpr const char* kPackageVersion = "0.17.26";
inline constexpr const char* kIdentifier = "net.fernwhirl.Ostrel";

shell::Config make_config();
// Name, version (checked to be a semantic version), description and code module name.
shell::PackageInfo make_package_info();
// The whole context: configuration, the embedded assets, the window and tray pictures (from
// `icons`, see embedded::icons), package information and the grant of window "main".
shell::ApplicationContext make_application_context(std::filesystem::path data_dir, OutsideSettings outside,
                                                   std::span<const embedded::File> assets,
                                                   std::span<const embedded::File> icons);

}  // namespace ostrel::app
