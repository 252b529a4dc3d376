# GoogleTest compiled from the sources Debian ships, for a cross build that
# has no GoogleTest to find (Windows, the browser). Gives GTest::gtest.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree (googletest package)")
if(NOT EXISTS "${GOOGLETEST_SOURCE_DIR}/googletest/include/gtest/gtest.h")
  message(FATAL_ERROR "no GoogleTest sources in ${GOOGLETEST_SOURCE_DIR} (the googletest package has them)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
