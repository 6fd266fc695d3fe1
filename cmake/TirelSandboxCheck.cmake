# tirel_check_sandbox_use(): stops the configuration of a game that adds the SDK's folder
# without TIREL_BUILD_SANDBOX and links tirel::sandbox anyway, naming the option, instead of
# CMake's "target was not found".
function(tirel_check_sandbox_use)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      set(libraries "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(libraries ${target} LINK_LIBRARIES)
      endif()
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      foreach(library IN LISTS libraries interface)
        if(library STREQUAL "tirel::sandbox")
          message(FATAL_ERROR "${target} links tirel::sandbox, the SDK's local stand-ins for its peers, which "
            "this build leaves out: set TIREL_BUILD_SANDBOX to ON before add_subdirectory (it needs "
            "cpp-httplib; on Debian, libcpp-httplib-dev)")
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
