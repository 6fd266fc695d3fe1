# tirel_target_defaults(target): what every target of ours gets and no target of a game's.
function(tirel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TIREL_WERROR}>:-Werror>)
  # GCC 12 reports std::string copies inlined at -O2 as out of bounds, overflowing or
  # overlapping (GCC bugs 105329, 105651 and 106199, mended in GCC 13): those checks only err
  # there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow)
  endif()
  # Private headers are included from the repository's root ("sdk/class/SdkCommand.h"); only
  # our own targets see them.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# tirel_library(name EXPORT_NAME public-name SOURCES ...): a static library of the package,
# tirel::public-name in the build tree and once installed.
function(tirel_library name)
  cmake_parse_arguments(arg "" "EXPORT_NAME" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  add_library(tirel::${arg_EXPORT_NAME} ALIAS ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${arg_EXPORT_NAME})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  tirel_target_defaults(${name})
  set_property(GLOBAL APPEND PROPERTY TIREL_EXPORTED_TARGETS ${name})
endfunction()
