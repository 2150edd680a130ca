# Runs `kyrhost validate` on a slow plugin twice with one seed, once on an
# idle machine and once with two busy loops beside it, and requires
# the same report (printed and JSON), with an inconclusive check where a
# budget ran out and no failure.
#   -DKYRHOST=path -DPLUGIN=path -DBUSY=path -DOUT=dir -DCHECK_SECONDS=N
file(MAKE_DIRECTORY ${OUT})
set(args validate ${PLUGIN} --seed 1 --check-seconds ${CHECK_SECONDS})
execute_process(COMMAND ${KYRHOST} ${args} --json ${OUT}/idle.json
  RESULT_VARIABLE idleStatus OUTPUT_VARIABLE idle ERROR_VARIABLE errors)
message("${idle}")
# The two commands of one execute_process run at once, the first's output
# piped through the second.
execute_process(COMMAND ${KYRHOST} ${args} --json ${OUT}/loaded.json COMMAND ${BUSY}
  RESULTS_VARIABLE loadedStatus OUTPUT_VARIABLE loaded ERROR_VARIABLE errors)
list(GET loadedStatus 0 loadedStatus)
# The times are the machine's: the reports are compared without them.
foreach(report idle loaded)
  string(REGEX REPLACE " \\([0-9.]+ s\\)" "" ${report} "${${report}}")
  string(REGEX REPLACE "\ntime: [0-9.]+ s" "" ${report} "${${report}}")
endforeach()
file(READ ${OUT}/idle.json idleJson)
file(READ ${OUT}/loaded.json loadedJson)
if(NOT idle STREQUAL loaded OR NOT idleJson STREQUAL loadedJson OR NOT idleStatus EQUAL loadedStatus)
  message(FATAL_ERROR "the report under load differs from the idle one:\n${loaded}")
endif()
if(NOT idleStatus EQUAL 0)
  message(FATAL_ERROR "a slow plugin that keeps FFGL's contract failed (status ${idleStatus})")
endif()
if(NOT idle MATCHES "INCONCLUSIVE  [a-z.-]+: slow: " OR idle MATCHES "FAIL  ")
  message(FATAL_ERROR "expected an inconclusive check and no failure")
endif()
