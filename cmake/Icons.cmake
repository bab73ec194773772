# The program's pictures, drawn at build time from the one SVG source icons/ostrel.svg
# (tools/icon_pixels, through gdk-pixbuf's SVG loader): the window and tray pictures embedded as
# raw RGBA, and the PNG sizes a desktop needs written to the build tree's icons/.
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(icon_pixels ${CMAKE_SOURCE_DIR}/tools/icon_pixels.cpp)
target_link_libraries(icon_pixels PRIVATE PkgConfig::PIXBUF)
set(ICON_SVG ${CMAKE_SOURCE_DIR}/icons/ostrel.svg)
set(ICON_RGBA_DIR ${CMAKE_BINARY_DIR}/generated/icons)
set(ICON_STAMP ${CMAKE_BINARY_DIR}/generated/icons.stamp)
add_custom_command(
  OUTPUT ${ICON_STAMP}
  COMMAND icon_pixels --svg ${ICON_SVG} --png-dir ${CMAKE_BINARY_DIR}/icons --rgba-dir ${ICON_RGBA_DIR}
          --stamp ${ICON_STAMP}
  DEPENDS icon_pixels ${ICON_SVG}
  COMMENT "Drawing the icons"
  VERBATIM)
ostrel_embed_tree(icons ${ICON_RGBA_DIR} "" ICONS_CPP ${ICON_STAMP})
