# tirel_target_defaults(target [GAME]): what every target of ours gets and no target of a game's.
# GAME: a target built as a game is built (the demo), with the public headers alone.
function(tirel_target_defaults target)
  cmake_parse_arguments(arg "GAME" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TIREL_WERROR}>:-Werror>)
  # GCC 12 reports std::string copies inlined at -O2 as out of bounds, overflowing, overread
  # or overlapping (GCC bugs 105329, 105651 and 106199, mended in GCC 13): those checks only
  # err there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow
                           -Wno-stringop-overread)
  endif()
  # Private headers are included from the repository's root ("sdk/class/SdkCommand.h"); only
  # our own targets see them, and of those not the ones built as a game.
  if(NOT arg_GAME)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# tirel_library(name EXPORT_NAME public-name [COMPONENT component] SOURCES ...): a library of
# the package. `name` is a static archive, compiled once with every symbol hidden but those
# marked TIREL_EXPORT (<tirel/export.h>); the tree's own programs (tests, demo, tools) link it
# and reach its internal classes. tirel::public-name is the package's library: that archive,
# or with TIREL_SHARED the shared library linked from the same objects (tirel_shared_library).
# COMPONENT names the package component it is installed with (default: the base package).
function(tirel_library name)
  cmake_parse_arguments(arg "" "EXPORT_NAME;COMPONENT" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  tirel_target_defaults(${name})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT base)
  endif()
  if(NOT TIREL_SHARED)
    add_library(tirel::${arg_EXPORT_NAME} ALIAS ${name})
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${arg_EXPORT_NAME})
    set_property(GLOBAL APPEND PROPERTY TIREL_PACKAGE_TARGETS_${arg_COMPONENT} ${name})
  endif()
endfunction()

# tirel_shared_library(name EXPORT_NAME public-name [COMPONENT component] PARTS archive...
#                      [USES shared...]): with TIREL_SHARED, the shared library lib<name>.so.0
# of the package, linked from the objects of the static archives PARTS (nothing is compiled
# twice), with the libraries those link, the SDK's own shared libraries USES instead of their
# archives. tirel::public-name in the build tree and once installed; next to its parts'
# archives, it finds the SDK's other shared libraries beside itself once installed.
function(tirel_shared_library name)
  cmake_parse_arguments(arg "" "EXPORT_NAME;COMPONENT" "PARTS;USES" ${ARGN})
  set(target ${name}_shared)
  add_library(${target} SHARED)
  add_library(tirel::${arg_EXPORT_NAME} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} EXPORT_NAME ${arg_EXPORT_NAME}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
    LINKER_LANGUAGE CXX INSTALL_RPATH "$ORIGIN")
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC Threads::Threads ${arg_USES})
  # Every symbol a library needs must come from its own objects or a library it names: a
  # missing export is an error here rather than in a game's link.
  if(NOT TIREL_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  foreach(part IN LISTS arg_PARTS)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${part}>)
    get_target_property(libraries ${part} LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
      # The SDK's own archives are parts of this library or stand behind USES.
      if(library AND NOT library MATCHES "^tirel_")
        target_link_libraries(${target} PRIVATE ${library})
      endif()
    endforeach()
    add_dependencies(${target} ${part})
  endforeach()
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT base)
  endif()
  set_property(GLOBAL APPEND PROPERTY TIREL_PACKAGE_TARGETS_${arg_COMPONENT} ${target})
endfunction()
