# The person-segmentation models, a dependency like a library: the npm
# package at a pinned version, each model file checked against its SHA-256
# before the build reads it (net/model/tflite_to_cpp.py) into C++ sources
# that embed the graph and the weights. KYR_SELFIE_PACKAGE names a local
# copy of the package's .tgz for a machine without the registry.
set(KYR_SELFIE_NAME "@mediapipe/selfie_segmentation")
set(KYR_SELFIE_VERSION "0.1.1675465747")
set(KYR_SELFIE_FILES
  "selfie_segmentation_landscape.tflite=4aafe6223bb8dac6fac8ca8ed56852870a33051ef3f6238822d282a109962894"
  "selfie_segmentation.tflite=8d13b7fae74af625c641226813616a2117bd6bca19eb3b75574621fc08557f27")
set(KYR_SELFIE_PACKAGE "" CACHE FILEPATH "a local ${KYR_SELFIE_NAME}-${KYR_SELFIE_VERSION} package (.tgz) instead of npm's")

set(KYR_SELFIE_DIR ${CMAKE_BINARY_DIR}/models/selfie_segmentation-${KYR_SELFIE_VERSION})

function(kyr_selfie_check out)
  set(problems "")
  foreach(entry IN LISTS KYR_SELFIE_FILES)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 file)
    list(GET pair 1 expected)
    set(path ${KYR_SELFIE_DIR}/package/${file})
    if(NOT EXISTS ${path})
      list(APPEND problems "${file} is missing from the package")
    else()
      file(SHA256 ${path} actual)
      if(NOT actual STREQUAL expected)
        list(APPEND problems "${file} has SHA-256 ${actual}, expected ${expected}")
      endif()
    endif()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

kyr_selfie_check(problems)
if(problems)
  file(REMOVE_RECURSE ${KYR_SELFIE_DIR})
  file(MAKE_DIRECTORY ${KYR_SELFIE_DIR})
  if(KYR_SELFIE_PACKAGE)
    set(tarball ${KYR_SELFIE_PACKAGE})
  else()
    find_program(KYR_NPM npm)
    if(NOT KYR_NPM)
      message(FATAL_ERROR "npm is needed to fetch ${KYR_SELFIE_NAME}@${KYR_SELFIE_VERSION} "
                          "(scripts/install-deps.sh installs it), or set KYR_SELFIE_PACKAGE to the package's .tgz")
    endif()
    message(STATUS "fetching ${KYR_SELFIE_NAME}@${KYR_SELFIE_VERSION} with npm")
    execute_process(COMMAND ${KYR_NPM} pack --silent --pack-destination ${KYR_SELFIE_DIR}
                            ${KYR_SELFIE_NAME}@${KYR_SELFIE_VERSION}
                    WORKING_DIRECTORY ${KYR_SELFIE_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE packed
                    ERROR_VARIABLE npmError)
    string(STRIP "${packed}" packed)
    set(tarball ${KYR_SELFIE_DIR}/${packed})
    if(NOT status EQUAL 0 OR packed STREQUAL "" OR NOT EXISTS ${tarball})
      message(FATAL_ERROR "npm could not fetch ${KYR_SELFIE_NAME}@${KYR_SELFIE_VERSION}: ${npmError}")
    endif()
  endif()
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${KYR_SELFIE_DIR})
  kyr_selfie_check(problems)
  if(problems)
    string(REPLACE ";" "\n  " problems "${problems}")
    message(FATAL_ERROR "${KYR_SELFIE_NAME}@${KYR_SELFIE_VERSION}:\n  ${problems}")
  endif()
endif()

# The converter reads the flatbuffers with Debian's python3-flatbuffers.
find_program(KYR_PYTHON NAMES python3 HINTS /usr/bin NO_DEFAULT_PATH)
if(NOT KYR_PYTHON)
  find_program(KYR_PYTHON NAMES python3 REQUIRED)
endif()
execute_process(COMMAND ${KYR_PYTHON} -c "import flatbuffers" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${KYR_PYTHON} has no flatbuffers module: install python3-flatbuffers (scripts/install-deps.sh)")
endif()

# kyr_selfie_sources(out): the generated sources of both models.
function(kyr_selfie_sources out)
  set(sources "")
  foreach(pair "selfie_segmentation_landscape.tflite;kSelfieLandscape" "selfie_segmentation.tflite;kSelfieSquare")
    list(GET pair 0 file)
    list(GET pair 1 symbol)
    set(source ${CMAKE_BINARY_DIR}/models/${symbol}.cpp)
    add_custom_command(OUTPUT ${source}
      COMMAND ${KYR_PYTHON} ${PROJECT_SOURCE_DIR}/net/model/tflite_to_cpp.py ${KYR_SELFIE_DIR}/package/${file}
              ${symbol} ${source}
      DEPENDS ${PROJECT_SOURCE_DIR}/net/model/tflite_to_cpp.py ${KYR_SELFIE_DIR}/package/${file}
      COMMENT "Embedding ${file}" VERBATIM)
    list(APPEND sources ${source})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
