# Cross-compiling for 64-bit ARM Linux (Raspberry Pi OS and other arm64
# Debian) with Debian's cross compiler, against the arm64 libraries of
# Debian's multiarch (libsdl2-dev:arm64 and the like, in
# /usr/lib/aarch64-linux-gnu). The programs built run on this machine under
# qemu-aarch64, with the arm64 libraries of the same directories.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(_triple aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)
# The Debian name of the architecture: the package's, and the one
# dpkg-buildflags and dpkg-shlibdeps are asked about.
set(VIEW_DEBIAN_ARCHITECTURE arm64)

# Multiarch: the arm64 libraries sit beside the machine's own under /usr, in
# lib/aarch64-linux-gnu, which CMake searches first for this compiler
# (CMAKE_LIBRARY_ARCHITECTURE), and never in the machine's lib/x86_64-linux-gnu.
# So no root path to re-root searches into; programs are the machine's own.

# pkg-config answers for the arm64 libraries only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${_triple}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# CTest runs every test program under qemu, which takes the arm64 loader
# and C library from the multiarch directories (/lib/ld-linux-aarch64.so.1,
# libc6:arm64), as a Raspberry Pi does. Not from the cross compiler's tree
# (-L /usr/aarch64-linux-gnu): with that copy, a fork() in a dynamically
# linked program never returned in the child under Debian 12's qemu 7.2 (it
# does with the multiarch one), and the test programs and SDL (D-Bus) fork.
find_program(VIEW_QEMU_AARCH64 qemu-aarch64)
if(VIEW_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VIEW_QEMU_AARCH64}")
endif()
