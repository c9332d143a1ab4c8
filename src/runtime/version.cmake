# Writes the version text into OUTPUT from INPUT: VERSION, plus what `git describe` says when
# SOURCE_DIR is a git checkout of its own (a source tarball has no .git and gets VERSION alone).
# The file is rewritten only when the text changes, so an unchanged build compiles nothing.
#
#   cmake -DSOURCE_DIR=... -DVERSION=0.1.0 -DINPUT=version.cpp.in -DOUTPUT=version.cpp -P version.cmake
set(text "${VERSION}")
if(EXISTS "${SOURCE_DIR}/.git")
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM)
    execute_process(
      COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" describe --tags --always --dirty
      OUTPUT_VARIABLE describe
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE result)
    # Only a plain describe string goes into a C++ string literal.
    if(result EQUAL 0 AND describe MATCHES "^[A-Za-z0-9._+-]+$")
      string(APPEND text " (git ${describe})")
    endif()
  endif()
endif()
set(RAZIZED_VERSION_TEXT "${text}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
