# ostrel_module_library(<target>): the static library of one module folder. Portable sources
# in src/, the platform's backends in src/posix/ or src/win32/, public headers in include/.
function(ostrel_module_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(WIN32)
    file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/win32/*.cpp)
  else()
    file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/posix/*.cpp)
  endif()
  add_library(${target} STATIC ${sources} ${platform_sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  ostrel_warnings(${target})
endfunction()

# ostrel_add_subfolders(): adds every subfolder of the current folder that has its own
# CMakeLists.txt (one tool, benchmark group or test folder each).
function(ostrel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${children})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
