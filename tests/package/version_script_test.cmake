# The version script: a source tree without .git of its own (a tarball, even one unpacked
# inside another checkout) gets the plain version; a git checkout gets git describe too.
#   cmake -DSCRIPT=version.cmake -DINPUT=version.cpp.in -DSOURCE_DIR=<checkout> -DWORK=<dir> -P this
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tarball")

function(version_text source out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source} -DVERSION=9.8.7 -DINPUT=${INPUT}
            -DOUTPUT=${WORK}/version.cpp -P ${SCRIPT}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the version script failed for ${source}")
  endif()
  file(READ "${WORK}/version.cpp" text)
  string(REGEX MATCH "return \"([^\"]*)\"" found "${text}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

version_text("${WORK}/tarball" plain)
if(NOT plain STREQUAL "9.8.7")
  message(FATAL_ERROR "without .git: \"${plain}\", expected \"9.8.7\"")
endif()

if(EXISTS "${SOURCE_DIR}/.git")
  version_text("${SOURCE_DIR}" described)
  if(NOT described MATCHES "^9\\.8\\.7 \\(git [A-Za-z0-9._+-]+\\)$")
    message(FATAL_ERROR "in a checkout: \"${described}\", expected \"9.8.7 (git ...)\"")
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")
