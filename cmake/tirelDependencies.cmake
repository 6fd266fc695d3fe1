# The libraries the tirel targets link, found in the same way in the source tree and by an
# installed package's tirelConfig.cmake (which sets TIREL_DEPENDENCIES_FOR_PACKAGE). Imported
# targets get names of our own so that they cannot clash with a game's.
if(TIREL_DEPENDENCIES_FOR_PACKAGE)
  include(CMakeFindDependencyMacro)
  macro(tirel_find_package)
    find_dependency(${ARGN})
  endmacro()
else()
  macro(tirel_find_package)
    find_package(${ARGN} REQUIRED)
  endmacro()
endif()

tirel_find_package(Threads)
# A shared package's libraries bring what they link; a game needs nothing else of them.
if(TIREL_DEPENDENCIES_FOR_PACKAGE AND TIREL_PACKAGE_SHARED)
  return()
endif()
tirel_find_package(PkgConfig)
tirel_find_package(uriparser CONFIG)
tirel_find_package(nlohmann_json)
tirel_find_package(CURL)
tirel_find_package(SQLite3)

if(NOT TARGET PkgConfig::tirel_pcre2)
  pkg_check_modules(tirel_pcre2 REQUIRED IMPORTED_TARGET libpcre2-8)
  pkg_check_modules(tirel_plist REQUIRED IMPORTED_TARGET libplist-2.0)
  pkg_check_modules(tirel_cairo REQUIRED IMPORTED_TARGET cairo)
  pkg_check_modules(tirel_png REQUIRED IMPORTED_TARGET libpng)
  pkg_check_modules(tirel_zlib REQUIRED IMPORTED_TARGET zlib)
  pkg_check_modules(tirel_simdjson REQUIRED IMPORTED_TARGET simdjson)
endif()
if(TIREL_BUILD_SANDBOX AND NOT TARGET PkgConfig::tirel_httplib)
  pkg_check_modules(tirel_httplib REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
# The web engine and GTK 3 for the components webkit and window: looked for in the source
# tree, where they are optional; required by a package's component that was asked for.
if(NOT TIREL_DEPENDENCIES_FOR_PACKAGE OR TIREL_PACKAGE_WEBKIT)
  if(NOT TARGET PkgConfig::tirel_webkitgtk)
    pkg_check_modules(tirel_webkitgtk QUIET IMPORTED_TARGET webkit2gtk-4.1)
  endif()
endif()
if(NOT TIREL_DEPENDENCIES_FOR_PACKAGE OR TIREL_PACKAGE_WINDOW)
  if(NOT TARGET PkgConfig::tirel_gtk3)
    pkg_check_modules(tirel_gtk3 QUIET IMPORTED_TARGET gtk+-3.0)
  endif()
endif()

# mbed TLS ships neither a pkg-config nor a CMake file on Debian.
if(NOT TARGET tirel::mbedtls)
  find_library(TIREL_MBEDTLS_LIBRARY mbedtls)
  find_library(TIREL_MBEDX509_LIBRARY mbedx509)
  find_library(TIREL_MBEDCRYPTO_LIBRARY mbedcrypto)
  find_path(TIREL_MBEDTLS_INCLUDE_DIR mbedtls/version.h)
  if(NOT TIREL_MBEDTLS_LIBRARY OR NOT TIREL_MBEDX509_LIBRARY OR NOT TIREL_MBEDCRYPTO_LIBRARY
     OR NOT TIREL_MBEDTLS_INCLUDE_DIR)
    message(FATAL_ERROR "tirel needs mbed TLS (Debian: libmbedtls-dev)")
  endif()
  add_library(tirel::mbedtls INTERFACE IMPORTED)
  set_target_properties(tirel::mbedtls PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TIREL_MBEDTLS_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${TIREL_MBEDTLS_LIBRARY};${TIREL_MBEDX509_LIBRARY};${TIREL_MBEDCRYPTO_LIBRARY}")
endif()
