# Installs the libraries, the public headers, the CMake package (tirelConfig.cmake with its
# version file and targets) and the pkg-config file tirel.pc.
include(CMakePackageConfigHelpers)

get_property(TIREL_EXPORTED_TARGETS GLOBAL PROPERTY TIREL_EXPORTED_TARGETS)
install(TARGETS ${TIREL_EXPORTED_TARGETS} EXPORT tirelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(tirel_header_excludes)
if(NOT TIREL_BUILD_SANDBOX)
  list(APPEND tirel_header_excludes PATTERN sandbox EXCLUDE)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tirel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${tirel_header_excludes})
install(FILES ${PROJECT_BINARY_DIR}/include/tirel/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tirel)
# The SDK's toolbar pictures, for a game's bundle folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/bundle/ZobrelSDK.bundle DESTINATION ${CMAKE_INSTALL_DATADIR}/tirel)

set(TIREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tirel)
install(EXPORT tirelTargets NAMESPACE tirel:: DESTINATION ${TIREL_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tirelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tirelConfig.cmake INSTALL_DESTINATION ${TIREL_CMAKE_DIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tirelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tirelConfig.cmake ${PROJECT_BINARY_DIR}/tirelConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/tirelDependencies.cmake DESTINATION ${TIREL_CMAKE_DIR})

# pkg-config: the libraries in link order, then what they need.
set(TIREL_PC_LIBS "")
foreach(lib sandbox sdk platform platform_curl platform_sqlite platform_headless platform_linux platform_core)
  if(TARGET tirel_${lib})
    string(APPEND TIREL_PC_LIBS " -ltirel_${lib}")
  endif()
endforeach()
# Relocatable: the prefix is found from where the file lies.
file(RELATIVE_PATH TIREL_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TIREL_PC_PREFIX_FROM_PCDIR "${TIREL_PC_PREFIX_FROM_PCDIR}")
get_filename_component(TIREL_MBEDTLS_DIR ${TIREL_MBEDTLS_LIBRARY} DIRECTORY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tirel.pc.in ${PROJECT_BINARY_DIR}/tirel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tirel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
