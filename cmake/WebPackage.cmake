# The page to download: `cpack -G ZIP` in the build tree gives view-web.zip,
# one folder with view.html, view.js and view.wasm, the README, the licence
# and the notices of the libraries compiled into the program (Luau, SDL).
# Any static web server can serve the folder.
install(FILES "${PROJECT_BINARY_DIR}/view.html" "${PROJECT_BINARY_DIR}/view.js"
              "${PROJECT_BINARY_DIR}/view.wasm" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/licenses/luau.txt" "${PROJECT_SOURCE_DIR}/licenses/sdl.txt"
        DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME view)
set(CPACK_PACKAGE_FILE_NAME view-web)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
