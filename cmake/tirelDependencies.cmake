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
# tirel_find_backend_package(PACKAGE SETTING APT-PACKAGE): a chosen backend's package; in the
# source tree, its absence stops the configuration with the Debian package that brings it.
macro(tirel_find_backend_package package setting apt)
  if(TIREL_DEPENDENCIES_FOR_PACKAGE)
    find_dependency(${package})
  else()
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      message(FATAL_ERROR "${setting} needs ${package}: install it with apt-get install ${apt} "
        "(scripts/setup does), or choose another backend")
    endif()
  endif()
endmacro()
if(TIREL_HTTP STREQUAL "curl")
  tirel_find_backend_package(CURL TIREL_HTTP=curl libcurl4-openssl-dev)
endif()
if(TIREL_STORE STREQUAL "sqlite")
  tirel_find_backend_package(SQLite3 TIREL_STORE=sqlite libsqlite3-dev)
endif()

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
# The web engine and GTK 3 for the components webkit and window: required in the source tree
# when TIREL_WEB_VIEW=webkit and TIREL_WINDOW=gtk choose them, and by a package's component
# that was asked for (whose absence the package reports).
# tirel_find_backend_module(PREFIX MODULE SETTING APT-PACKAGE): the same for a pkg-config module.
macro(tirel_find_backend_module prefix module setting apt)
  if(NOT TARGET PkgConfig::${prefix})
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  endif()
  if(NOT TIREL_DEPENDENCIES_FOR_PACKAGE AND NOT TARGET PkgConfig::${prefix})
    message(FATAL_ERROR "${setting} needs ${module}: install it with apt-get install ${apt} "
      "(scripts/setup does), or choose another backend")
  endif()
endmacro()
if((NOT TIREL_DEPENDENCIES_FOR_PACKAGE AND TIREL_WEB_VIEW STREQUAL "webkit") OR TIREL_PACKAGE_WEBKIT)
  tirel_find_backend_module(tirel_webkitgtk webkit2gtk-4.1 TIREL_WEB_VIEW=webkit libwebkit2gtk-4.1-dev)
endif()
if((NOT TIREL_DEPENDENCIES_FOR_PACKAGE AND TIREL_WINDOW STREQUAL "gtk") OR TIREL_PACKAGE_WINDOW)
  tirel_find_backend_module(tirel_gtk3 gtk+-3.0 TIREL_WINDOW=gtk libgtk-3-dev)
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
