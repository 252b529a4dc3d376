# view_crate_sources(CRATE MANIFEST OUT): the directory of a crate's sources
# in cargo's cache. `cargo fetch --locked` brings the crate pinned by
# MANIFEST (and its Cargo.lock) into the cache; nothing is built by cargo.
function(view_crate_sources crate manifest out)
  find_program(CARGO_EXECUTABLE cargo HINTS "$ENV{HOME}/.cargo/bin" REQUIRED)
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
