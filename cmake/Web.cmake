# view_web_page(TARGET): TARGET becomes a page, TARGET.html with TARGET.js and
# TARGET.wasm beside it, on the page of src/app/web/shell.html.
#
# ASYNCIFY lets the program's blocking key wait stay as it is: each wait for
# a frame unwinds the stack back to the browser and winds it up again
# (docs/performance.md: why ASYNCIFY and not JSPI). Its own stack holds the
# program's frames while they are unwound, Luau's calls included.
set(VIEW_WEB_SHELL "${PROJECT_SOURCE_DIR}/src/app/web/shell.html")

function(view_web_page target)
  set_target_properties(${target} PROPERTIES SUFFIX .html)
  target_link_options(${target} PRIVATE
    -sASYNCIFY=1
    -sASYNCIFY_STACK_SIZE=65536
    # Luau's compiler and VM recurse; the desktop's stack is larger still.
    -sSTACK_SIZE=1048576
    -sALLOW_MEMORY_GROWTH=1
    # exit() reaches Module.onExit, which tells the page the program ended.
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    # Debian's Emscripten has no HTML minifier.
    -sMINIFY_HTML=0
    "--shell-file=${VIEW_WEB_SHELL}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VIEW_WEB_SHELL}")
endfunction()
