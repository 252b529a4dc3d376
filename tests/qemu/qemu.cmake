# Tests of a cross-built Linux program (the arm64 build), run on this machine
# under qemu user-mode emulation. CTest puts the toolchain file's
# CMAKE_CROSSCOMPILING_EMULATOR (qemu-aarch64) in front of every
# test program it starts; a program a test starts itself (the end-to-end
# suite's `view`) is started through a runner script made here, since
# qemu-user leaves a program's own execve to the machine's kernel, which
# cannot run an arm64 file.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "a cross build's tests run under an emulator: none found (scripts/setup arm64 installs qemu-user)")
endif()

# The end-to-end harness waits this many times longer for the program under
# qemu (VIEW_E2E_PATIENCE): llvmpipe's first frames there take seconds, more
# on a loaded machine.
set(VIEW_EMULATED_PATIENCE 4)

# view_emulated_runner(VAR NAME PROGRAM): VAR is the path of a script,
# PROJECT_BINARY_DIR/emulated/NAME, that runs PROGRAM (a path, generator
# expressions allowed) under the emulator with the script's arguments. It
# execs, so that the process a test starts is the program.
function(view_emulated_runner var name program)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" _emulator)
  set(_runner "${PROJECT_BINARY_DIR}/emulated/${name}")
  file(GENERATE OUTPUT "${_runner}"
    CONTENT "#!/bin/sh\n# Runs ${name} of this cross build under the emulator.\nexec '${_emulator}' '${program}' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(${var} "${_runner}" PARENT_SCOPE)
endfunction()

# view_emulated_leave_out(TEST REASON): TEST, which cannot work under the
# emulator, is reported as disabled instead of run. (The test lists of
# GoogleTest programs are read when CTest starts, from files written at build
# time; this runs after them.)
function(view_emulated_leave_out test reason)
  set(_file "${CMAKE_CURRENT_BINARY_DIR}/emulated_leave_out.cmake")
  get_property(_listed DIRECTORY PROPERTY VIEW_EMULATED_LEAVE_OUT)
  if(NOT _listed)
    file(WRITE "${_file}" "# Left out under the emulator (tests/CMakeLists.txt says why).\n")
    set_property(DIRECTORY PROPERTY VIEW_EMULATED_LEAVE_OUT TRUE)
    # (A deferred call reads its variables when it runs: the path goes in now.)
    cmake_language(EVAL CODE "
      cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL
        set_property DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] APPEND PROPERTY TEST_INCLUDE_FILES [[${_file}]])")
  endif()
  file(APPEND "${_file}" "# ${reason}\nset_tests_properties(\"${test}\" PROPERTIES DISABLED TRUE)\n")
endfunction()

# The machine's own programs that tests run (Python) are not emulated.
if(TARGET Python3::Interpreter)
  set_target_properties(Python3::Interpreter PROPERTIES CROSSCOMPILING_EMULATOR "")
endif()
