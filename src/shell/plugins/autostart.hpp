#pragma once
// Start at login through an XDG autostart entry: "$XDG_CONFIG_HOME/autostart/<id>.desktop"
// (without XDG_CONFIG_HOME: "~/.config"), which the desktop session launches at login, with no
// arguments.
#include <filesystem>
#include <string>

namespace ostrel::shell::plugins::autostart {

std::filesystem::path entry_file();
// Whether the entry is there and not switched off ("Hidden=true", "X-GNOME-Autostart-enabled=false").
bool is_enabled();
// Writes the entry for `exe` (through a temporary file and a rename). Throws `Error`.
void enable(const std::filesystem::path& exe);
// Removes the entry; none there is not an error. Throws `Error`.
void disable();
// The entry's text: the Exec line quotes the path as desktop entries require.
std::string entry_text(const std::filesystem::path& exe);

}  // namespace ostrel::shell::plugins::autostart
