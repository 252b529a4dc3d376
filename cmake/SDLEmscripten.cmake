# SDL for the browser, from SDL_SOURCE_DIR (cmake/SDL.cmake), without SDL's
# own CMake: its configure step makes some 350 checks, each an emcc link,
# which take over twenty minutes on a two-core machine. SDL ships a fixed
# configuration for Emscripten instead (include/SDL_config_emscripten.h,
# which include/SDL_config.h picks by itself), and the sources compiled here
# are the ones SDL's CMake takes for Emscripten with that configuration: the
# common ones, the Emscripten drivers, and stand-ins where the configuration
# turns a subsystem off. Files for drivers the configuration leaves out
# compile to nothing. Defines SDL2::SDL2.
#
# The program starts video and events alone (SDL_Init), so the subsystems it
# never starts are left out: audio, joysticks and game controllers, haptics,
# sensors and power, each turned off as SDL's configuration allows
# (SDL_*_DISABLED), so that SDL_Init and the event loop do not reach them.
# SDL_LEAN_AND_MEAN drops what the renderer of the page (OpenGL ES 2 on
# WebGL) does without: the software renderer, YUV, RLE and the blitters, but
# for the pixel format conversions that loading the font atlas into a texture
# takes (SDL_HAVE_BLIT_N).

set(_sdl "${SDL_SOURCE_DIR}/src")
file(GLOB _sources
  "${_sdl}/*.c"
  "${_sdl}/atomic/*.c"
  "${_sdl}/cpuinfo/*.c"
  "${_sdl}/dynapi/*.c"
  "${_sdl}/events/*.c"
  "${_sdl}/file/*.c"
  "${_sdl}/filesystem/emscripten/*.c"
  "${_sdl}/libm/*.c"
  "${_sdl}/loadso/dlopen/*.c"
  "${_sdl}/locale/*.c" "${_sdl}/locale/emscripten/*.c"
  "${_sdl}/misc/*.c" "${_sdl}/misc/emscripten/*.c"
  "${_sdl}/render/*.c" "${_sdl}/render/opengles2/*.c" "${_sdl}/render/software/*.c"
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
target_compile_definitions(SDL2-static PRIVATE
  SDL_AUDIO_DISABLED=1 SDL_JOYSTICK_DISABLED=1 SDL_HAPTIC_DISABLED=1
  SDL_SENSOR_DISABLED=1 SDL_POWER_DISABLED=1
  SDL_LEAN_AND_MEAN=1 SDL_HAVE_BLIT_N=1)
add_library(SDL2::SDL2 ALIAS SDL2-static)
