# Host tool that turns a directory into a C++ source (see tools/embed_tree.cpp).
add_executable(embed_tree ${CMAKE_SOURCE_DIR}/tools/embed_tree.cpp)
target_link_libraries(embed_tree PRIVATE PkgConfig::BROTLI)

# ostrel_embed_tree(NAME ROOT FLAGS OUT_VAR): a generated source embedding every file below ROOT.
function(ostrel_embed_tree name root flags out_var)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*)
  # A tree made by a build step (whose stamp comes in ARGN) is followed through that stamp alone:
  # its file names carry content hashes, so a list taken at configure time names deleted files.
  if(ARGN)
    set(files "")
  endif()
  set(out ${CMAKE_BINARY_DIR}/generated/embedded_${name}.cpp)
  separate_arguments(flag_list UNIX_COMMAND "${flags}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND embed_tree --name ${name} --root ${root} --out ${out} ${flag_list}
    DEPENDS embed_tree ${files} ${ARGN}
    COMMENT "Embedding ${name}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
