# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS, set
# by view_cpack_reproducible in cmake/Reproducible.cmake), before it copies
# them from its staging folder to CPACK_PACKAGE_DIRECTORY: each zip
# rewritten to the same bytes wherever and whenever it is made
# (packaging/normalise_zip.py, its dates SOURCE_DATE_EPOCH, which
# packaging/cpack_project.cmake.in sets), then SHA256SUMS in
# CPACK_PACKAGE_DIRECTORY, in `sha256sum -c`'s format, naming what this run
# made by their names there.
set(_sums "")
foreach(_file IN LISTS CPACK_PACKAGE_FILES)
  if(_file MATCHES "\\.zip$")
    execute_process(COMMAND "${CPACK_VIEW_PYTHON}" "${CPACK_VIEW_NORMALISE_ZIP}" "${_file}"
                            "$ENV{SOURCE_DATE_EPOCH}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(SHA256 "${_file}" _sum)
  get_filename_component(_name "${_file}" NAME)
  string(APPEND _sums "${_sum}  ${_name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${_sums}")
