// Build-time tool: draws the program's pictures from its one SVG source (icons/ostrel.svg).
//
//   icon_pixels --svg FILE --png-dir DIR --rgba-dir DIR --stamp FILE
//
// Writes the PNG sizes a desktop needs (32x32.png, 128x128.png, 128x128@2x.png) to --png-dir,
// and the two pictures the program carries as raw RGBA (4 bytes a pixel, rows top to bottom,
// no header) to --rgba-dir: window.rgba (32 x 32) and tray.rgba (128 x 128). The pictures are
// square, so their side follows from their size.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

GdkPixbuf* draw(const char* svg, int side) {
  GError* error = nullptr;
  GdkPixbuf* drawn = gdk_pixbuf_new_from_file_at_scale(svg, side, side, FALSE, &error);
  if (!drawn) {
    std::fprintf(stderr, "icon_pixels: cannot draw %s at %d px: %s\n", svg, side, error ? error->message : "?");
    std::exit(1);
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(drawn, FALSE, 0, 0, 0);
  g_object_unref(drawn);
  if (gdk_pixbuf_get_width(rgba) != side || gdk_pixbuf_get_height(rgba) != side) {
    std::fprintf(stderr, "icon_pixels: %s did not draw as a square\n", svg);
    std::exit(1);
  }
  return rgba;
}

void write_png(const char* svg, int side, const fs::path& file) {
  GdkPixbuf* p = draw(svg, side);
  GError* error = nullptr;
  if (!gdk_pixbuf_save(p, file.c_str(), "png", &error, nullptr)) {
    std::fprintf(stderr, "icon_pixels: cannot write %s: %s\n", file.c_str(), error ? error->message : "?");
    std::exit(1);
  }
  g_object_unref(p);
}

void write_rgba(const char* svg, int side, const fs::path& file) {
  GdkPixbuf* p = draw(svg, side);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const guchar* pixels = gdk_pixbuf_read_pixels(p);
  int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < side; ++y) out.write(reinterpret_cast<const char*>(pixels + y * stride), side * 4);
  if (!out) {
    std::fprintf(stderr, "icon_pixels: cannot write %s\n", file.c_str());
    std::exit(1);
  }
  g_object_unref(p);
}

}  // namespace

int main(int argc, char** argv) {
  const char *svg = nullptr, *png_dir = nullptr, *rgba_dir = nullptr, *stamp = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--svg")) svg = argv[i + 1];
    else if (!std::strcmp(argv[i], "--png-dir")) png_dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rgba-dir")) rgba_dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--stamp")) stamp = argv[i + 1];
  }
  if (!svg || !png_dir || !rgba_dir || !stamp) {
    std::fprintf(stderr, "usage: icon_pixels --svg FILE --png-dir DIR --rgba-dir DIR --stamp FILE\n");
    return 2;
  }
  fs::create_directories(png_dir);
  fs::create_directories(rgba_dir);
  write_png(svg, 32, fs::path(png_dir) / "32x32.png");
  write_png(svg, 128, fs::path(png_dir) / "128x128.png");
  write_png(svg, 256, fs::path(png_dir) / "128x128@2x.png");
  write_rgba(svg, 32, fs::path(rgba_dir) / "window.rgba");
  write_rgba(svg, 128, fs::path(rgba_dir) / "tray.rgba");
  std::ofstream(stamp, std::ios::trunc) << "drawn\n";
  return 0;
}
