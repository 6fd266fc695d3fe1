# Installs the libraries, the public headers, the CMake package (tirelConfig.cmake with its
# version file and one targets file per component: the base package with tirel::sdk and
# tirel::sandbox, "webkit" with tirel::platform_webkit, "window" with tirel::window) and the
# pkg-config files tirel.pc and tirel-sandbox.pc.
include(CMakePackageConfigHelpers)

set(TIREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tirel)
set(TIREL_PACKAGE_COMPONENTS "")
foreach(component base webkit window)
  get_property(targets GLOBAL PROPERTY TIREL_PACKAGE_TARGETS_${component})
  if(NOT targets)
    continue()
  endif()
  if(component STREQUAL "base")
    set(export tirelTargets)
  else()
    list(APPEND TIREL_PACKAGE_COMPONENTS ${component})
    string(SUBSTRING ${component} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${component} 1 -1 rest)
    set(export tirel${first}${rest}Targets)
  endif()
  install(TARGETS ${targets} EXPORT ${export}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT ${export} NAMESPACE tirel:: DESTINATION ${TIREL_CMAKE_DIR})
endforeach()

# The public headers; those of components that were not built stay out.
set(tirel_header_excludes)
if(NOT TIREL_BUILD_SANDBOX)
  list(APPEND tirel_header_excludes PATTERN sandbox EXCLUDE PATTERN sandbox.h EXCLUDE)
endif()
if(NOT "webkit" IN_LIST TIREL_PACKAGE_COMPONENTS)
  list(APPEND tirel_header_excludes PATTERN webkit EXCLUDE)
endif()
if(NOT "window" IN_LIST TIREL_PACKAGE_COMPONENTS)
  list(APPEND tirel_header_excludes PATTERN gtk EXCLUDE)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tirel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${tirel_header_excludes})
install(FILES ${PROJECT_BINARY_DIR}/include/tirel/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tirel)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tirelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tirelConfig.cmake INSTALL_DESTINATION ${TIREL_CMAKE_DIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tirelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tirelConfig.cmake ${PROJECT_BINARY_DIR}/tirelConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/tirelDependencies.cmake DESTINATION ${TIREL_CMAKE_DIR})

# pkg-config: what a game compiles and links with, relocatable (the prefix is found from where
# the file lies). No -std: the game chooses its own standard (C++20 or later).
file(RELATIVE_PATH TIREL_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TIREL_PC_PREFIX_FROM_PCDIR "${TIREL_PC_PREFIX_FROM_PCDIR}")
set(TIREL_PC_DEPENDENCIES "libpcre2-8 libplist-2.0 cairo libpng zlib liburiparser simdjson")
if(TIREL_HTTP STREQUAL "curl")
  string(APPEND TIREL_PC_DEPENDENCIES " libcurl")
endif()
if(TIREL_STORE STREQUAL "sqlite")
  string(APPEND TIREL_PC_DEPENDENCIES " sqlite3")
endif()
get_filename_component(TIREL_MBEDTLS_DIR ${TIREL_MBEDTLS_LIBRARY} DIRECTORY)
set(TIREL_PC_MBEDTLS "-L${TIREL_MBEDTLS_DIR} -lmbedtls -lmbedx509 -lmbedcrypto")
if(TIREL_SHARED)
  # The shared library brings what it links.
  set(TIREL_PC_REQUIRES "")
  set(TIREL_PC_REQUIRES_PRIVATE "${TIREL_PC_DEPENDENCIES}")
  set(TIREL_PC_LIBS "-ltirel_sdk")
  set(TIREL_PC_LIBS_PRIVATE "${TIREL_PC_MBEDTLS} -lpthread")
  set(TIREL_SANDBOX_PC_REQUIRES "tirel = ${PROJECT_VERSION}")
  set(TIREL_SANDBOX_PC_REQUIRES_PRIVATE "cpp-httplib")
else()
  # A static archive needs everything it links, in link order, on the game's command line.
  set(TIREL_PC_REQUIRES "${TIREL_PC_DEPENDENCIES}")
  set(TIREL_PC_REQUIRES_PRIVATE "")
  set(TIREL_PC_LIBS "")
  foreach(lib tirel_sdk tirel_platform ${TIREL_PLATFORM_BACKENDS} tirel_platform_core)
    string(APPEND TIREL_PC_LIBS " -l${lib}")
  endforeach()
  string(STRIP "${TIREL_PC_LIBS} ${TIREL_PC_MBEDTLS} -lpthread" TIREL_PC_LIBS)
  set(TIREL_PC_LIBS_PRIVATE "")
  set(TIREL_SANDBOX_PC_REQUIRES "tirel = ${PROJECT_VERSION}, cpp-httplib")
  set(TIREL_SANDBOX_PC_REQUIRES_PRIVATE "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tirel.pc.in ${PROJECT_BINARY_DIR}/tirel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tirel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TIREL_BUILD_SANDBOX)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tirel-sandbox.pc.in ${PROJECT_BINARY_DIR}/tirel-sandbox.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/tirel-sandbox.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
