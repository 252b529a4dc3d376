# view_crate_sources(CRATE MANIFEST OUT): the directory of a crate's sources
# in cargo's cache. `cargo fetch --locked` brings the crate pinned by
# MANIFEST (and its Cargo.lock) into the cache; nothing is built by cargo.
#
# The cargo is CARGO_EXECUTABLE (scripts/setup hands over the one it chose),
# else the first one new enough on the PATH, then in ~/.cargo/bin: the order
# scripts/setup looks in, so that a configure by hand takes the same one.
# The pinned crates are of Rust edition 2024 with version 4 lock files, which
# cargo 1.85 or newer reads (scripts/setup asks the same).
set(VIEW_CARGO_MINIMUM 1.85)

# view_cargo_new_enough(RESULT CARGO): RESULT false unless CARGO says it is
# cargo VIEW_CARGO_MINIMUM or newer (a find_program validator).
function(view_cargo_new_enough result cargo)
  execute_process(COMMAND "${cargo}" --version
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_QUIET)
  if(NOT _rc EQUAL 0 OR NOT _out MATCHES "^cargo ([0-9]+(\\.[0-9]+)*)"
     OR CMAKE_MATCH_1 VERSION_LESS VIEW_CARGO_MINIMUM)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(view_crate_sources crate manifest out)
  find_program(CARGO_EXECUTABLE cargo PATHS "$ENV{HOME}/.cargo/bin" NO_CMAKE_SYSTEM_PATH
    VALIDATOR view_cargo_new_enough)
  if(NOT CARGO_EXECUTABLE)
    message(FATAL_ERROR "no cargo ${VIEW_CARGO_MINIMUM} or newer on the PATH or in ~/.cargo/bin "
      "for the sources of ${crate} (scripts/setup installs one or says how; "
      "-DCARGO_EXECUTABLE=PATH names one)")
  endif()
  # A cargo named by hand is not validated by find_program.
  set(_new_enough TRUE)
  view_cargo_new_enough(_new_enough "${CARGO_EXECUTABLE}")
  if(NOT _new_enough)
    message(FATAL_ERROR "CARGO_EXECUTABLE=${CARGO_EXECUTABLE} is not cargo ${VIEW_CARGO_MINIMUM} or newer, "
      "which the sources of ${crate} need")
  endif()
  execute_process(
    COMMAND "${CARGO_EXECUTABLE}" fetch --locked --manifest-path "${manifest}"
    RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cargo fetch of ${crate} failed:\n${_err}")
  endif()
  execute_process(
    COMMAND "${CARGO_EXECUTABLE}" metadata --format-version 1 --locked --offline
            --manifest-path "${manifest}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _metadata ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cargo metadata for ${crate} failed:\n${_err}")
  endif()
  string(JSON _count LENGTH "${_metadata}" packages)
  math(EXPR _last "${_count} - 1")
  foreach(_i RANGE ${_last})
    string(JSON _name GET "${_metadata}" packages ${_i} name)
    if(_name STREQUAL crate)
      string(JSON _path GET "${_metadata}" packages ${_i} manifest_path)
      get_filename_component(_directory "${_path}" DIRECTORY)
      set(${out} "${_directory}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${crate} not found in the cargo metadata of ${manifest}")
endfunction()
