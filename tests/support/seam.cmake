# The tests' fault seam: the symbols routed through the __wrap_ stand-ins of
# faults.cpp (GNU ld's and wasm-ld's --wrap), and those stand-ins with the
# helpers every test of the program's own code links (view_test_support).
# A test program gets the seam with view_link_seam(TARGET).

# Every wrapped symbol has a stand-in in support/faults.cpp. Luau's API has
# C++ linkage, so lua_close is named by its mangled name.
set(VIEW_WRAPPED
  SDL_Init SDL_CreateWindow SDL_CreateRenderer SDL_RenderSetLogicalSize SDL_LoadBMP_RW
  SDL_CreateTextureFromSurface SDL_QueryTexture SDL_FreeSurface SDL_DestroyTexture
  SDL_DestroyRenderer SDL_DestroyWindow SDL_Quit SDL_InitSubSystem SDL_QuitSubSystem SDL_SetWindowSize SDL_ShowSimpleMessageBox
  SDL_SetRenderDrawColor SDL_RenderClear SDL_RenderCopy SDL_RenderDrawRect SDL_RenderPresent
  SDL_PollEvent SDL_GetCurrentVideoDriver SDL_GetVersion SDL_GetDisplayDPI
  SDL_GetWindowSize SDL_GL_GetDrawableSize viewSystemAllocate viewSystemResize viewSystemRelease write
  _Z9lua_closeP9lua_State)
# The platform's heap under viewSystem*: C++ functions, wrapped by their
# mangled names, where std::size_t is "y" (unsigned long long) on 64-bit
# Windows and "m" (unsigned long) on the other targets. faults.cpp checks the
# spelling against the compiler's std::size_t.
if(WIN32)
  set(VIEW_SIZE_T_CODE y)
else()
  set(VIEW_SIZE_T_CODE m)
endif()
list(APPEND VIEW_WRAPPED
  _ZN4view12heapAllocateE${VIEW_SIZE_T_CODE}${VIEW_SIZE_T_CODE}
  _ZN4view10heapResizeEPv${VIEW_SIZE_T_CODE} _ZN4view11heapReleaseEPv
  # The platform's window scale, for the size rules on any system.
  _ZN4view11windowScaleEv)

# POSIX's descriptor calls, for the Linux platform file's handling of
# standard error (support/faults_posix.cpp).
set(_view_seam_sources "${CMAKE_CURRENT_LIST_DIR}/faults.cpp" "${CMAKE_CURRENT_LIST_DIR}/program.cpp")
if(NOT WIN32)
  list(APPEND VIEW_WRAPPED open dup2)
  list(APPEND _view_seam_sources "${CMAKE_CURRENT_LIST_DIR}/faults_posix.cpp")
endif()

# Object files, so that every __wrap_ stand-in is linked whatever refers to it.
add_library(view_test_support OBJECT ${_view_seam_sources})
target_compile_definitions(view_test_support PRIVATE VIEW_SIZE_T_CODE="${VIEW_SIZE_T_CODE}")
target_include_directories(view_test_support PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(view_test_support PUBLIC view_app view_assets GTest::gtest PRIVATE view_warnings)

# TARGET linked with the stand-ins, every wrapped symbol routed to them.
function(view_link_seam target)
  target_link_libraries(${target} PRIVATE view_test_support)
  foreach(symbol IN LISTS VIEW_WRAPPED)
    target_link_options(${target} PRIVATE "LINKER:--wrap=${symbol}")
  endforeach()
endfunction()
