# Runs `kyrhost validate` RUNS times on one plugin with one seed and
# strictness, and requires every report (printed and JSON) to be the first's.
#   -DKYRHOST=path -DPLUGIN=path -DOUT=dir -DRUNS=10 [-DEMULATOR=wine]
file(MAKE_DIRECTORY ${OUT})
foreach(run RANGE 1 ${RUNS})
  execute_process(
    COMMAND ${EMULATOR} ${KYRHOST} validate ${PLUGIN} --strictness 1 --seed 5 --json ${OUT}/run${run}.json
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(READ ${OUT}/run${run}.json json)
  # The times are the machine's: the report is compared without them.
  string(REGEX REPLACE " \\([0-9.]+ s\\)" "" output "${output}")
  string(REGEX REPLACE "\ntime: [0-9.]+ s" "" output "${output}")
  if(run EQUAL 1)
    set(firstOutput "${output}")
    set(firstJson "${json}")
    set(firstStatus ${status})
    message("${output}")
  elseif(NOT output STREQUAL firstOutput OR NOT json STREQUAL firstJson OR NOT status EQUAL firstStatus)
    message(FATAL_ERROR "run ${run} reports differently from run 1:\n${output}")
  endif()
endforeach()
if(NOT firstJson MATCHES "\"repeatable\": false")
  message(FATAL_ERROR "a plugin with a clock of its own was judged repeatable")
endif()
