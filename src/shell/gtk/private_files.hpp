#pragma once
// Files that the program hands to other programs of the session by path (the panel reads the
// tray picture): kept in a directory only this user can enter, never the current directory and
// never the cache.
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel::shell::gtk {

// $XDG_RUNTIME_DIR/<identifier> (mode 0700), or a fresh private directory below the temporary
// directory when the session has no usable runtime directory. Throws `Error` when neither can
// be had, or when the name is taken by a link, something not a directory, or another user.
std::filesystem::path private_runtime_dir(const std::string& identifier);

// Replaces `dir/name` with `bytes` (mode 0600) through a temporary file and a rename, so a
// reader never sees half a file and no link planted at the name is followed. Throws `Error`.
std::filesystem::path write_private_file(const std::filesystem::path& dir, const std::string& name,
                                         std::string_view bytes);

}  // namespace ostrel::shell::gtk
