# SPDX-License-Identifier: MIT
# libdir and includedir of the .pc files that an install writes, relative to their prefix
# where GNUInstallDirs gives relative directories.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(WSE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(WSE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(WSE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(WSE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
