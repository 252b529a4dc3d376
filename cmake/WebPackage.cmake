# The page to download: `cpack -G ZIP` in the build tree gives view-web.zip,
# the page as index.html at the zip's root (where static hosts and game sites
# look for it) with both builds it picks from (view.js and view.wasm,
# view-jspi.js and view-jspi.wasm: cmake/Web.cmake), the README, the licence and the
# notices of the libraries compiled into the program (Luau, SDL). Any static
# web server can serve what it unpacks to.
install(FILES "${PROJECT_BINARY_DIR}/view.html" DESTINATION . RENAME index.html)
install(FILES "${PROJECT_BINARY_DIR}/view.js" "${PROJECT_BINARY_DIR}/view.wasm"
              "${PROJECT_BINARY_DIR}/view-jspi.js" "${PROJECT_BINARY_DIR}/view-jspi.wasm"
              "${PROJECT_BINARY_DIR}/sw.js" "${PROJECT_BINARY_DIR}/view.webmanifest"
              "${PROJECT_BINARY_DIR}/icon-192.png" "${PROJECT_BINARY_DIR}/icon-512.png" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/licenses/luau.txt" "${PROJECT_SOURCE_DIR}/licenses/sdl.txt"
        DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME view)
set(CPACK_PACKAGE_FILE_NAME view-web)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The same bytes from every build of one commit, SHA256SUMS beside the zip.
view_cpack_reproducible()
include(CPack)
