# Builds whose bytes do not depend on where they were made (the package
# preset, tests/package/reproducible.sh): the paths of this source tree, of
# the build tree and of Luau's sources in cargo's cache become fixed names in
# debug information, macros and so in the build ID computed over them. The
# build tree's mapping comes after the source tree's, so that it wins for a
# build tree inside the sources (GCC and Clang use the last option that
# matches).
option(VIEW_REPRODUCIBLE "Map the source, build and Luau directories to fixed names in the output" OFF)

if(VIEW_REPRODUCIBLE)
  set(_maps
    "-ffile-prefix-map=${LUAU_SOURCE_DIR}=luau"
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
  # Luau's libraries exist already; every target made from here on gets the
  # maps from the directory.
  get_property(_luau GLOBAL PROPERTY VIEW_LUAU_TARGETS)
  foreach(target IN LISTS _luau)
    target_compile_options(${target} PRIVATE ${_maps})
  endforeach()
  add_compile_options(${_maps})
endif()
