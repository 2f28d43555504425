# tobrin_embed_files(OUTPUT_VAR <var> FUNCTION <name> DIRECTORY <dir>)
# Generates, at build time, a C++ source defining
#   tobrin::platform::EmbeddedFiles <name>();
# that holds every file under <dir> (paths relative to it, '/' separated) as a
# compiled-in byte table, and stores the generated file's path in <var>.
set(TOBRIN_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_files_generate.cmake CACHE INTERNAL
    "Build-time half of tobrin_embed_files()")

function(tobrin_embed_files)
  cmake_parse_arguments(E "" "OUTPUT_VAR;FUNCTION;DIRECTORY" "" ${ARGN})
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${E_DIRECTORY}/*)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${E_FUNCTION}.cc)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DDIRECTORY=${E_DIRECTORY} -DOUTPUT=${_out}
            -DFUNCTION=${E_FUNCTION} -P ${TOBRIN_EMBED_SCRIPT}
    DEPENDS ${_files} ${TOBRIN_EMBED_SCRIPT}
    COMMENT "Embedding the files under ${E_DIRECTORY}"
    VERBATIM)
  set(${E_OUTPUT_VAR} ${_out} PARENT_SCOPE)
endfunction()
