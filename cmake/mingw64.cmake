# Cross build for Windows with mingw-w64 (x86_64). Programs built here run under wine64 when
# it is installed (ctest and test discovery use it as the emulator).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# One wine prefix per build folder, made once (scripts/test runs wineboot on it first).
find_program(OSTREL_WINE NAMES wine64 wine)
if(OSTREL_WINE)
  set(OSTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${OSTREL_WINE_PREFIX} WINEDEBUG=-all ${OSTREL_WINE})
endif()

# CLI11 and the JSON library are header-only: the distribution's headers serve the cross
# build too, each through a link in a folder that holds nothing else of the build
# machine's headers.
function(ostrel_cross_headers folder variable)
  if(EXISTS /usr/include/${folder})
    if(NOT EXISTS ${CMAKE_BINARY_DIR}/cross-include/${folder})
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cross-include)
      file(CREATE_LINK /usr/include/${folder} ${CMAKE_BINARY_DIR}/cross-include/${folder} SYMBOLIC)
    endif()
    set(${variable} ${CMAKE_BINARY_DIR}/cross-include CACHE PATH "${folder} headers" FORCE)
  endif()
endfunction()
ostrel_cross_headers(CLI CLI11_INCLUDE_DIR)
ostrel_cross_headers(nlohmann NLOHMANN_JSON_INCLUDE_DIR)
