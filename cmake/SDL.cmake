# SDL for the Windows and browser builds: the SDL tree shipped by the pinned
# `sdl2-sys` crate (deps/sdl) in cargo's cache, built as a static library
# with only the subsystems view uses, by SDL's own CMake for Windows and by
# cmake/SDLEmscripten.cmake for the browser. Set SDL_SOURCE_DIR to another
# SDL 2 source tree to build that one instead. Defines SDL2::SDL2, as Linux's
# find_package(SDL2) does.

set(SDL_SOURCE_DIR "" CACHE PATH "SDL 2 source tree (the directory holding include/SDL.h)")

if(NOT SDL_SOURCE_DIR)
  include(cmake/CrateSources.cmake)
  view_crate_sources(sdl2-sys "${PROJECT_SOURCE_DIR}/deps/sdl/Cargo.toml" _crate)
  set(SDL_SOURCE_DIR "${_crate}/SDL" CACHE PATH "" FORCE)
endif()

if(NOT EXISTS "${SDL_SOURCE_DIR}/include/SDL.h")
  message(FATAL_ERROR "SDL_SOURCE_DIR=${SDL_SOURCE_DIR} does not hold SDL's sources")
endif()
message(STATUS "SDL sources: ${SDL_SOURCE_DIR}")

if(EMSCRIPTEN)
  include(cmake/SDLEmscripten.cmake)
  return()
endif()

# view uses video (window, renderer, message box), events and game
# controllers (the joystick drivers and HIDAPI's, which SDL's virtual
# joystick, the tests' pad, comes with); the rest of SDL stays out of the
# program. Third-party code: built with SDL's own flags.
set(SDL_SHARED OFF CACHE BOOL "" FORCE)
set(SDL_STATIC ON CACHE BOOL "" FORCE)
set(SDL_TEST OFF CACHE BOOL "" FORCE)
set(SDL2_DISABLE_SDL2MAIN ON CACHE BOOL "" FORCE)
set(SDL2_DISABLE_INSTALL ON CACHE BOOL "" FORCE)
set(SDL2_DISABLE_UNINSTALL ON CACHE BOOL "" FORCE)
foreach(_off AUDIO HAPTIC POWER SENSOR LOCALE MISC VULKAN)
  set(SDL_${_off} OFF CACHE BOOL "" FORCE)
endforeach()
foreach(_on JOYSTICK HIDAPI VIRTUAL_JOYSTICK)
  set(SDL_${_on} ON CACHE BOOL "" FORCE)
endforeach()
add_subdirectory("${SDL_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/sdl" EXCLUDE_FROM_ALL SYSTEM)

# main() stays the program's own: SDL's WinMain wrapper is for GUI-subsystem
# programs, and view is a console program. (SDL's CMake names the static
# library SDL2::SDL2 as well.)
target_compile_definitions(SDL2-static INTERFACE SDL_MAIN_HANDLED)
