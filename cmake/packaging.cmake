# SPDX-License-Identifier: MIT
# The installed tree: the export set of the library and its platform target as a CMake package
# (find_package(wse) gives wse::wse), and wse.pc for pkg-config. Both stay valid when installed
# with --prefix or DESTDIR: the package locates itself, and wse.pc is written at install time
# with the prefix of that install.
include(CMakePackageConfigHelpers)

set(WSE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wse)

install(EXPORT wse-targets NAMESPACE wse:: FILE wseTargets.cmake DESTINATION ${WSE_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wseConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/wseConfig.cmake
                              INSTALL_DESTINATION ${WSE_CMAKE_DIR})
# 0.x releases break the interface between minor versions.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wseConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wseConfig.cmake ${PROJECT_BINARY_DIR}/wseConfigVersion.cmake
        DESTINATION ${WSE_CMAKE_DIR} COMPONENT development)

# wse.h needs GLib in its public part, and the platform's headers; GObject and the platform's
# libraries are the library's own business. The host stand-in is linked in Libs, since the
# programs of a host install (the tool, the examples) call it themselves.
set(WSE_PC_CFLAGS "-I\${includedir}/wse")
set(WSE_PC_LIBS "-L\${libdir} -lwse")
set(WSE_PC_REQUIRES_PRIVATE gobject-2.0)
set(WSE_PC_LIBS_PRIVATE "")
if(WSE_PLATFORM STREQUAL "host")
  string(APPEND WSE_PC_CFLAGS " -I\${includedir}/wse-platform")
  string(APPEND WSE_PC_LIBS " -lwse-platform")
elseif(WSE_PLATFORM_MODULES)
  list(APPEND WSE_PC_REQUIRES_PRIVATE ${WSE_PLATFORM_MODULES})
else()
  foreach(dir IN LISTS WSE_PLATFORM_INCLUDE_DIRS)
    string(APPEND WSE_PC_CFLAGS " -I${dir}")
  endforeach()
  list(JOIN WSE_PLATFORM_LIBRARIES " " WSE_PC_LIBS_PRIVATE)
endif()
list(JOIN WSE_PC_REQUIRES_PRIVATE " " WSE_PC_REQUIRES_PRIVATE)

install(CODE "
  set(WSE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(WSE_PC_LIBDIR [[${WSE_PC_LIBDIR}]])
  set(WSE_PC_INCLUDEDIR [[${WSE_PC_INCLUDEDIR}]])
  set(WSE_PC_VERSION [[${PROJECT_VERSION}]])
  set(WSE_PC_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(WSE_PC_CFLAGS [[${WSE_PC_CFLAGS}]])
  set(WSE_PC_LIBS [[${WSE_PC_LIBS}]])
  set(WSE_PC_REQUIRES_PRIVATE [[${WSE_PC_REQUIRES_PRIVATE}]])
  set(WSE_PC_LIBS_PRIVATE [[${WSE_PC_LIBS_PRIVATE}]])
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/wse.pc.in]] [[${PROJECT_BINARY_DIR}/wse.pc]] @ONLY)
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/wse.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
