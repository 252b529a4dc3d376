# The Windows download: `cpack -G ZIP` in the build tree gives a zip with
# one folder holding view.exe, the README, the licence and the notices of
# the libraries linked into the program (Luau, SDL).
install(TARGETS view RUNTIME DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/licenses/luau.txt" "${PROJECT_SOURCE_DIR}/licenses/sdl.txt"
        DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME view)
set(CPACK_PACKAGE_FILE_NAME view-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The debug information stays in the build tree's view.exe.
set(CPACK_STRIP_FILES ON)
# The same bytes from every build of one commit, SHA256SUMS beside the zip.
view_cpack_reproducible()
include(CPack)
