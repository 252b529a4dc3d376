# Luau's compiler and VM, compiled from the sources of the pinned `luau0-src`
# crate in cargo's cache (deps/luau). Set LUAU_SOURCE_DIR to the `luau`
# directory of another Luau source tree to build against that one instead.

set(LUAU_SOURCE_DIR "" CACHE PATH "Luau source tree (the directory holding VM/, Compiler/, Ast/, Common/)")

if(NOT LUAU_SOURCE_DIR)
  include(cmake/CrateSources.cmake)
  view_crate_sources(luau0-src "${PROJECT_SOURCE_DIR}/deps/luau/Cargo.toml" _crate)
  set(LUAU_SOURCE_DIR "${_crate}/luau" CACHE PATH "" FORCE)
endif()

if(NOT EXISTS "${LUAU_SOURCE_DIR}/VM/include/lua.h")
  message(FATAL_ERROR "LUAU_SOURCE_DIR=${LUAU_SOURCE_DIR} does not hold Luau's sources")
endif()
message(STATUS "Luau sources: ${LUAU_SOURCE_DIR}")

# One static library per Luau component. Third-party code: no project warnings,
# and Luau's internal assertions stay off in every build type.
function(view_luau_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS "${LUAU_SOURCE_DIR}/${dir}/src/*.cpp")
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} SYSTEM PUBLIC "${LUAU_SOURCE_DIR}/${dir}/include")
  target_compile_definitions(${name} PRIVATE NDEBUG)
  # One compiler run per batch of sources: Luau is compiled afresh in every
  # build tree, and a unity build of it takes about a fifth less time.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  set_property(GLOBAL APPEND PROPERTY VIEW_LUAU_TARGETS ${name})
endfunction()

view_luau_library(luau_common Common)
view_luau_library(luau_ast Ast)
target_link_libraries(luau_ast PUBLIC luau_common)
view_luau_library(luau_compiler Compiler)
target_link_libraries(luau_compiler PUBLIC luau_ast)
# Newer Luau keeps the bytecode builder apart from the compiler that needs it.
if(EXISTS "${LUAU_SOURCE_DIR}/Bytecode/src")
  view_luau_library(luau_bytecode Bytecode)
  target_link_libraries(luau_bytecode PUBLIC luau_common)
  target_link_libraries(luau_compiler PUBLIC luau_bytecode)
endif()
view_luau_library(luau_vm VM)
target_link_libraries(luau_vm PUBLIC luau_common)
if(EMSCRIPTEN)
  # C++ exceptions are off in the browser build, where a throw aborts the
  # page: the VM raises its errors with longjmp instead.
  target_compile_definitions(luau_vm PUBLIC LUA_USE_LONGJMP=1)
endif()
