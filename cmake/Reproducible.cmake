# Builds whose bytes do not depend on where they were made (the package
# presets, the Windows and browser builds, whose zips are their downloads;
# tests/package/reproducible.sh checks them): the paths of this source tree,
# of the build tree and of Luau's and SDL's sources in cargo's cache become
# fixed names in debug information, macros (SDL's assertions name their
# files) and so in the build ID computed over them; a Windows program's
# header gets no link time. The build tree's mapping comes after the source
# tree's, so that it wins for a build tree inside the sources (GCC and Clang
# use the last option that matches).
if(WIN32 OR EMSCRIPTEN)
  set(_reproducible ON)
else()
  set(_reproducible OFF)
endif()
option(VIEW_REPRODUCIBLE "Map the source, build, Luau and SDL directories to fixed names in the output"
  ${_reproducible})

if(VIEW_REPRODUCIBLE)
  set(_maps
    "-ffile-prefix-map=${LUAU_SOURCE_DIR}=luau"
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
  # SDL built here (cmake/SDL.cmake) maps its own sources too.
  if(SDL_SOURCE_DIR)
    list(PREPEND _maps "-ffile-prefix-map=${SDL_SOURCE_DIR}=sdl")
  endif()
  # Luau's libraries and SDL exist already; every target made from here on
  # gets the maps from the directory.
  get_property(_luau GLOBAL PROPERTY VIEW_LUAU_TARGETS)
  foreach(target IN LISTS _luau)
    target_compile_options(${target} PRIVATE ${_maps})
  endforeach()
  if(TARGET SDL2-static)
    target_compile_options(SDL2-static PRIVATE ${_maps})
  endif()
  add_compile_options(${_maps})
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

# What cpack makes here (the Debian package, the Windows zip, the page's
# zip) the same from every build of one commit: view_cpack_reproducible(),
# before include(CPack). The time stamps are the last commit's
# (SOURCE_DATE_EPOCH, unless the caller gives one), asked for again when
# cpack runs (packaging/cpack_project.cmake.in); each zip is rewritten in
# the order of its names, with fixed modes and no owner, and SHA256SUMS is
# written beside the packages (cmake/PackageFinish.cmake).
set(VIEW_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
find_package(Git QUIET)
if(NOT VIEW_SOURCE_DATE_EPOCH AND EXISTS "${PROJECT_SOURCE_DIR}/.git" AND GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE VIEW_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

macro(view_cpack_reproducible)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/cpack_project.cmake.in"
                 "${PROJECT_BINARY_DIR}/cpack_project.cmake" @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/cpack_project.cmake")
  set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/PackageFinish.cmake")
  set(CPACK_VIEW_PYTHON "${Python3_EXECUTABLE}")
  set(CPACK_VIEW_NORMALISE_ZIP "${PROJECT_SOURCE_DIR}/packaging/normalise_zip.py")
endmacro()
