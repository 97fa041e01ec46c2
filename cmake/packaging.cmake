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

# wse.h needs GLib and the platform's headers, and a daemon frees the subscriptions it gets with
# the platform's own functions: the platform is a public requirement, in Requires (its modules:
# the stand-in's, or the device's) or in Libs, the same in both modes. GObject is the library's
# own business. Paths of an SDK without .pc files that lie in the sysroot are written as the
# device sees them, for pkg-config to put the consumer's sysroot in front.
set(WSE_PC_CFLAGS "-I\${includedir}/wse")
set(WSE_PC_LIBS "-L\${libdir} -lwse")
# wse.h includes glib-object.h for the GTypes of its enumerations.
set(WSE_PC_REQUIRES glib-2.0 gobject-2.0)
set(WSE_PC_REQUIRES_PRIVATE "")
if(WSE_PLATFORM STREQUAL "host")
  list(APPEND WSE_PC_REQUIRES ${WSE_PLATFORM_EVENT_MODULE} ${WSE_PLATFORM_CGI_MODULE})
elseif(WSE_PLATFORM_MODULES)
  list(APPEND WSE_PC_REQUIRES ${WSE_PLATFORM_MODULES})
else()
  include(${CMAKE_CURRENT_LIST_DIR}/sysroot_paths.cmake)
  foreach(dir IN LISTS WSE_PLATFORM_INCLUDE_DIRS)
    wse_sysroot_relative(relative "${dir}")
    if(relative)
      set(dir "${relative}")
    endif()
    string(APPEND WSE_PC_CFLAGS " -I${dir}")
  endforeach()
  foreach(library IN LISTS WSE_PLATFORM_LIBRARIES)
    wse_sysroot_relative(relative "${library}")
    if(relative)
      set(library "\${pc_sysrootdir}${relative}")
    elseif(NOT library MATCHES "^-" AND NOT library MATCHES "/")
      set(library "-l${library}")
    endif()
    string(APPEND WSE_PC_LIBS " ${library}")
  endforeach()
endif()
list(REMOVE_DUPLICATES WSE_PC_REQUIRES)
list(JOIN WSE_PC_REQUIRES " " WSE_PC_REQUIRES)
list(JOIN WSE_PC_REQUIRES_PRIVATE " " WSE_PC_REQUIRES_PRIVATE)

install(CODE "
  set(WSE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(WSE_PC_LIBDIR [[${WSE_PC_LIBDIR}]])
  set(WSE_PC_INCLUDEDIR [[${WSE_PC_INCLUDEDIR}]])
  set(WSE_PC_VERSION [[${PROJECT_VERSION}]])
  set(WSE_PC_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(WSE_PC_CFLAGS [[${WSE_PC_CFLAGS}]])
  set(WSE_PC_LIBS [[${WSE_PC_LIBS}]])
  set(WSE_PC_REQUIRES [[${WSE_PC_REQUIRES}]])
  set(WSE_PC_REQUIRES_PRIVATE [[${WSE_PC_REQUIRES_PRIVATE}]])
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/wse.pc.in]] [[${PROJECT_BINARY_DIR}/wse.pc]] @ONLY)
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/wse.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
