# Script mode: validates each of FILES (a ;-separated list, stage by
# extension) with VALIDATOR as GLSL 4.10 core; fails naming every file
# that does not pass.
set(failed "")
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${VALIDATOR} ${file} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message("${file}:\n${out}${err}")
    list(APPEND failed ${file})
  endif()
endforeach()
list(LENGTH FILES count)
if(failed)
  message(FATAL_ERROR "shader check failed: ${failed}")
endif()
message(STATUS "${count} shader programs valid")
