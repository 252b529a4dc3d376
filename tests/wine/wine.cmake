# Tests of a Windows build, run under Wine: GoogleTest compiled from the
# sources Debian ships (no GoogleTest for mingw to find), and the runner that
# CTest puts in front of every test program (CMAKE_CROSSCOMPILING_EMULATOR).
#
# The fault seam (GNU ld --wrap) works with mingw-w64's ld as with Linux's:
# SDL is a static library here, and `write` is linked from the C runtime's
# import library. (A call through a DLL import, __imp_*, could not be
# wrapped; the platform file writes through `write` for that reason.)

include("${CMAKE_CURRENT_LIST_DIR}/../support/googletest.cmake")

find_program(VIEW_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VIEW_WINE wine64 wine)
find_program(VIEW_WINESERVER wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VIEW_WINESERVER wineserver)
if(NOT VIEW_WINE OR NOT VIEW_WINESERVER)
  message(FATAL_ERROR "the Windows tests run under Wine: no wine64 and wineserver (scripts/setup windows installs them)")
endif()
set(VIEW_WINE_PREFIX "${PROJECT_BINARY_DIR}/wine-prefix")
configure_file("${CMAKE_CURRENT_LIST_DIR}/run.sh.in" "${PROJECT_BINARY_DIR}/wine/run" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(VIEW_WINE_RUN "${PROJECT_BINARY_DIR}/wine/run")
set(CMAKE_CROSSCOMPILING_EMULATOR "${VIEW_WINE_RUN}")
# The test programs list their tests when CTest starts, one after another
# under the suite's Wine server, not as each is linked: a build whose
# compiles all come from ccache links them all at once, and as many Wine
# processes starting together, before any Wine server is up, fail.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
