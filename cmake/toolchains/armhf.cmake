# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARM (hard-float ABI) with Debian's cross compiler and the multiarch
# :armhf packages of the build machine. Tests run through qemu-arm, where it is installed; its
# prefix is the root, where the multiarch loader and libraries are, so that the program and
# every library it loads use one and the same C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(WSE_TRIPLET arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${WSE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${WSE_TRIPLET}-g++)
# pkg-config's wrapper for the triplet searches the multiarch .pc files only.
set(PKG_CONFIG_EXECUTABLE ${WSE_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config of the target")

# Multiarch libraries and headers live under the root, beside the build machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE ${WSE_TRIPLET})

# Without qemu-arm the build has no emulator, and wse builds without its tests.
find_program(WSE_QEMU_ARM qemu-arm)
if(WSE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WSE_QEMU_ARM} -L /)
endif()
