# Building for the browser with Debian's Emscripten (Debian 13's, 3.1.69 or
# newer: scripts/web builds in such a root). This is Emscripten's own
# toolchain file, as emcmake would give it; EMSCRIPTEN_ROOT in the
# environment names another Emscripten.
if(DEFINED ENV{EMSCRIPTEN_ROOT})
  set(_emscripten "$ENV{EMSCRIPTEN_ROOT}")
else()
  set(_emscripten /usr/share/emscripten)
endif()
if(NOT EXISTS "${_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "no Emscripten in ${_emscripten} (apt-get install emscripten, or set EMSCRIPTEN_ROOT)")
endif()
include("${_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
