#pragma once
// Files compiled into the program at build time (tools/embed_tree).
#include <span>
#include <string_view>

namespace ostrel::embedded {

struct File {
  std::string_view path;   // relative to the embedded root, '/'-separated
  std::string_view bytes;  // the file's bytes (Brotli-compressed when `brotli` is set)
  bool brotli;
};

// The shipped `migrations/` tree, plain bytes, sorted by path.
std::span<const File> migrations();
// The built web user interface (`ui/build`), Brotli-compressed, sorted by path.
std::span<const File> assets();
// The program's pictures drawn from `icons/ostrel.svg`, raw RGBA (4 bytes a pixel, rows top to
// bottom), square: "window.rgba" (the window icon) and "tray.rgba" (the tray item's picture).
std::span<const File> icons();

}  // namespace ostrel::embedded
