# Hardening of everything compiled here, Luau included.
#
# VIEW_HARDENING (on by default): the flags that cost nothing measurable
# (docs/performance.md): stack protector for functions with arrays or
# address-taken locals, stack clash probes, control-flow protection (CET) on
# x86, glibc's checked string and memory functions in optimised builds, and
# read-only relocations bound at start-up; on 64-bit ARM, branch protection
# (return addresses signed, indirect branches to landing pads only).
#
# VIEW_DEBIAN_BUILDFLAGS: the flags Debian builds its packages with, from
# dpkg-buildflags with every hardening feature on, plus control-flow
# protection and ARM branch protection, which the dpkg of Debian 12 does not
# give yet. The package preset uses these in place of the ones above, and so
# does the arm64 build, asking dpkg-buildflags for arm64's
# (VIEW_DEBIAN_ARCHITECTURE, from its toolchain file).
option(VIEW_HARDENING "Compile and link with hardening flags" ON)
option(VIEW_DEBIAN_BUILDFLAGS "Take compiler and linker flags from dpkg-buildflags (hardening=+all)" OFF)

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
# WebAssembly has none of these: its stack is out of the program's reach,
# and its code cannot be written or jumped into at an arbitrary address.
if(EMSCRIPTEN)
  set(VIEW_HARDENING OFF)
  set(VIEW_HAVE_CF_PROTECTION OFF)
else()
  check_cxx_compiler_flag(-fcf-protection VIEW_HAVE_CF_PROTECTION)
endif()
# 64-bit ARM's counterpart, -mbranch-protection=standard (pointer
# authentication of return addresses and BTI landing pads): the objects say
# so (BTI, PAC), and the linker marks the program when every input is
# marked, as Debian's arm64 glibc and GCC are.
set(_branch_protection "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  check_cxx_compiler_flag(-mbranch-protection=standard VIEW_HAVE_BRANCH_PROTECTION)
  if(VIEW_HAVE_BRANCH_PROTECTION)
    set(_branch_protection -mbranch-protection=standard)
  endif()
endif()
# With -fcf-protection every function of the program and of Luau starts with
# an indirect-branch landing pad, and the objects say so (IBT, SHSTK). The
# linker marks the program only when every input is marked, and the start
# files of Debian 12's glibc (Scrt1.o, crti.o, crtn.o: the entry point and the
# init/fini stubs) are not, glibc being built without CET there. -z ibt -z
# shstk mark it all the same: those stubs only call and return, which is what
# a shadow stack checks.
set(_cet_link "")
if(VIEW_HAVE_CF_PROTECTION)
  check_linker_flag(CXX "LINKER:-z,ibt,-z,shstk" VIEW_HAVE_CET_MARKING)
  if(VIEW_HAVE_CET_MARKING)
    set(_cet_link "LINKER:-z,ibt,-z,shstk")
  endif()
endif()

if(VIEW_DEBIAN_BUILDFLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  # A cross build asks for the flags of the architecture it builds for.
  set(_host_arch "")
  if(VIEW_DEBIAN_ARCHITECTURE)
    set(_host_arch "DEB_HOST_ARCH=${VIEW_DEBIAN_ARCHITECTURE}")
  endif()
  foreach(kind CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    # From the source directory, so that its -ffile-prefix-map maps the sources to ".".
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${_host_arch}
              "${DPKG_BUILDFLAGS}" --get ${kind}
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(_debian_${kind} "${_flags}")
  endforeach()
  set(_cet "")
  if(VIEW_HAVE_CF_PROTECTION AND NOT _debian_CFLAGS MATCHES "-fcf-protection")
    set(_cet "-fcf-protection")
  elseif(_branch_protection AND NOT _debian_CFLAGS MATCHES "-mbranch-protection")
    set(_cet "${_branch_protection}")
  endif()
  string(APPEND CMAKE_C_FLAGS " ${_debian_CFLAGS} ${_debian_CPPFLAGS} ${_cet}")
  string(APPEND CMAKE_CXX_FLAGS " ${_debian_CXXFLAGS} ${_debian_CPPFLAGS} ${_cet}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_debian_LDFLAGS}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_debian_LDFLAGS}")
  add_link_options(${_cet_link})
  message(STATUS "dpkg-buildflags: ${_debian_CXXFLAGS} ${_debian_CPPFLAGS} ${_cet}; ${_debian_LDFLAGS}")
elseif(VIEW_HARDENING AND NOT WIN32)
  # (The Windows build keeps what mingw-w64's linker gives every program:
  # a relocatable image, ASLR and no-execute data.)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection)
  if(VIEW_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection)
    add_link_options(${_cet_link})
  endif()
  add_compile_options(${_branch_protection})
  # _FORTIFY_SOURCE works only with optimisation, and sanitizers bring checks
  # of their own that it would hide. The compiler may define it already.
  if(NOT VIEW_SANITIZE)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# view_unfortified(): the current directory's own sources are compiled
# without _FORTIFY_SOURCE. For the test code: fortified glibc declares
# write() and the like "warn_unused_result", and a test that writes a
# report from a dying child has nothing to do with the result. The program's
# libraries the tests link keep it.
function(view_unfortified)
  get_property(_options DIRECTORY PROPERTY COMPILE_OPTIONS)
  list(FILTER _options EXCLUDE REGEX "_FORTIFY_SOURCE")
  # Debian's flags define it in CMAKE_CXX_FLAGS, ahead of these options.
  if(VIEW_DEBIAN_BUILDFLAGS)
    list(APPEND _options -U_FORTIFY_SOURCE)
  endif()
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS ${_options})
endfunction()
