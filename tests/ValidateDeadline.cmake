# Runs `kyrhost validate` with a run deadline shorter than the plugin needs:
# the run still ends with the summary, the replay line and the JSON, and
# marks what did not run.
#   -DKYRHOST=path -DPLUGIN=path -DJSON=out.json -DTOTAL_SECONDS=N [-DEMULATOR=wine]
file(REMOVE ${JSON})
execute_process(
  COMMAND ${EMULATOR} ${KYRHOST} validate ${PLUGIN} --seed 1 --total-seconds ${TOTAL_SECONDS} --json ${JSON}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
foreach(expected "NOT RUN  [a-z.-]+: the run's deadline of ${TOTAL_SECONDS} s was reached"
                 "\nnot run: [0-9]+ " "[0-9]+ passed, 0 failed(, [0-9]+ inconclusive)?, [0-9]+ not run\n"
                 "\nreplay: kyrhost validate .* --total-seconds ${TOTAL_SECONDS}")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "the report lacks \"${expected}\"")
  endif()
endforeach()
if(NOT EXISTS ${JSON})
  message(FATAL_ERROR "validate wrote no JSON (status ${status}): ${errors}")
endif()
file(READ ${JSON} json)
string(JSON stopped GET "${json}" stopped_at_deadline)
string(JSON notRun GET "${json}" not_run)
if(NOT stopped OR notRun EQUAL 0)
  message(FATAL_ERROR "the JSON does not mark the checks that did not run")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nothing failed but the exit status is ${status}")
endif()
