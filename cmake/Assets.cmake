# The web user interface: built with npm into ui/build, then embedded Brotli-compressed.
# Without a ui/package.json (or with OSTREL_BUILD_UI off) whatever ui/build holds is embedded.
set(UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(UI_BUILD_DIR ${UI_DIR}/build)
# The interface is built into the source tree, so its stamp lives there too (beside the packages it was built
# with, which a fresh install removes): every build tree (plain, sanitizers) then shares one interface build
# instead of running npm once per tree. Its index page is an output as well, so a removed ui/build is built again.
if(OSTREL_BUILD_UI AND EXISTS ${UI_DIR}/package.json)
  set(UI_STAMP ${UI_DIR}/node_modules/.ostrel-ui-build.stamp)
  file(GLOB_RECURSE UI_SOURCES CONFIGURE_DEPENDS ${UI_DIR}/src/* ${UI_DIR}/static/*)
  file(GLOB UI_CONFIGS CONFIGURE_DEPENDS ${UI_DIR}/*.js ${UI_DIR}/*.ts ${UI_DIR}/*.json)
  add_custom_command(
    OUTPUT ${UI_STAMP} ${UI_BUILD_DIR}/index.html
    COMMAND npm run build --silent
    COMMAND ${CMAKE_COMMAND} -E touch ${UI_STAMP}
    WORKING_DIRECTORY ${UI_DIR}
    DEPENDS ${UI_SOURCES} ${UI_CONFIGS}
    COMMENT "Building the web user interface"
    VERBATIM)
else()
  set(UI_STAMP ${CMAKE_BINARY_DIR}/generated/ui.stamp)
  add_custom_command(OUTPUT ${UI_STAMP} COMMAND ${CMAKE_COMMAND} -E touch ${UI_STAMP} VERBATIM)
endif()
ostrel_embed_tree(assets ${UI_BUILD_DIR} "--brotli" ASSETS_CPP ${UI_STAMP})
include(cmake/Icons.cmake)
add_library(ostrel_assets STATIC ${ASSETS_CPP} ${ICONS_CPP})
target_include_directories(ostrel_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)
