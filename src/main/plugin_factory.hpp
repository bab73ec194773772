#pragma once
// The shell's plugins by their registered names (src/shell/plugins).
#include <memory>
#include <string_view>

#include "shell/plugin.hpp"

namespace ostrel::app {

// Throws std::logic_error for a name that no plugin has (a fault of the caller).
std::unique_ptr<shell::Plugin> make_plugin(std::string_view name);

}  // namespace ostrel::app
