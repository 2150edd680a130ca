# kyr_layer(target folder sources...): one layer of the plugin as a static
# library. The layer's includes see the repository only through a view that
# holds its own folder; the folders of other layers come with the layers it
# links. A layer that includes a header of a layer above it therefore fails
# to build.
function(kyr_layer target folder)
  add_library(${target} STATIC ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${view}/${folder})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${view})
  target_compile_options(${target} PRIVATE ${KYR_WARNINGS})
endfunction()
