# view_web_page(TARGET [UNWIND_ANYWHERE | NO_UNWIND]): TARGET becomes a
# page, TARGET.html with TARGET.js and TARGET.wasm beside it, on the page of
# src/app/web/shell.html.
#
# ASYNCIFY lets the program's blocking key wait stay as it is: each wait for
# a frame unwinds the stack back to the browser and winds it up again
# (docs/performance.md: why ASYNCIFY and not JSPI). Its own stack holds the
# program's frames while they are unwound, Luau's calls included.
#
# Only the functions that can be on the stack when the key wait gives control
# back are rewritten for it, the ones cmake/web_key_wait_frames.txt names:
# the program's own, and Luau's calls from a protected call down to a host
# function (getkey), through pcall, metamethods, coroutines and the library
# functions that call back into scripts. The rest of Luau and SDL runs as
# compiled, at its full speed and size. A wait under a function missing from
# the list cannot unwind, and the page stops with a trap, so the page tests
# play every path that waits: the title, a game to its end, Escape on the
# title and on the board, the failing script's box and an error thrown past
# the runtime.
#   UNWIND_ANYWHERE  every function that could wait is rewritten (a page
#                    whose waits come from code not on the list, such as
#                    GoogleTest's);
#   NO_UNWIND        none is: a page that never waits (the benchmark of
#                    what the rewriting costs).
#
# VIEW_WEB_CLOSURE_COMPILER, the closure compiler from npm (scripts/web
# installs tools/closure's), minifies the JavaScript (emcc --closure 1);
# Debian's own closure compiler is too old for Emscripten.
set(VIEW_WEB_SHELL "${PROJECT_SOURCE_DIR}/src/app/web/shell.html")
set(VIEW_WEB_KEY_WAIT_FRAMES "${PROJECT_SOURCE_DIR}/cmake/web_key_wait_frames.txt")
set(VIEW_WEB_CLOSURE_COMPILER "" CACHE FILEPATH
  "google-closure-compiler from npm for emcc --closure 1 (empty: the JavaScript is not minified)")

# The font's code page as text (tools/make_code_page.py), which the page
# turns the grid's rows into for screen readers: Module.codePage, set by a
# script run before the program's.
set(VIEW_WEB_CODE_PAGE "${PROJECT_BINARY_DIR}/code_page.js")
add_custom_command(
  OUTPUT "${VIEW_WEB_CODE_PAGE}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/make_code_page.py"
          "${PROJECT_SOURCE_DIR}/assets/font.txt" "${VIEW_WEB_CODE_PAGE}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/make_code_page.py" "${PROJECT_SOURCE_DIR}/assets/font.txt"
  VERBATIM)
add_custom_target(view_web_code_page DEPENDS "${VIEW_WEB_CODE_PAGE}")

function(view_web_page target)
  cmake_parse_arguments(PARSE_ARGV 1 _page "UNWIND_ANYWHERE;NO_UNWIND" "" "")
  set_target_properties(${target} PROPERTIES SUFFIX .html)
  if(_page_UNWIND_ANYWHERE)
    target_link_options(${target} PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536)
  elseif(NOT _page_NO_UNWIND)
    # Luau's protected calls reach their body through Emscripten's setjmp,
    # a JavaScript function (invoke_*): it is on the stack too.
    target_link_options(${target} PRIVATE
      -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
      "-sASYNCIFY_IMPORTS=invoke_*"
      "-sASYNCIFY_ONLY=@${VIEW_WEB_KEY_WAIT_FRAMES}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VIEW_WEB_KEY_WAIT_FRAMES}")
  endif()
  target_link_options(${target} PRIVATE
    # Luau's compiler and VM recurse; the desktop's stack is larger still.
    -sSTACK_SIZE=1048576
    -sALLOW_MEMORY_GROWTH=1
    # exit() reaches Module.onExit, which tells the page the program ended.
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    # Debian's Emscripten has no HTML minifier.
    -sMINIFY_HTML=0
    "--shell-file=${VIEW_WEB_SHELL}")
  # A page without ASYNCIFY still holds the key wait's JavaScript, which
  # names Asyncify: closure rejects it, and it is only a benchmark's.
  if(VIEW_WEB_CLOSURE_COMPILER AND NOT _page_NO_UNWIND)
    target_link_options(${target} PRIVATE --closure 1)
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
      "${CMAKE_COMMAND} -E env EM_CLOSURE_COMPILER=${VIEW_WEB_CLOSURE_COMPILER}")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VIEW_WEB_SHELL}")
  add_dependencies(${target} view_web_code_page)
  target_link_options(${target} PRIVATE "--pre-js=${VIEW_WEB_CODE_PAGE}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VIEW_WEB_CODE_PAGE}")
endfunction()
