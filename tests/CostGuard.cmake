# The plugin's frame against the counts kept in the repository: runs
# `kyrhost cost` and fails, naming the pass and the figure, when a count
# or a pass's cycles (the RDNA2 discrete family's compiler, checked where
# the installed Mesa is the baseline's) rose above the baseline. With the environment variable KYR_COST_UPDATE
# set it writes the baseline instead (scripts/update-cost-baselines.sh).
#   -DKYRHOST=path -DPLUGIN=path -DBASELINE=tests/cost/NAME.json -DJSON=out.json
#   -DARGS="--set;Debris=0.8;..."
#   -DBASELINES=tests/cost: a guard named debris_KEY takes the material
#   whose label, lower case with underscores, is KEY; the defaults' guard
#   fails when a material of the plugin has no debris baseline there.

# The plugin's debris materials: "Material" options but "None" and "Auto".
function(plugin_materials out)
  execute_process(COMMAND ${KYRHOST} info ${PLUGIN} --json RESULT_VARIABLE status OUTPUT_VARIABLE info)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kyrhost info failed (status ${status})")
  endif()
  set(labels "")
  string(JSON count LENGTH "${info}" parameters)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${info}" parameters ${i} name)
    if(name STREQUAL "Material")
      string(JSON options LENGTH "${info}" parameters ${i} options)
      math(EXPR lastOption "${options} - 1")
      foreach(k RANGE ${lastOption})
        string(JSON label GET "${info}" parameters ${i} options ${k} label)
        if(NOT label STREQUAL "None" AND NOT label STREQUAL "Auto")
          list(APPEND labels "${label}")
        endif()
      endforeach()
    endif()
  endforeach()
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

function(material_key label out)
  string(TOLOWER "${label}" key)
  string(REPLACE " " "_" key "${key}")
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

get_filename_component(guard ${BASELINE} NAME_WE)
if(guard MATCHES "^debris_(.+)$")
  set(wanted ${CMAKE_MATCH_1})
  plugin_materials(materials)
  set(found "")
  foreach(label IN LISTS materials)
    material_key("${label}" key)
    if(key STREQUAL wanted)
      set(found "${label}")
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "the plugin has no debris material for ${BASELINE} (its materials: ${materials})")
  endif()
  list(APPEND ARGS --set "Material=${found}")
elseif(guard STREQUAL "defaults" AND DEFINED BASELINES)
  plugin_materials(materials)
  foreach(label IN LISTS materials)
    material_key("${label}" key)
    if(NOT EXISTS ${BASELINES}/debris_${key}.json)
      message(FATAL_ERROR "the debris material \"${label}\" has no cost baseline ${BASELINES}/debris_${key}.json")
    endif()
  endforeach()
endif()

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
