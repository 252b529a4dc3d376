# The end-to-end harness's libraries, for the three builds that link them:
# the test suite (tests/e2e), a package's tree without it (tests/package,
# for title_check) and the Linux side of the Wine suite (e2e/wine/host, a
# project of its own). Each build makes them once.
#   e2e_window_driver  the window drivers (window_driver.h), Xlib and XTest
#   e2e_harness        the program as a child process and its screens read
#                      back (with GTEST, the expectations and the leaving
#                      table too, which GoogleTest's macros are in)
# The project has the targets view_assets (the atlas the screens are read by)
# and view_warnings. The Wayland driver runs the virtual keyboard that
# tests/e2e builds in its binary directory; NO_KEYBOARD where none is built
# (Wine draws on X11 alone: the driver is there unused).
#   view_e2e_harness([GTEST] [NO_KEYBOARD])
set(VIEW_E2E_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(view_e2e_harness)
  cmake_parse_arguments(ARG "GTEST;NO_KEYBOARD" "" "" ${ARGN})
  set(keyboard "${PROJECT_BINARY_DIR}/tests/e2e/e2e_wayland_keyboard")
  if(ARG_NO_KEYBOARD)
    set(keyboard "")
  endif()
  set(dir "${VIEW_E2E_DIR}")

  add_library(e2e_window_driver STATIC
    "${dir}/window_driver.cpp" "${dir}/x11_driver.cpp" "${dir}/sway_driver.cpp")
  target_include_directories(e2e_window_driver PUBLIC "${dir}")
  target_compile_definitions(e2e_window_driver PRIVATE VIEW_E2E_KEYBOARD="${keyboard}")
  target_link_libraries(e2e_window_driver PUBLIC X11::X11 X11::Xtst PRIVATE view_warnings)

  add_library(e2e_harness STATIC "${dir}/process.cpp" "${dir}/screen.cpp" "${dir}/screen_read.cpp")
  target_include_directories(e2e_harness PUBLIC "${dir}" PRIVATE "${dir}/../support")
  if(VIEW_EMULATED_PATIENCE)
    target_compile_definitions(e2e_harness PUBLIC VIEW_E2E_PATIENCE=${VIEW_EMULATED_PATIENCE})
  endif()
  target_link_libraries(e2e_harness PUBLIC e2e_window_driver view_assets view_warnings)
  if(ARG_GTEST)
    target_sources(e2e_harness PRIVATE "${dir}/expect.cpp" "${dir}/leaving.cpp")
    target_link_libraries(e2e_harness PUBLIC GTest::gtest)
  endif()
endfunction()
