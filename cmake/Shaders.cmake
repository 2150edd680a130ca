# kyr_embed_shaders(target NAME file [NAME file ...]): compiles each shader
# file into `target` as the constant NAME (a namespace-qualified name puts it
# in that namespace). Lines `#include "file"` are replaced by the named file
# (relative to the including file) at embed time. The resolved text of every
# file is also written under ${CMAKE_BINARY_DIR}/shaders/, where the shader
# check validates the standalone programs.
set(KYR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedShader.cmake)
set_property(GLOBAL PROPERTY KYR_SHADER_FILES "")

function(kyr_embed_shaders target)
  file(GLOB_RECURSE snippets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*.glsl)
  # Not the resolved copies a build tree inside the sources holds: they are
  # other targets' outputs, and depending on them races those targets.
  list(FILTER snippets EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/build[^/]*/")
  list(FILTER snippets EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
  # The headers shared with C++ that shaders include.
  list(APPEND snippets ${PROJECT_SOURCE_DIR}/framework/shaders/SharedNumbers.h ${PROJECT_SOURCE_DIR}/gl/RegionBatch.h
       ${PROJECT_SOURCE_DIR}/debris/shaders/DebrisNumbers.h)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name file)
    string(REPLACE "::" "_" stem ${name})
    set(cpp ${CMAKE_BINARY_DIR}/embedded/${target}/${stem}.cpp)
    set(resolved ${CMAKE_BINARY_DIR}/shaders/${file})
    add_custom_command(
      OUTPUT ${cpp} ${resolved}
      COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DIN=${PROJECT_SOURCE_DIR}/${file} -DSHOWN=${file} -DOUT=${cpp}
              -DRESOLVED=${resolved} -P ${KYR_EMBED_SCRIPT}
      DEPENDS ${PROJECT_SOURCE_DIR}/${file} ${snippets} ${KYR_EMBED_SCRIPT}
      COMMENT "Embedding ${file}"
      VERBATIM)
    target_sources(${target} PRIVATE ${cpp})
    set_property(GLOBAL APPEND PROPERTY KYR_SHADER_FILES ${resolved})
  endwhile()
endfunction()
