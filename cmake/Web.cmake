# view_web_page(TARGET [UNWIND_ANYWHERE | NO_UNWIND]): TARGET becomes a
# page, TARGET.html with TARGET.js and TARGET.wasm beside it, on the page of
# src/app/web/shell.html; and, but for NO_UNWIND, TARGET-jspi.js with
# TARGET-jspi.wasm, the same program for engines that can suspend
# WebAssembly themselves. The page loads one of the two: the second where the
# engine has WebAssembly.Suspending, the first everywhere else.
#
# Call it once the target has its sources, libraries and link options: the
# second build is made from what the target has then.
#
# The key wait gives control back to the browser once a frame and carries on
# where it was when the next frame comes (src/core/platform/emscripten.cpp).
#
# The JSPI build (-sJSPI, JavaScript Promise Integration): the engine
# suspends the WebAssembly's stack as it is, at the key wait's import, and
# resumes it later; nothing is rewritten. A suspension must not cross a
# JavaScript frame, and Emscripten's setjmp is one (invoke_*, around every
# Luau protected call): so this build raises Luau's errors with native wasm
# longjmp and exceptions (-sSUPPORT_LONGJMP=wasm, -fwasm-exceptions), with a
# Luau VM compiled for them (luau_vm_wasm_sjlj below, which the program's
# script library links in this build, src/script/CMakeLists.txt).
#
# The ASYNCIFY build, for engines without JSPI (WebKit's, older ones): each
# wait for a frame unwinds the stack back to the browser and winds it up
# again. Its own stack holds the program's frames while they are unwound,
# Luau's calls included. ASYNCIFY cannot rewrite native wasm exceptions, so
# this build keeps Emscripten's JavaScript setjmp.
#
# Only the functions that can be on the stack when the key wait gives control
# back are rewritten for it, the ones cmake/web_key_wait_frames.txt names:
# the program's own, and Luau's calls from a protected call down to a host
# function (getkey), through pcall, metamethods, coroutines and the library
# functions that call back into scripts. The rest of Luau and SDL runs as
# compiled, at its full speed and size. A wait under a function missing from
# the list cannot unwind, and the page stops with a trap, so the page tests
# play every path that waits on both builds: the title, a game to its end,
# Escape on the title and on the board, the failing script's box and an
# error thrown past the runtime.
#   UNWIND_ANYWHERE  every function that could wait is rewritten (a page
#                    whose waits come from code not on the list, such as
#                    GoogleTest's);
#   NO_UNWIND        none is, and there is no JSPI build: a page that never
#                    waits (the benchmark of what the rewriting costs).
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

# The page's own scripts and style sheet, minified where there is a closure
# compiler, which minifies the scripts (tools/minify_page.py): every page is
# made from that shell.
add_custom_target(view_web_shell)
if(VIEW_WEB_CLOSURE_COMPILER)
  set(_shell "${PROJECT_BINARY_DIR}/shell.html")
  add_custom_command(
    OUTPUT "${_shell}"
    COMMAND Python3::Interpreter -B "${PROJECT_SOURCE_DIR}/tools/minify_page.py"
            "${VIEW_WEB_CLOSURE_COMPILER}" "${VIEW_WEB_SHELL}" "${_shell}"
    DEPENDS "${VIEW_WEB_SHELL}" "${PROJECT_SOURCE_DIR}/tools/minify_page.py"
    VERBATIM)
  add_custom_target(view_web_shell_minified DEPENDS "${_shell}")
  add_dependencies(view_web_shell view_web_shell_minified)
  set(VIEW_WEB_SHELL "${_shell}")
endif()

# Luau's VM for the JSPI build: the same sources and definitions as
# luau_vm, its longjmp native wasm. A target whose VIEW_WEB_WASM_SJLJ is on
# links it in place of luau_vm.
get_target_property(_vm_sources luau_vm SOURCES)
add_library(luau_vm_wasm_sjlj STATIC ${_vm_sources})
foreach(_property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS POSITION_INDEPENDENT_CODE)
  get_target_property(_value luau_vm ${_property})
  if(_value)
    set_property(TARGET luau_vm_wasm_sjlj PROPERTY ${_property} "${_value}")
  endif()
endforeach()
get_target_property(_vm_includes luau_vm INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(luau_vm_wasm_sjlj SYSTEM PUBLIC ${_vm_includes})
target_link_libraries(luau_vm_wasm_sjlj PUBLIC luau_common)
set(VIEW_WEB_WASM_SJLJ -fwasm-exceptions -sSUPPORT_LONGJMP=wasm)
target_compile_options(luau_vm_wasm_sjlj PRIVATE ${VIEW_WEB_WASM_SJLJ})

# What both builds of a page link with. A page without ASYNCIFY or JSPI
# (NO_UNWIND) still holds the key wait's JavaScript, which names Asyncify:
# closure rejects it, and it is only a benchmark's, so it is not minified.
function(_view_web_link target no_unwind)
  target_link_options(${target} PRIVATE
    # Luau's compiler and VM recurse; the desktop's stack is larger still.
    -sSTACK_SIZE=1048576
    -sALLOW_MEMORY_GROWTH=1
    # exit() reaches Module.onExit, which tells the page the program ended.
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web)
  if(VIEW_WEB_CLOSURE_COMPILER AND NOT no_unwind)
    target_link_options(${target} PRIVATE --closure 1)
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
      "${CMAKE_COMMAND} -E env EM_CLOSURE_COMPILER=${VIEW_WEB_CLOSURE_COMPILER}")
  endif()
endfunction()

function(view_web_page target)
  cmake_parse_arguments(PARSE_ARGV 1 _page "UNWIND_ANYWHERE;NO_UNWIND" "" "")
  # The code page, in both builds of the page (the JSPI one copies these).
  add_dependencies(${target} view_web_code_page view_web_shell)
  target_link_options(${target} PRIVATE "--pre-js=${VIEW_WEB_CODE_PAGE}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VIEW_WEB_CODE_PAGE}")
  if(NOT _page_NO_UNWIND)
    # The target's own sources neither throw nor call setjmp: compiled once
    # (TARGET-objects), for both builds.
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_libraries ${target} LINK_LIBRARIES)
    add_library(${target}-objects OBJECT ${_sources})
    foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      get_target_property(_value ${target} ${_property})
      if(_value)
        set_property(TARGET ${target}-objects PROPERTY ${_property} "${_value}")
      endif()
    endforeach()
    target_link_libraries(${target}-objects PRIVATE ${_libraries})
    set_property(TARGET ${target} PROPERTY SOURCES "$<TARGET_OBJECTS:${target}-objects>")
    # The JSPI build, TARGET-jspi.js: the target's objects, libraries and
    # options as they are now. The page (TARGET.html) is the other build's.
    set(jspi ${target}-jspi)
    add_executable(${jspi} "$<TARGET_OBJECTS:${target}-objects>")
    foreach(_property LINK_LIBRARIES LINK_OPTIONS LINK_DEPENDS RUNTIME_OUTPUT_DIRECTORY)
      get_target_property(_value ${target} ${_property})
      if(_value)
        set_property(TARGET ${jspi} PROPERTY ${_property} "${_value}")
      endif()
    endforeach()
    add_dependencies(${jspi} view_web_code_page)
    set_target_properties(${jspi} PROPERTIES SUFFIX .js VIEW_WEB_WASM_SJLJ ON)
    # Emscripten calls JSPI experimental; the engines that have it ship it.
    target_link_options(${jspi} PRIVATE -sJSPI -Wno-experimental ${VIEW_WEB_WASM_SJLJ})
    _view_web_link(${jspi} OFF)
  endif()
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
  _view_web_link(${target} "${_page_NO_UNWIND}")
  target_link_options(${target} PRIVATE
    # Debian's Emscripten has no HTML minifier.
    -sMINIFY_HTML=0
    "--shell-file=${VIEW_WEB_SHELL}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VIEW_WEB_SHELL}")
  # Once both builds are linked, the page is finished: given their hashes,
  # which it asks for their files by, and its comments left out
  # (tools/finish_page.py). TARGET.html is final once TARGET.finished,
  # beside the caller's build files, is made.
  set(_scripts "$<TARGET_FILE_DIR:${target}>/${target}.js")
  set(_builds ${target})
  if(NOT _page_NO_UNWIND)
    list(APPEND _scripts "$<TARGET_FILE:${jspi}>")
    list(APPEND _builds ${jspi})
  endif()
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}.finished"
    COMMAND Python3::Interpreter -B "${PROJECT_SOURCE_DIR}/tools/finish_page.py"
            "$<TARGET_FILE:${target}>" ${_scripts}
    COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_CURRENT_BINARY_DIR}/${target}.finished"
    DEPENDS ${_builds} "${PROJECT_SOURCE_DIR}/tools/finish_page.py"
    VERBATIM)
  add_custom_target(${target}-finished ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${target}.finished")
endfunction()
