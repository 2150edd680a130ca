# The plugin's frame against the counts kept in the repository: runs
# `kyrhost cost` and fails, naming the pass and the figure, when a count
# or a pass's cycles (the RDNA2 discrete family's compiler, checked where
# the installed Mesa is the baseline's) rose above the baseline. With the environment variable KYR_COST_UPDATE
# set it writes the baseline instead (scripts/update-cost-baselines.sh).
#   -DKYRHOST=path -DPLUGIN=path -DBASELINE=tests/cost/NAME.json -DJSON=out.json
#   -DARGS="--set;Material=Sparks;..."
set(check --baseline ${BASELINE})
if(DEFINED ENV{KYR_COST_UPDATE})
  set(check "")
endif()
execute_process(
  COMMAND ${KYRHOST} cost ${PLUGIN} --size 1920x1080 --frames 30 --families navi23 --json ${JSON} ${check} ${ARGS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT status EQUAL 0 OR NOT EXISTS ${JSON})
  string(REGEX MATCHALL "cost: [^\n]*" verdict "${output}")
  string(REPLACE ";" "\n" verdict "${verdict}")
  message(FATAL_ERROR "kyrhost cost failed (status ${status}):\n${verdict}\n${errors}")
endif()
if(DEFINED ENV{KYR_COST_UPDATE})
  file(COPY_FILE ${JSON} ${BASELINE})
  message("wrote ${BASELINE}")
endif()
# No frame waits for a program's build: each is built ahead or in the
# background, and asked for only once the driver says it is complete.
file(READ ${JSON} report)
string(JSON frames LENGTH "${report}" program_builds frames)
if(frames GREATER 0)
  math(EXPR last "${frames} - 1")
  foreach(i RANGE ${last})
    string(JSON waited LENGTH "${report}" program_builds frames ${i} waited)
    if(waited GREATER 0)
      string(JSON frame GET "${report}" program_builds frames ${i} frame)
      string(JSON names GET "${report}" program_builds frames ${i} waited)
      message(FATAL_ERROR "frame ${frame} waited for the build of ${names}")
    endif()
  endforeach()
endif()
