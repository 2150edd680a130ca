# Two runs of `kyrhost cost` on the plugin, debris flying, count alike.
#   -DKYRHOST=path -DPLUGIN=path -DOUT=prefix of the two JSON files
foreach(run 1 2)
  execute_process(
    COMMAND ${KYRHOST} cost ${PLUGIN} --size 640x360 --frames 10 --warmup 7 --set Material=Auto --set Debris=0.8
            --json ${OUT}_${run}.json
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kyrhost cost failed (status ${status}): ${errors}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}_1.json ${OUT}_2.json RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "two runs counted differently: ${OUT}_1.json and ${OUT}_2.json")
endif()
