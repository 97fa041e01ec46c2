# The installed tree: the export set of the two libraries as a CMake package (find_package(wse)
# gives wse::wse), and wse.pc for pkg-config. Both stay valid when installed with --prefix or
# DESTDIR: the package locates itself, and wse.pc is written at install time with the prefix
# of that install.
include(CMakePackageConfigHelpers)

set(WSE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wse)

install(EXPORT wse-targets NAMESPACE wse:: FILE wseTargets.cmake DESTINATION ${WSE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wseConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/wseConfig.cmake
                              INSTALL_DESTINATION ${WSE_CMAKE_DIR})
# 0.x releases break the interface between minor versions.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wseConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wseConfig.cmake ${PROJECT_BINARY_DIR}/wseConfigVersion.cmake
        DESTINATION ${WSE_CMAKE_DIR})

if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(wse_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  set(wse_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(wse_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(wse_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
install(CODE "
  set(WSE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(WSE_PC_LIBDIR [[${wse_pc_libdir}]])
  set(WSE_PC_INCLUDEDIR [[${wse_pc_includedir}]])
  set(WSE_PC_VERSION [[${PROJECT_VERSION}]])
  set(WSE_PC_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/wse.pc.in]] [[${PROJECT_BINARY_DIR}/wse.pc]] @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/wse.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
