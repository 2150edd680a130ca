# Runs `kyrhost cost` on a probe plugin whose cost is known and checks the
# counts, per output pixel, exactly (to a millionth).
#   -DKYRHOST=path -DPLUGIN=path -DJSON=out.json -DSETTINGS="NAME=VALUE;..."
#   -DEXPECT="figure=value;..." where a figure is frame.fragments, frame.texels,
#   frame.bytes_written (the frame's totals) or pass.fragments, pass.texels
#   (the frame's first pass)
# Whole 8x8 blocks, half size included: a software renderer counts the
# invocations of a block the picture's edge cuts.
set(width 256)
set(height 128)
set(args "")
foreach(s ${SETTINGS})
  list(APPEND args --set ${s})
endforeach()
execute_process(
  COMMAND ${KYRHOST} cost ${PLUGIN} --size ${width}x${height} --frames 1 --json ${JSON} ${args}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT status EQUAL 0 OR NOT EXISTS ${JSON})
  message(FATAL_ERROR "kyrhost cost failed (status ${status}): ${errors}")
endif()
file(READ ${JSON} json)
math(EXPR pixels "${width} * ${height}")
# CMake's math is integer: figures are compared in millionths.
function(millionths text out)
  string(REGEX MATCH "^([0-9]+)(\\.([0-9]*))?" m "${text}")
  set(frac "${CMAKE_MATCH_3}000000")
  string(SUBSTRING "${frac}" 0 6 frac)
  math(EXPR value "${CMAKE_MATCH_1} * 1000000 + 1${frac} - 1000000")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
foreach(e ${EXPECT})
  string(REGEX MATCH "^([a-z]+)\\.([a-z_]+)=(.*)$" ok "${e}")
  set(scope ${CMAKE_MATCH_1})
  set(figure ${CMAKE_MATCH_2})
  millionths(${CMAKE_MATCH_3} want)
  if(scope STREQUAL "frame")
    string(JSON got_text GET "${json}" per_output_pixel ${figure})
    millionths(${got_text} got)
  else()
    string(JSON count GET "${json}" passes 0 ${figure})
    millionths(${count} count_m)
    math(EXPR got "${count_m} / ${pixels}")
  endif()
  math(EXPR diff "${got} - ${want}")
  if(diff GREATER 1 OR diff LESS -1)
    message(FATAL_ERROR "${scope}.${figure}: ${got} millionths per output pixel, expected ${want}")
  endif()
  message("${scope}.${figure}: ${got} millionths per output pixel, as expected")
endforeach()
