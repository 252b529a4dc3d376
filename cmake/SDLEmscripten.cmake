# SDL for the browser, from SDL_SOURCE_DIR (cmake/SDL.cmake), without SDL's
# own CMake: its configure step makes some 350 checks, each an emcc link,
# which take over twenty minutes on a two-core machine. SDL ships a fixed
# configuration for Emscripten instead (include/SDL_config_emscripten.h,
# which include/SDL_config.h picks by itself), and the sources compiled here
# are the ones SDL's CMake takes for Emscripten with that configuration: the
# common ones, the Emscripten drivers, and stand-ins where the configuration
# turns a subsystem off. Files for drivers the configuration leaves out
# compile to nothing. Defines SDL2::SDL2.

set(_sdl "${SDL_SOURCE_DIR}/src")
file(GLOB _sources
  "${_sdl}/*.c"
  "${_sdl}/atomic/*.c"
  "${_sdl}/audio/*.c" "${_sdl}/audio/disk/*.c" "${_sdl}/audio/dummy/*.c"
  "${_sdl}/audio/emscripten/*.c"
  "${_sdl}/cpuinfo/*.c"
  "${_sdl}/dynapi/*.c"
  "${_sdl}/events/*.c"
  "${_sdl}/file/*.c"
  "${_sdl}/filesystem/emscripten/*.c"
  "${_sdl}/haptic/*.c" "${_sdl}/haptic/dummy/*.c"
  "${_sdl}/hidapi/*.c"
  "${_sdl}/joystick/*.c" "${_sdl}/joystick/emscripten/*.c"
  "${_sdl}/libm/*.c"
  "${_sdl}/loadso/dlopen/*.c"
  "${_sdl}/locale/*.c" "${_sdl}/locale/emscripten/*.c"
  "${_sdl}/misc/*.c" "${_sdl}/misc/emscripten/*.c"
  "${_sdl}/power/*.c" "${_sdl}/power/emscripten/*.c"
  "${_sdl}/render/*.c" "${_sdl}/render/opengles2/*.c" "${_sdl}/render/software/*.c"
  "${_sdl}/sensor/*.c" "${_sdl}/sensor/dummy/*.c"
  "${_sdl}/stdlib/*.c"
  "${_sdl}/thread/*.c" "${_sdl}/thread/generic/*.c"
  "${_sdl}/timer/*.c" "${_sdl}/timer/unix/*.c"
  "${_sdl}/video/*.c" "${_sdl}/video/emscripten/*.c" "${_sdl}/video/yuv2rgb/*.c")

add_library(SDL2-static STATIC ${_sources})
target_include_directories(SDL2-static SYSTEM PUBLIC "${SDL_SOURCE_DIR}/include")
target_include_directories(SDL2-static PRIVATE "${SDL_SOURCE_DIR}/src")
# Third-party code: SDL's own warnings stay its own; main stays the program's.
target_compile_options(SDL2-static PRIVATE -w -fno-strict-aliasing)
target_compile_definitions(SDL2-static PUBLIC SDL_MAIN_HANDLED)
add_library(SDL2::SDL2 ALIAS SDL2-static)
